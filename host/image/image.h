// image.h: how the host sees an image: its shape, and rows that flow from a
// source to a sink one at a time, so that a conversion holds one row rather
// than the whole picture.
#ifndef XWD_HOST_IMAGE_H
#define XWD_HOST_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xwdhost {

struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    bool operator==(const Colour& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
    bool operator!=(const Colour& other) const { return !(*this == other); }
};

using Palette = std::vector<Colour>;

// The shape of a host bitmap's rows. Every row is padded to 32 bits.
//   1 to 8 bits: packed palette indices, leftmost pixel in the most
//                significant bits;
//   16 bits:     little-endian 5-6-5 words (red in the top five bits);
//   24 bits:     blue, green, red bytes;
//   32 bits:     blue, green, red, 0 bytes.
struct ImageFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitsPerPixel = 0;
    Palette palette; // indexed rows only; an index past its end reads as black
};

bool isIndexed(int bitsPerPixel);

// Bytes of one row of `width` pixels of `bitsPerPixel` bits, padded to 32
// bits: the row length the filter uses on both sides.
size_t paddedRowBytes(uint32_t width, int bitsPerPixel);

// Rows top first. restart() goes back to the top for another pass; the
// census and the quantiser read an image more than once.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual const ImageFormat& format() const = 0;
    // Fills `row` (paddedRowBytes of the format) with the next row.
    virtual void readRow(uint8_t* row) = 0;
    virtual void restart() = 0;
};

// Receives an image row by row: begin once, then every row top first, then
// finish. A row is only valid during the call.
class RowSink {
  public:
    virtual ~RowSink() = default;
    virtual void begin(const ImageFormat& format) = 0;
    virtual void writeRow(const uint8_t* row) = 0;
    virtual void finish() = 0;
};

// Copies every row of `source` into `sink`.
void pumpRows(RowSource& source, RowSink& sink);

} // namespace xwdhost

#endif // XWD_HOST_IMAGE_H
