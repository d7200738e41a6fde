// xwd_layout.h: where the fields of XWD's records lie in a file and how
// far a file reaches, for the filter and for every program that reads
// XWD bytes itself (the host, the tool, the toolkits, the fuzz targets).
//
// Header-only and free of exceptions and allocation, so that the filter
// and its hosts share it. The records are those of xwd_format.h; their
// sizes are written there and nowhere else.
//
// Files keep their records big-endian whatever the host's order. Reading
// a word byte by byte and storing it as a host integer (or the reverse)
// is right on hosts of either order: no branch on the host's order is
// needed, and none is assumed.
#ifndef XWD_FILTER_XWD_LAYOUT_H
#define XWD_FILTER_XWD_LAYOUT_H

#include "xwd_format.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace xwdlayout {

// ---- Byte order ----

// This machine's byte order, for the code that moves several bytes as one
// integer (host rows of 32-bit pixels, words of pixel data). Records need
// it not: see recordFromFile.
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && defined(__ORDER_LITTLE_ENDIAN__)
constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
static_assert(kHostBigEndian || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "a host of mixed byte order");
#elif defined(_WIN32)
constexpr bool kHostBigEndian = false; // every Windows target is little-endian
#else
#error "the compiler does not say this machine's byte order"
#endif

constexpr uint32_t bigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

constexpr uint16_t bigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline void putBigEndian32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

inline void putBigEndian16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

// ---- The records ----

// A record as it lies in a file: 32-bit words from its start, then 16-bit
// words, then single bytes up to its size.
struct RecordShape {
    unsigned size;
    unsigned words32;
    unsigned words16;
};

constexpr RecordShape kHeaderX11Shape{XWD_X11_HEADER_SIZE, 25, 0};
constexpr RecordShape kHeaderX10Shape{XWD_X10_HEADER_SIZE, 7, 6};
constexpr RecordShape kColourX11Shape{XWD_X11_COLOUR_SIZE, 1, 3};
constexpr RecordShape kColourX10Shape{XWD_X10_COLOUR_SIZE, 0, 4};

constexpr bool fits(const RecordShape& shape) {
    return shape.words32 * 4 + shape.words16 * 2 <= shape.size;
}
static_assert(fits(kHeaderX11Shape) && fits(kHeaderX10Shape), "header words fit the header");
static_assert(fits(kColourX11Shape) && fits(kColourX10Shape), "colour words fit the entry");

// The first words of both generations: header_size, then file_version.
// A probe needs them to tell an XWD file from anything else.
constexpr size_t kLeadingWordBytes = 8;

// The longest fixed header of either generation: what a reader takes
// before it can tell how far the file reaches.
constexpr size_t kLongestFixedHeader =
    XWD_X11_HEADER_SIZE > XWD_X10_HEADER_SIZE ? XWD_X11_HEADER_SIZE : XWD_X10_HEADER_SIZE;

// The record in file order at `file` into the host record at `record`
// (shape.size bytes each; they may not overlap). Turning a host record
// into file order is the same operation, so recordToFile is this too.
inline void recordFromFile(const uint8_t* file, void* record, const RecordShape& shape) {
    uint8_t* target = static_cast<uint8_t*>(record);
    unsigned offset = 0;
    for (unsigned i = 0; i < shape.words32; ++i, offset += 4) {
        const uint32_t word = bigEndian32(file + offset);
        memcpy(target + offset, &word, sizeof word);
    }
    for (unsigned i = 0; i < shape.words16; ++i, offset += 2) {
        const uint16_t word = bigEndian16(file + offset);
        memcpy(target + offset, &word, sizeof word);
    }
    memcpy(target + offset, file + offset, shape.size - offset);
}

