// x11_oracle.h: reading X11 dumps with libX11's own image code.
//
// The pixel data of a dump is exactly the data of an XImage with the
// header's layout fields, so XInitImage and XGetPixel over the file's bytes
// say what each pixel is, independently of the filter. Nothing here needs
// an X server. The same description lets a tool write a dump in another
// layout with XPutPixel. Xlib's own headers stay out of this one: their
// macros (None, Bool, Status) collide with test frameworks.
#ifndef XWD_TESTS_X11_ORACLE_H
#define XWD_TESTS_X11_ORACLE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct _XImage;
typedef struct _XImage XImage;

namespace xwdoracle {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHeaderBytes = 100;
constexpr uint32_t kColourEntryBytes = 12;
constexpr int kFieldCount = 25;

// Header values, as X.h names them.
enum PixmapFormat : uint32_t { kXYBitmap = 0, kXYPixmap = 1, kZPixmap = 2 };
enum BitOrByteOrder : uint32_t { kLsbFirst = 0, kMsbFirst = 1 };
enum VisualClass : uint32_t { kStaticGray = 0, kGrayScale = 1, kDirectColor = 5 };

// The 25 words of an X11 (version 7) dump header, in host order.
struct DumpHeader {
    uint32_t header_size, file_version, pixmap_format, pixmap_depth, pixmap_width, pixmap_height,
        xoffset, byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, bits_per_pixel,
        bytes_per_line, visual_class, red_mask, green_mask, blue_mask, bits_per_rgb,
        colormap_entries, ncolors, window_width, window_height, window_x, window_y, window_bdrwidth;
};
static_assert(sizeof(DumpHeader) == kHeaderBytes, "one word a field");

struct Rgb8 {
    uint8_t red, green, blue;
};

struct Dump {
    DumpHeader header{};
    Bytes bytes;                 // the whole file
    uint64_t dataOffset = 0;     // header_size + 12 * ncolors
    uint64_t dataLength = 0;     // what the layout says the pixel data takes
    std::vector<Rgb8> colourMap; // high bytes of each entry, in file order
};

// Parses an X11 dump; returns "" or why the file is no dump XGetPixel can
// read (too short for its own layout, wrong version).
std::string parseDump(const Bytes& bytes, Dump* dump);

// The header fields in file order, as big-endian words.
Bytes encodeHeader(const DumpHeader& header);

// Fills `image` with the layout of `header` over `data` (not copied) and
// runs XInitImage on it; returns "" or why XInitImage refused it.
std::string describeImage(const DumpHeader& header, char* data, XImage* image);

// XGetPixel of every pixel, row by row.
struct PixelValues {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> values;
    uint32_t at(uint32_t x, uint32_t y) const { return values[uint64_t{y} * width + x]; }
};

std::string readPixels(const Dump& dump, PixelValues* pixels);

// True when a dump's pixels are shown through its colour map: DirectColor
// with a map, deeper than 8 bits or of 2 to 8 bits with masks.
bool mapsThroughColourMap(const Dump& dump);

// A pixel of a dump deeper than 8 bits as a host shows it: blue, green,
// red. Through the colour map when mapsThroughColourMap (each channel's
// value indexes the map, an index past its end gives 0); otherwise each
// channel taken with its mask and scaled to 8 bits, rounded.
std::array<uint8_t, 3> hostColour(const Dump& dump, uint32_t value);

} // namespace xwdoracle

#endif // XWD_TESTS_X11_ORACLE_H
