/*
 * Splits a dump into header, colour map and pixel data, and has libX11 read the pixels, so that a
 * decoder can be compared with it. parseDump must succeed first: it fills the Dump whose offset
 * and map the other steps use. readPixels then lays an XImage over a copy of the data and collects
 * the raw values, and hostColour turns one such value into blue, green and red. Functions that can
 * refuse a dump return the reason as text, empty on success.
 */
#include "x11_oracle.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace xwdoracle {

namespace {

constexpr size_t kUnitSlack = 8;

uint32_t bigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// In XYPixmap format each bit of depth has its own plane of full size: 10 rows of 4 bytes at depth
// 3 take 120 bytes.
uint64_t layoutDataLength(const DumpHeader& header) {
    const uint64_t rows = uint64_t{header.pixmap_height} * header.bytes_per_line;
    return header.pixmap_format == XYPixmap ? rows * header.pixmap_depth : rows;
}

void readColourMap(Dump* dump) {
    // The map starts after header_size bytes, which may exceed the fixed header. Intensities are
    // big-endian, so the bytes at 4, 6 and 8 are their high halves: 0xABCD becomes 0xAB.
    const uint8_t* entry = dump->bytes.data() + dump->header.header_size;
    for (uint32_t i = 0; i < dump->header.ncolors; ++i, entry += kColourEntryBytes) {
        // pixel (4 bytes), then red, green and blue as 16-bit intensities
        dump->colourMap.push_back(Rgb8{entry[4], entry[6], entry[8]});
    }
}

// Stretches a channel to 0 to 255, rounding to nearest: 16 under the mask 0xF800 scale, whose
// maximum is 31, gives 4095 / 31 = 132. The loop needs a set bit to end, so a mask of 0 is
// answered first.
uint8_t scaleChannel(uint32_t value, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    const uint64_t maximum = mask >> shift;
    const uint64_t channel = (value & mask) >> shift;
    return static_cast<uint8_t>((channel * 255 + maximum / 2) / maximum);
}

// A mask of 0 gives 31 here; mapEntry then still gets index 0, as no bits are left to shift.
uint32_t maskShift(uint32_t mask) {
    uint32_t shift = 0;
    while (shift < 31 && ((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return shift;
}

// The map entry a channel's bits index, or black past the map's end.
Rgb8 mapEntry(const Dump& dump, uint32_t value, uint32_t mask) {
    // Shifting a 32-bit 1 by 32 is undefined, so depth 32 gets its full mask separately.
    const uint32_t depthMask =
        dump.header.pixmap_depth >= 32 ? 0xFFFFFFFFu : (1u << dump.header.pixmap_depth) - 1u;
    const uint32_t channelMask = mask & depthMask;
    const uint64_t index = (value & channelMask) >> maskShift(channelMask);
    return index < dump.colourMap.size() ? dump.colourMap[index] : Rgb8{0, 0, 0};
}

} // namespace

std::string parseDump(const Bytes& bytes, Dump* dump) {
    if (bytes.size() < kHeaderBytes) {
        return "shorter than a header";
    }
    uint32_t words[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i) {
        words[i] = bigEndian32(bytes.data() + static_cast<size_t>(i) * 4);
    }
    // Relies on DumpHeader being kFieldCount 32-bit fields in file order.
    memcpy(&dump->header, words, sizeof words);
    const DumpHeader& header = dump->header;
    if (header.file_version != 7 || header.header_size < kHeaderBytes) {
        return "not an X11 dump";
    }
    dump->bytes = bytes;
    dump->dataOffset = uint64_t{header.header_size} + uint64_t{kColourEntryBytes} * header.ncolors;
    dump->dataLength = layoutDataLength(header);
    // Must come before readColourMap, which does no bounds checks: the map lies ahead of the pixel
    // data, so this test covers it too. The map is appended to, so pass a fresh Dump.
    if (dump->dataOffset + dump->dataLength > bytes.size()) {
        return "the file ends before the pixel data its header describes";
    }
    readColourMap(dump);
    return "";
}

Bytes encodeHeader(const DumpHeader& header) {
    uint32_t words[kFieldCount];
    memcpy(words, &header, sizeof words);
    Bytes out;
    for (uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    return out;
}

// The image borrows data, which must outlive it. XInitImage checks the layout and sets the
// function pointers XGetPixel calls through.
std::string describeImage(const DumpHeader& header, char* data, XImage* image) {
    memset(image, 0, sizeof *image);
    image->width = static_cast<int>(header.pixmap_width);
    image->height = static_cast<int>(header.pixmap_height);
    image->xoffset = static_cast<int>(header.xoffset);
    image->format = static_cast<int>(header.pixmap_format);
    image->data = data;
    image->byte_order = static_cast<int>(header.byte_order);
    image->bitmap_unit = static_cast<int>(header.bitmap_unit);
    image->bitmap_bit_order = static_cast<int>(header.bitmap_bit_order);
    image->bitmap_pad = static_cast<int>(header.bitmap_pad);
    image->depth = static_cast<int>(header.pixmap_depth);
    image->bytes_per_line = static_cast<int>(header.bytes_per_line);
    image->bits_per_pixel = static_cast<int>(header.bits_per_pixel);
    image->red_mask = header.red_mask;
    image->green_mask = header.green_mask;
    image->blue_mask = header.blue_mask;
    if (XInitImage(image) == 0) {
        return "XInitImage refuses the layout";
    }
    return "";
}

std::string readPixels(const Dump& dump, PixelValues* pixels) {
    // XGetPixel takes a writable data pointer; it reads through a copy. It
    // reads whole units, which may reach past the pixel data (a pad
    // narrower than the unit): there the copy holds the rest of the file,
    // then zeros, as the filter reads it.
    std::vector<char> data(dump.bytes.begin() + static_cast<std::ptrdiff_t>(dump.dataOffset),
                           dump.bytes.end());
    // A nonzero xoffset moves reads further along the line, so its whole bytes are added to the
    // slack.
    data.resize(data.size() + kUnitSlack + dump.header.xoffset / 8, 0);
    XImage image;
    std::string refusal = describeImage(dump.header, data.data(), &image);
    if (!refusal.empty()) {
        return refusal;
    }
    pixels->width = dump.header.pixmap_width;
    pixels->height = dump.header.pixmap_height;
    pixels->values.clear();
    pixels->values.reserve(uint64_t{pixels->width} * pixels->height);
    for (uint32_t y = 0; y < pixels->height; ++y) {
        for (uint32_t x = 0; x < pixels->width; ++x) {
            pixels->values.push_back(
                static_cast<uint32_t>(XGetPixel(&image, static_cast<int>(x), static_cast<int>(y))));
        }
    }
    return "";
}

bool mapsThroughColourMap(const Dump& dump) {
    const DumpHeader& header = dump.header;
    const uint32_t depth = header.pixmap_depth;
    const uint32_t inside = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1u;
    // Above depth 8 the pixels count as colours whatever the masks; from 2 to 8 only if a mask has
    // bits within the depth. Otherwise they are plain indexes.
    const bool colours =
        depth > 8 || (depth >= 2 && header.pixmap_format != kXYBitmap &&
                      ((header.red_mask | header.green_mask | header.blue_mask) & inside) != 0);
    return header.visual_class == kDirectColor && colours && !dump.colourMap.empty();
}

std::array<uint8_t, 3> hostColour(const Dump& dump, uint32_t value) {
    const DumpHeader& header = dump.header;
    // Each channel looks up its own entry: 0x123456 with the masks 0xFF0000, 0xFF00 and 0xFF takes
    // red from entry 0x12, green from 0x34 and blue from 0x56.
    if (mapsThroughColourMap(dump)) {
        const Rgb8 blue = mapEntry(dump, value, header.blue_mask);
        const Rgb8 green = mapEntry(dump, value, header.green_mask);
        const Rgb8 red = mapEntry(dump, value, header.red_mask);
        return {blue.blue, green.green, red.red};
    }
    return {scaleChannel(value, header.blue_mask), scaleChannel(value, header.green_mask),
            scaleChannel(value, header.red_mask)};
}

} // namespace xwdoracle
