// png_reader.h: a PNG file as a host bitmap, read row by row with libpng.
//
// Palette images of 1 and 4 bits stay packed with their palette, other
// palette images become 8-bit indices; grey images become indices into a
// grey ramp; colour images become 24-bit blue, green, red. Sixteen-bit
// samples keep their high byte and alpha is dropped: an XWD file has no
// transparency. Interlaced files are the exception to row-by-row reading:
// their rows only exist once every pass is read, so they are read whole.
#ifndef XWD_HOST_PNG_READER_H
#define XWD_HOST_PNG_READER_H

#include "formats/png_guard.h"
#include "image/image.h"

#include <cstdio>
#include <string>
#include <vector>

namespace xwdhost {

class PngReader : public RowSource {
  public:
    explicit PngReader(std::string path);
    ~PngReader() override;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    const ImageFormat& format() const override { return format_; }
    void readRow(uint8_t* row) override;
    void restart() override;

  private:
    void open();
    void close();
    void chooseTransforms();
    void readWholeImage();

    std::string path_;
    std::FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngErrors errors_;
    ImageFormat format_;
    size_t pngRowBytes_ = 0;
    bool interlaced_ = false;
    std::vector<uint8_t> wholeImage_; // interlaced files only
    uint32_t nextRow_ = 0;
};

} // namespace xwdhost

#endif // XWD_HOST_PNG_READER_H
