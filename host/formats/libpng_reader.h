// libpng_reader.h: a PNG file as a host bitmap, read with libpng.
//
// PngReader (png_reader.h) hands interlaced files here. The host rows are
// those PngReader describes; libpng's transforms make them. Interlaced
// rows only exist once every pass is read, so the image is read whole.
#ifndef XWD_HOST_LIBPNG_READER_H
#define XWD_HOST_LIBPNG_READER_H

#include "formats/png_guard.h"
#include "image/image.h"

#include <cstdio>
#include <string>
#include <vector>

namespace xwdhost {

class LibpngReader : public RowSource {
  public:
    explicit LibpngReader(std::string path);
    ~LibpngReader() override;
    LibpngReader(const LibpngReader&) = delete;
    LibpngReader& operator=(const LibpngReader&) = delete;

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

#endif // XWD_HOST_LIBPNG_READER_H
