/*
 * Turns the bytes of a written XWD file back into host-order headers, colour entries and pixel
 * rows, so that tests can compare them. Headers and colour intensities go through the two
 * big-endian readers, whose at() throws on a file that is too short, while fileRow checks the
 * range itself. Nothing is kept between calls, so the functions can be called in any order.
 */
#include "written_file.h"

#include <cstring>

namespace xwdtest {

// Each byte is widened to uint32_t before its shift, since a byte promoted to int and shifted by
// 24 could reach the sign bit. Bytes 00 00 00 65 (hex) give 101.
uint32_t bigEndian32(const Bytes& bytes, size_t offset) {
    return (uint32_t{bytes.at(offset)} << 24) | (uint32_t{bytes.at(offset + 1)} << 16) |
           (uint32_t{bytes.at(offset + 2)} << 8) | uint32_t{bytes.at(offset + 3)};
}

uint16_t bigEndian16(const Bytes& bytes, size_t offset) {
    return static_cast<uint16_t>((bytes.at(offset) << 8) | bytes.at(offset + 1));
}

XwdHeaderX11 headerX11Of(const Bytes& file) {
    uint32_t words[25];
    for (size_t i = 0; i < 25; ++i) {
        words[i] = bigEndian32(file, 4 * i);
    }
    XwdHeaderX11 header;
    // The copy relies on the struct having the words' size and order. Only the size is checked
    // here: fields put in another order would still compile and be misread.
    static_assert(sizeof header == sizeof words, "25 words");
    memcpy(&header, words, sizeof header);
    return header;
}

// Read field by field because the widths are mixed: seven 32-bit fields fill bytes 0 to 27 and six
// 16-bit fields bytes 28 to 39.
XwdHeaderX10 headerX10Of(const Bytes& file) {
    XwdHeaderX10 header;
    header.header_size = bigEndian32(file, 0);
    header.file_version = bigEndian32(file, 4);
    header.display_type = bigEndian32(file, 8);
    header.display_planes = static_cast<int32_t>(bigEndian32(file, 12));
    header.pixmap_format = bigEndian32(file, 16);
    header.pixmap_width = static_cast<int32_t>(bigEndian32(file, 20));
    header.pixmap_height = static_cast<int32_t>(bigEndian32(file, 24));
    header.window_width = bigEndian16(file, 28);
    header.window_height = bigEndian16(file, 30);
    header.window_x = bigEndian16(file, 32);
    header.window_y = bigEndian16(file, 34);
    header.window_bdrwidth = bigEndian16(file, 36);
    header.window_ncolors = static_cast<int16_t>(bigEndian16(file, 38));
    return header;
}

namespace {

// Entries of `entrySize` bytes from `start`: the pixel in `pixelBytes`
// bytes, three 16-bit intensities, and in 12-byte entries flags and pad.
std::vector<WrittenColour> colourMapOf(const Bytes& file, size_t start, size_t entrySize,
                                       size_t pixelBytes, size_t count) {
    std::vector<WrittenColour> colours(count);
    for (size_t i = 0; i < count; ++i) {
        // With 12-byte entries from 101, entry 2 starts at 125: pixel at 125, red at 129, green at
        // 131, blue at 133, flags at 135 and pad at 136.
        const size_t at = start + entrySize * i;
        WrittenColour& colour = colours[i];
        colour.pixel = pixelBytes == 4 ? bigEndian32(file, at) : bigEndian16(file, at);
        colour.red = bigEndian16(file, at + pixelBytes);
        colour.green = bigEndian16(file, at + pixelBytes + 2);
        colour.blue = bigEndian16(file, at + pixelBytes + 4);
        if (entrySize == XWD_X11_COLOUR_SIZE) {
            colour.flags = file.at(at + 10);
            colour.pad = file.at(at + 11);
        }
    }
    return colours;
}

} // namespace

std::vector<WrittenColour> colourMapX11Of(const Bytes& file, size_t count) {
    return colourMapOf(file, kWrittenHeaderAreaX11, XWD_X11_COLOUR_SIZE, 4, count);
}

std::vector<WrittenColour> colourMapX10Of(const Bytes& file, size_t count) {
    return colourMapOf(file, XWD_X10_HEADER_SIZE, XWD_X10_COLOUR_SIZE, 2, count);
}

Bytes fileRow(const Bytes& file, size_t start, size_t rowBytes, size_t index) {
    const size_t at = start + rowBytes * index;
    // A row that would pass the end comes back empty, never shortened. With start 101 and rows of
    // 4 bytes, row 2 takes bytes 109 to 112, so the file needs at least 113.
    if (at + rowBytes > file.size()) {
        return {};
    }
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + rowBytes));
}

} // namespace xwdtest
