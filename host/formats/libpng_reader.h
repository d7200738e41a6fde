// libpng_reader.h: a PNG file as a host bitmap, read with libpng.
//
// PngReader (png_reader.h) hands interlaced files here. The host rows are
// those PngReader describes; libpng's transforms make them. Interlaced
// rows only exist once every pass is read, so the image is read whole;
// a row is allocated only when its first pass reaches it, and never more
// than the compressed bytes read so far can fill (deflate makes at most
// 1032 bytes of one), so a header that announces a huge image over short
// data is refused long before the image's size is allocated. Damage after
// the last pass (the rest of the stream, the last IDAT's CRC, what
// follows) is tolerated, as in PngReader.
#ifndef XWD_HOST_LIBPNG_READER_H
#define XWD_HOST_LIBPNG_READER_H

#include "formats/png_guard.h"
#include "image/image.h"

#include <cstdio>
#include <string>
#include <vector>

namespace xwdhost {

// The file libpng reads, and a count of the bytes it took.
struct PngCountedFile {
    std::FILE* file = nullptr;
    uint64_t bytesRead = 0;
};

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
    bool readInterlacedPasses();
    void allocateRow(uint32_t y);

    PngCountedFile counted_;                       // what libpng reads through
    std::vector<std::vector<uint8_t>> wholeImage_; // interlaced files only
    uint64_t allocatedBytes_ = 0;
    uint32_t nextRow_ = 0;
};

} // namespace xwdhost

#endif // XWD_HOST_LIBPNG_READER_H
