#include "depth/depth_converters.h"

#include "image/pixels.h"
#include "image/source_rows.h"
#include "xwd_layout.h"

#include <cstring>

namespace xwdhost {

namespace {

// The fourth byte of a host row's pixel, read as one word, cleared.
constexpr uint32_t kFirstThreeBytes = xwdlayout::kHostBigEndian ? 0xFFFFFF00u : 0x00FFFFFFu;

// Blue, green, red to blue, green, red, 0: four bytes read for three, and
// the last pixel alone so that no read passes the end of the row.
void widenBgr(const uint8_t* in, uint32_t width, uint8_t* out) {
    uint32_t x = 0;
    for (; x + 1 < width; ++x, in += 3, out += 4) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, in, 4);
        pixel &= kFirstThreeBytes;
        std::memcpy(out, &pixel, 4);
    }
    if (x < width) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0;
    }
}

// Blue, green, red and a byte the row may fill (a dump's alpha) to blue,
// green, red, 0.
void clearFourthBytes(const uint8_t* in, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, in, 4);
        pixel &= kFirstThreeBytes;
        std::memcpy(out, &pixel, 4);
    }
}

class TrueColourRows : public DepthConverter {
  public:
    explicit TrueColourRows(RowSource& source) : rows_(source) {}

    void convertNextRow(uint8_t* row) override {
        if (rows_.format().bitsPerPixel == 24) {
            // The common case, PNG to XWD, byte for byte without colours
            // in between.
            widenBgr(rows_.nextRow(), rows_.width(), row);
            return;
        }
        if (rows_.format().bitsPerPixel == 32) {
            // XWD to XWD of a true-colour dump.
            clearFourthBytes(rows_.nextRow(), rows_.width(), row);
            return;
        }
        encodeTrueColour(rows_.nextColours(), rows_.width(), row);
    }

    void restart() override { rows_.restart(); }

  private:
    SourceRows rows_;
};

} // namespace

std::unique_ptr<DepthConverter> makeTrueColourRows(RowSource& source) {
    source.restart();
    return std::make_unique<TrueColourRows>(source);
}

} // namespace xwdhost
