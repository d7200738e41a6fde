// memory_image.h: a whole bitmap held in memory, both as a sink (to
// collect a loaded image) and as a source (to save it again). XWD to XWD
// conversions need it: the filter's load pushes rows while its save pulls
// them.
#ifndef XWD_HOST_MEMORY_IMAGE_H
#define XWD_HOST_MEMORY_IMAGE_H

#include "image/image.h"

#include <vector>

namespace xwdhost {

class MemoryImage : public RowSource, public RowSink {
  public:
    MemoryImage() = default;
    // An image with the given shape and rows (paddedRowBytes each).
    MemoryImage(ImageFormat format, std::vector<uint8_t> pixels);

    // Sink: indexed depths other than 1, 4 and 8 are widened to 8 bits, the
    // depths a saved bitmap may have.
    void begin(const ImageFormat& format) override;
    void writeRow(const uint8_t* row) override;
    void finish() override {}

    const ImageFormat& format() const override { return format_; }
    void readRow(uint8_t* row) override;
    void restart() override { nextRow_ = 0; }

  private:
    ImageFormat format_;
    int incomingBits_ = 0;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> pixels_;
    uint32_t nextRow_ = 0;
};

} // namespace xwdhost

#endif // XWD_HOST_MEMORY_IMAGE_H
