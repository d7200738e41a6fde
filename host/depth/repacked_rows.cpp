// Indices that already fit the target depth keep their values and their
// palette: a 1-bit bitmap saved at 8 bits still uses indices 0 and 1.
#include "depth/depth_converters.h"

#include "depth/indexed_rows.h"

#include <cstring>

namespace xwdhost {

namespace {

class RepackedRows : public IndexedRows {
  public:
    RepackedRows(RowSource& source, int targetBits) : IndexedRows(source, targetBits) {
        const ImageFormat& format = source.format();
        palette_ = format.palette;
        palette_.resize(size_t{1} << format.bitsPerPixel);
    }

  private:
    void chooseIndices(uint8_t* indices) override {
        const uint8_t* stored = rows_.nextRow();
        const int sourceBits = rows_.format().bitsPerPixel;
        if (sourceBits == 8) {
            std::memcpy(indices, stored, rows_.width());
            return;
        }
        for (uint32_t x = 0; x < rows_.width(); ++x) {
            indices[x] = packedValue(stored, x, sourceBits);
        }
    }
};

} // namespace

std::unique_ptr<DepthConverter> makeRepackedRows(RowSource& source, int targetBits) {
    source.restart();
    return std::make_unique<RepackedRows>(source, targetBits);
}

} // namespace xwdhost
