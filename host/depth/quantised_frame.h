// quantised_frame.h: the common frame of the quantisers that hold the
// picture (libimagequant natively for images it does not stream, the
// script side in the web build): each reads the whole picture as RGBA,
// chooses the palette and one index a pixel; the frame keeps the indices
// until the rows have been handed over and packs them at the target depth.
#ifndef XWD_HOST_QUANTISED_FRAME_H
#define XWD_HOST_QUANTISED_FRAME_H

#include "depth/depth_converter.h"
#include "image/pixels.h"
#include "image/source_rows.h"

#include <vector>

namespace xwdhost {

class QuantisedFrame : public DepthConverter {
  public:
    void convertNextRow(uint8_t* row) final {
        packValues(indices_.data() + static_cast<size_t>(next_) * width_, width_, targetBits_, row);
        ++next_;
    }

    void restart() final { next_ = 0; }

  protected:
    QuantisedFrame(RowSource& source, int targetBits)
        : width_(source.format().width), targetBits_(targetBits) {}

    // Every pixel of the source as red, green, blue, 255, top row first.
    static std::vector<uint8_t> readRgba(SourceRows& rows) {
        std::vector<uint8_t> pixels(size_t{4} * rows.width() * rows.height());
        uint8_t* out = pixels.data();
        for (uint32_t y = 0; y < rows.height(); ++y) {
            const Colour* colours = rows.nextColours();
            for (uint32_t x = 0; x < rows.width(); ++x) {
                *out++ = colours[x].red;
                *out++ = colours[x].green;
                *out++ = colours[x].blue;
                *out++ = 255;
            }
        }
        return pixels;
    }

    uint32_t width_;
    int targetBits_;
    std::vector<uint8_t> indices_; // one a pixel, filled by the quantiser

  private:
    uint32_t next_ = 0;
};

} // namespace xwdhost

#endif // XWD_HOST_QUANTISED_FRAME_H
