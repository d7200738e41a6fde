// pnm_writer.h: host rows written as raw PBM, PGM, PPM or PAM as they
// arrive, 8 bits a sample.
//
// PPM and PAM keep every colour. PGM keeps the luminance. PBM is black and
// white: an image that already is comes out exactly, any other by error
// diffusion of its luminance.
#ifndef XWD_HOST_PNM_WRITER_H
#define XWD_HOST_PNM_WRITER_H

#include "depth/error_diffusion.h"
#include "image/image.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace xwdhost {

enum class PnmKind { Bitmap, Greymap, Pixmap, ArbitraryMap };

class PnmWriter : public RowSink {
  public:
    PnmWriter(std::string path, PnmKind kind);
    // Writes into `stream`, which it closes; `name` is for messages.
    PnmWriter(std::FILE* stream, std::string name, PnmKind kind);
    ~PnmWriter() override;
    PnmWriter(const PnmWriter&) = delete;
    PnmWriter& operator=(const PnmWriter&) = delete;

    void begin(const ImageFormat& format) override;
    void writeRow(const uint8_t* row) override;
    void finish() override;

  private:
    std::string header() const;
    void encodeBitmapRow();

    std::string path_;
    PnmKind kind_;
    std::FILE* file_ = nullptr;
    ImageFormat format_;
    std::vector<Colour> colours_;
    std::vector<uint8_t> grey_;
    std::vector<uint8_t> whiteOrBlack_;
    std::vector<uint8_t> out_;
    std::vector<char> buffer_; // the stream's, so it outlives file_
    std::unique_ptr<BlackWhiteDiffusion> diffusion_;
};

} // namespace xwdhost

#endif // XWD_HOST_PNM_WRITER_H
