// png_writer.h: host rows written to a PNG file as they arrive.
//
// Indexed rows of 1, 2, 4 or 8 bits become a palette image of that depth;
// other indexed depths are widened to 8 bits; everything else becomes
// 8-bit RGB.
#ifndef XWD_HOST_PNG_WRITER_H
#define XWD_HOST_PNG_WRITER_H

#include "formats/png_guard.h"
#include "image/image.h"

#include <cstdio>
#include <string>
#include <vector>

namespace xwdhost {

class PngWriter : public RowSink {
  public:
    explicit PngWriter(std::string path);
    // Writes into `stream`, which it closes; `name` is for messages.
    PngWriter(std::FILE* stream, std::string name);
    ~PngWriter() override;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void begin(const ImageFormat& format) override;
    void writeRow(const uint8_t* row) override;
    void finish() override;

  private:
    enum class RowKind { AsIs, WidenedIndices, Rgb };
    void writeHeader();
    void destroy();

    std::string path_;
    std::FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngErrors errors_;
    ImageFormat format_;
    RowKind kind_ = RowKind::AsIs;
    std::vector<uint8_t> converted_;
    std::vector<Colour> colours_;
};

} // namespace xwdhost

#endif // XWD_HOST_PNG_WRITER_H
