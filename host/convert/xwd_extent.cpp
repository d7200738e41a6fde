#include "convert/xwd_extent.h"

#include <algorithm>
#include <limits>

namespace xwdhost {

namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kX11ColourBytes = 12;
constexpr uint64_t kX10ColourBytes = 8;
constexpr int64_t kX11PlaneFormat = 1;  // XYPixmap
constexpr int64_t kX11PackedFormat = 2; // ZPixmap
constexpr int64_t kX10PackedFormat = 1; // Z

uint64_t product(uint64_t a, uint64_t b) {
    return a != 0 && b > kSaturated / a ? kSaturated : a * b;
}

uint64_t sum(uint64_t a, uint64_t b) {
    return b > kSaturated - a ? kSaturated : a + b;
}

// A field that cannot be negative in a usable file; a negative one counts
// as 0, which the filter refuses when it loads the file.
uint64_t count(const XwdHeader& header, const char* name) {
    return static_cast<uint64_t>(std::max<int64_t>(header.field(name).value, 0));
}

uint64_t paddedRow(uint64_t width, uint64_t bits) {
    return sum(product(width, bits), 31) / 32 * 4;
}

uint64_t pixelDataX11(const XwdHeader& header) {
    const uint64_t rows = product(count(header, "bytes_per_line"), count(header, "pixmap_height"));
    const bool planes = header.field("pixmap_format").value == kX11PlaneFormat;
    return planes ? product(rows, count(header, "pixmap_depth")) : rows;
}

// How far past bytes_per_line a row's pixels reach when read in whole
// bitmap units from the xoffset (ZPixmap: bits_per_pixel a pixel; the
// plane formats: one bit a pixel in each plane).
uint64_t lastRowReachX11(const XwdHeader& header) {
    const bool planes = header.field("pixmap_format").value != kX11PackedFormat;
    const uint64_t pixelBits = planes ? 1 : count(header, "bits_per_pixel");
    const uint64_t unitBits = std::max<uint64_t>(count(header, "bitmap_unit"), 8);
    const uint64_t usedBits =
        sum(count(header, "xoffset"), product(count(header, "pixmap_width"), pixelBits));
    const uint64_t reach = product(sum(usedBits, unitBits - 1) / unitBits, unitBits / 8);
    const uint64_t stored = count(header, "bytes_per_line");
    return reach > stored ? reach - stored : 0;
}

uint64_t pixelDataX10(const XwdHeader& header) {
    const uint64_t width = count(header, "pixmap_width");
    const uint64_t height = count(header, "pixmap_height");
    const uint64_t planes = count(header, "display_planes");
    if (header.field("pixmap_format").value == kX10PackedFormat) {
        return product(paddedRow(width, planes), height);
    }
    return product(product(paddedRow(width, 1), height), planes);
}

} // namespace

XwdExtent xwdExtent(const XwdHeader& header) {
    XwdExtent extent;
    extent.headerSize = count(header, "header_size");
    if (header.generation == XwdGeneration::X11) {
        extent.colourMap = product(count(header, "ncolors"), kX11ColourBytes);
        extent.pixelData = pixelDataX11(header);
        extent.lastRowReach = lastRowReachX11(header);
    } else {
        extent.colourMap = product(count(header, "window_ncolors"), kX10ColourBytes);
        extent.pixelData = pixelDataX10(header);
    }
    extent.total = sum(sum(extent.headerSize, extent.colourMap), extent.pixelData);
    return extent;
}

} // namespace xwdhost
