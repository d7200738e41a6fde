// rgb_rows.h: host rows to and from the bitmaps image toolkits hold, rows
// of 8-bit red, green, blue (and alpha) bytes.
#ifndef XWD_HOST_RGB_ROWS_H
#define XWD_HOST_RGB_ROWS_H

#include "image/image.h"
#include "image/memory_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xwdhost {

// Receives an image as rows of R, G, B bytes, or R, G, B, 255 when the
// toolkit's bitmap has alpha, written straight into the toolkit's bitmap.
class RgbSink : public RowSink {
  public:
    explicit RgbSink(bool withAlpha) : withAlpha_(withAlpha) {}

    void begin(const ImageFormat& format) final;
    void writeRow(const uint8_t* row) final;
    void finish() override {}

  protected:
    // Makes the bitmap for an image of this shape, before any row.
    virtual void allocate(uint32_t width, uint32_t height) = 0;
    // Where row `y` goes: width × 3 (or 4) bytes.
    virtual uint8_t* rowTarget(uint32_t y) = 0;
    // Row `y` is in place (for toolkits that show a picture as it loads).
    virtual void rowWritten(uint32_t y) { (void)y; }

  private:
    bool withAlpha_;
    ImageFormat format_;
    std::vector<Colour> colours_;
    uint32_t nextRow_ = 0;
};

// A toolkit's bitmap of `channels` (3: R, G, B; 4: R, G, B, A) bytes a
// pixel, rows `stride` bytes apart, as a 24-bit host image to save. XWD
// holds no alpha: it is dropped, as every other writer of the format does.
MemoryImage imageFromRgb(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                         int channels);

} // namespace xwdhost

#endif // XWD_HOST_RGB_ROWS_H