// The host record at `record` into file order at `file`.
inline void recordToFile(const void* record, uint8_t* file, const RecordShape& shape) {
    const uint8_t* source = static_cast<const uint8_t*>(record);
    unsigned offset = 0;
    for (unsigned i = 0; i < shape.words32; ++i, offset += 4) {
        uint32_t word = 0;
        memcpy(&word, source + offset, sizeof word);
        putBigEndian32(file + offset, word);
    }
    for (unsigned i = 0; i < shape.words16; ++i, offset += 2) {
        uint16_t word = 0;
        memcpy(&word, source + offset, sizeof word);
        putBigEndian16(file + offset, word);
    }
    memcpy(file + offset, source + offset, shape.size - offset);
}

// ---- The header's fields, in file order ----

enum class FieldType : uint8_t { Unsigned32, Signed32, Unsigned16, Signed16 };

struct HeaderField {
    const char* name; // the field's name in the format
    size_t offset;    // in the file and in the host record alike
    FieldType type;
};

#define XWD_LAYOUT_FIELD(record, name, type)                                                       \
    { #name, offsetof(record, name), FieldType::type }

constexpr HeaderField kX11Fields[] = {
    XWD_LAYOUT_FIELD(XwdHeaderX11, header_size, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, file_version, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, pixmap_format, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, pixmap_depth, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, pixmap_width, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, pixmap_height, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, xoffset, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, byte_order, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, bitmap_unit, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, bitmap_bit_order, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, bitmap_pad, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, bits_per_pixel, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, bytes_per_line, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, visual_class, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, red_mask, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, green_mask, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, blue_mask, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, bits_per_rgb, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, colormap_entries, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, ncolors, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, window_width, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, window_height, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, window_x, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, window_y, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX11, window_bdrwidth, Unsigned32),
};

constexpr HeaderField kX10Fields[] = {
    XWD_LAYOUT_FIELD(XwdHeaderX10, header_size, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX10, file_version, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX10, display_type, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX10, display_planes, Signed32),
    XWD_LAYOUT_FIELD(XwdHeaderX10, pixmap_format, Unsigned32),
    XWD_LAYOUT_FIELD(XwdHeaderX10, pixmap_width, Signed32),
    XWD_LAYOUT_FIELD(XwdHeaderX10, pixmap_height, Signed32),
    XWD_LAYOUT_FIELD(XwdHeaderX10, window_width, Unsigned16),
    XWD_LAYOUT_FIELD(XwdHeaderX10, window_height, Unsigned16),
    XWD_LAYOUT_FIELD(XwdHeaderX10, window_x, Unsigned16),
    XWD_LAYOUT_FIELD(XwdHeaderX10, window_y, Unsigned16),
    XWD_LAYOUT_FIELD(XwdHeaderX10, window_bdrwidth, Unsigned16),
    XWD_LAYOUT_FIELD(XwdHeaderX10, window_ncolors, Signed16),
};

#undef XWD_LAYOUT_FIELD

constexpr size_t kX11FieldCount = sizeof kX11Fields / sizeof kX11Fields[0];
constexpr size_t kX10FieldCount = sizeof kX10Fields / sizeof kX10Fields[0];
static_assert(kX11FieldCount == kHeaderX11Shape.words32 + kHeaderX11Shape.words16,
              "every X11 header word is a field");
static_assert(kX10FieldCount == kHeaderX10Shape.words32 + kHeaderX10Shape.words16,
              "every X10 header word is a field");

// The value of `field` in a host record; signed fields keep their sign.
inline int64_t fieldValue(const void* record, const HeaderField& field) {
    const uint8_t* at = static_cast<const uint8_t*>(record) + field.offset;
    switch (field.type) {
    case FieldType::Signed32: {
        int32_t value = 0;
        memcpy(&value, at, sizeof value);
        return value;
    }
    case FieldType::Unsigned16: {
        uint16_t value = 0;
        memcpy(&value, at, sizeof value);
        return value;
    }
    case FieldType::Signed16: {
        int16_t value = 0;
        memcpy(&value, at, sizeof value);
        return value;
    }
    case FieldType::Unsigned32:
        break;
    }
    uint32_t value = 0;
    memcpy(&value, at, sizeof value);
    return value;
}

// ---- How far a file reaches ----

// A file is its header (header_size bytes, the X11 window name included),
// its colour map, and its pixel data: one stored row per image row, and
// for the bit-plane formats one such block per plane. Sums and products
// saturate at UINT64_MAX, which no file reaches.
struct Extent {
    uint64_t headerSize = 0;
    uint64_t colourMap = 0;
    uint64_t pixelData = 0;
    uint64_t total = 0; // UINT64_MAX when the header announces more than that
    // Bytes past `total` that the filter reads when the file has them: an
    // X11 row read in whole bitmap units, from its xoffset, can reach past
    // bytes_per_line, and the last row's reach lies after the pixel data.
    uint64_t lastRowReach = 0;
};

constexpr uint64_t saturatingProduct(uint64_t a, uint64_t b) {
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

constexpr uint64_t saturatingSum(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// A count that cannot be negative in a usable file; a negative one counts
// as 0, which the filter refuses when it loads the file.
constexpr uint64_t count(int64_t value) {
    return value < 0 ? 0 : static_cast<uint64_t>(value);
}

// A stored X10 row of `width` pixels of `bits` each (a plane row: one
// bit): padded to whole 32-bit words.
constexpr uint64_t storedRowX10(uint64_t width, uint64_t bits) {
    return saturatingSum(saturatingProduct(width, bits), 31) / 32 * 4;
}

constexpr uint64_t pixelDataX11(const XwdHeaderX11& header) {
    const uint64_t rows = saturatingProduct(header.bytes_per_line, header.pixmap_height);
    return header.pixmap_format == XWD_XY_PIXMAP ? saturatingProduct(rows, header.pixmap_depth)
                                                 : rows;
}

// How far past bytes_per_line a row's pixels reach when read in whole
// bitmap units from the xoffset (ZPixmap: bits_per_pixel a pixel; the
// plane formats: one bit a pixel in each plane).
constexpr uint64_t lastRowReachX11(const XwdHeaderX11& header) {
    const uint64_t pixelBits = header.pixmap_format == XWD_Z_PIXMAP ? header.bits_per_pixel : 1;
    const uint64_t unitBits = header.bitmap_unit > 8 ? header.bitmap_unit : 8;
    const uint64_t usedBits =
        saturatingSum(header.xoffset, saturatingProduct(header.pixmap_width, pixelBits));
    const uint64_t reach =
        saturatingProduct(saturatingSum(usedBits, unitBits - 1) / unitBits, unitBits / 8);
    return reach > header.bytes_per_line ? reach - header.bytes_per_line : 0;
}

constexpr uint64_t pixelDataX10(const XwdHeaderX10& header) {
    const uint64_t width = count(header.pixmap_width);
    const uint64_t height = count(header.pixmap_height);
    const uint64_t planes = count(header.display_planes);
    if (header.pixmap_format == XWD_X10_Z) {
        return saturatingProduct(storedRowX10(width, planes), height);
    }
    return saturatingProduct(saturatingProduct(storedRowX10(width, 1), height), planes);
}

constexpr Extent extentOf(const XwdHeaderX11& header) {
    Extent extent;
    extent.headerSize = header.header_size;
    extent.colourMap = saturatingProduct(header.ncolors, XWD_X11_COLOUR_SIZE);
    extent.pixelData = pixelDataX11(header);
    extent.lastRowReach = lastRowReachX11(header);
    extent.total =
        saturatingSum(saturatingSum(extent.headerSize, extent.colourMap), extent.pixelData);
    return extent;
}

constexpr Extent extentOf(const XwdHeaderX10& header) {
    Extent extent;
    extent.headerSize = header.header_size;
    extent.colourMap = saturatingProduct(count(header.window_ncolors), XWD_X10_COLOUR_SIZE);
    extent.pixelData = pixelDataX10(header);
    extent.total =
        saturatingSum(saturatingSum(extent.headerSize, extent.colourMap), extent.pixelData);
    return extent;
}

} // namespace xwdlayout

#endif // XWD_FILTER_XWD_LAYOUT_H
