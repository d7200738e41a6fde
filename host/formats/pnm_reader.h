// pnm_reader.h: the portable anymap family as host bitmaps, row by row.
//
// Reads PBM, PGM and PPM in their plain (P1, P2, P3) and raw (P4, P5, P6)
// forms and PAM (P7) with the tuple types BLACKANDWHITE, GRAYSCALE and RGB,
// with or without _ALPHA. Bitmaps become 1-bit indices, grey images 8-bit
// indices into a grey ramp, colour images 24-bit blue, green, red. Samples
// with a maxval other than 255 are scaled to 0..255; alpha is dropped.
#ifndef XWD_HOST_PNM_READER_H
#define XWD_HOST_PNM_READER_H

#include "image/image.h"

#include <fstream>
#include <string>
#include <vector>

namespace xwdhost {

class PnmReader : public RowSource {
  public:
    explicit PnmReader(const std::string& path);

    const ImageFormat& format() const override { return format_; }
    void readRow(uint8_t* row) override;
    void restart() override;

  private:
    enum class Tuple { BlackWhite, Grey, Rgb };

    void readHeader();
    void readPamHeader();
    void setFormat();
    unsigned nextSample();
    unsigned nextPlainBit();
    unsigned nextToken();
    int nextAfterSpaceAndComments();
    void fill(size_t bytes);
    [[noreturn]] void fail(const std::string& why) const;

    std::string path_;
    std::ifstream in_;
    std::streampos dataStart_;
    char kind_ = 0; // the digit after P
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t depth_ = 0; // samples a pixel
    uint32_t maxval_ = 0;
    Tuple tuple_ = Tuple::Grey;
    ImageFormat format_;
    std::vector<uint8_t> raw_; // one stored row of a raw file
    size_t rawPosition_ = 0;
    std::vector<uint8_t> samples_;
    uint32_t nextRow_ = 0;
};

} // namespace xwdhost

#endif // XWD_HOST_PNM_READER_H
