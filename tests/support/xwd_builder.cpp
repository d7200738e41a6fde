/*
 * Builds XWD files in memory for tests to feed to the filter. x11Header and x10Header give default
 * headers in host order, which a test may change before x11File or x10File lays out header, colour
 * entries and pixels in that order. The header is not compared with the colours or pixels passed,
 * so the caller sets the colour count, and a file can contradict its own header.
 */
#include "xwd_builder.h"

namespace xwdtest {

XwdHeaderX11 x11Header(uint32_t width, uint32_t height, uint32_t depth, uint32_t bitsPerPixel) {
    XwdHeaderX11 header{};
    header.header_size = XWD_X11_HEADER_SIZE;
    header.file_version = XWD_X11_VERSION;
    header.pixmap_format = XWD_Z_PIXMAP;
    header.pixmap_depth = depth;
    header.pixmap_width = width;
    header.pixmap_height = height;
    header.byte_order = XWD_LSB_FIRST;
    header.bitmap_unit = 8;
    header.bitmap_bit_order = XWD_MSB_FIRST;
    header.bitmap_pad = 8;
    header.bits_per_pixel = bitsPerPixel;
    // Rounds up to whole bytes, in keeping with the pad of 8 bits: 13 pixels of 4 bits are 52
    // bits, (52 + 7) / 8 is 7 bytes. A test that changes bitmap_pad has to set this to match.
    header.bytes_per_line = (width * bitsPerPixel + 7) / 8;
    header.visual_class = depth > 8 ? XWD_TRUE_COLOR : XWD_PSEUDO_COLOR;
    // Up to depth 8 a pixel is a colour map index and the masks stay 0.
    if (depth > 8) {
        header.red_mask = 0xFF0000;
        header.green_mask = 0xFF00;
        header.blue_mask = 0xFF;
    }
    header.bits_per_rgb = 8;
    header.window_width = width;
    header.window_height = height;
    return header;
}

XwdHeaderX10 x10Header(int32_t width, int32_t height, int32_t planes) {
    XwdHeaderX10 header{};
    header.header_size = XWD_X10_HEADER_SIZE;
    header.file_version = XWD_X10_VERSION;
    header.display_type = XWD_PSEUDO_COLOR;
    header.display_planes = planes;
    header.pixmap_format = XWD_X10_Z;
    header.pixmap_width = width;
    header.pixmap_height = height;
    // The window's size has only 16 bits here, so a width of 65537 becomes 1 while pixmap_width
    // keeps it whole.
    header.window_width = static_cast<uint16_t>(width);
    header.window_height = static_cast<uint16_t>(height);
    return header;
}

void appendBigEndian32(Bytes& out, uint32_t value) {
    // shift is signed so that it can drop to -8 and end the loop. 0x01020304 is appended as 01 02
    // 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void appendBigEndian16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

Bytes encodeHeader(const XwdHeaderX11& header) {
    // Takes the struct as 25 words in a row, so its fields must stay 32 bits wide and in file
    // order. The result is 100 bytes.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(&header);
    Bytes out;
    for (int i = 0; i < 25; ++i) {
        appendBigEndian32(out, words[i]);
    }
    return out;
}

Bytes encodeHeader(const XwdHeaderX10& header) {
    Bytes out;
    appendBigEndian32(out, header.header_size);
    appendBigEndian32(out, header.file_version);
    appendBigEndian32(out, header.display_type);
    // Casting a signed field keeps its bits, so -1 goes out as FF FF FF FF and tests can write
    // negative sizes.
    appendBigEndian32(out, static_cast<uint32_t>(header.display_planes));
    appendBigEndian32(out, header.pixmap_format);
    appendBigEndian32(out, static_cast<uint32_t>(header.pixmap_width));
    appendBigEndian32(out, static_cast<uint32_t>(header.pixmap_height));
    appendBigEndian16(out, header.window_width);
    appendBigEndian16(out, header.window_height);
    appendBigEndian16(out, header.window_x);
    appendBigEndian16(out, header.window_y);
    appendBigEndian16(out, header.window_bdrwidth);
    appendBigEndian16(out, static_cast<uint16_t>(header.window_ncolors));
    return out;
}

Bytes x11File(const XwdHeaderX11& header, const std::vector<Rgb16>& colours, const Bytes& pixels,
              uint32_t headerPadding) {
    Bytes out = encodeHeader(header);
    // The zeros stand between the fixed header and the colours, where the window name goes.
    // header_size is not raised for them: with a padding of 1 the caller must add that 1 itself.
    out.insert(out.end(), headerPadding, 0);
    uint32_t index = 0;
    for (const Rgb16& colour : colours) {
        // The pixel field is the entry's position: 0, 1, 2 and so on. With three intensities and
        // the two bytes after them, an entry takes 4 + 6 + 2 = 12 bytes.
        appendBigEndian32(out, index++);
        appendBigEndian16(out, colour.red);
        appendBigEndian16(out, colour.green);
        appendBigEndian16(out, colour.blue);
        out.push_back(7);
        out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes x10File(const XwdHeaderX10& header, const std::vector<Rgb16>& colours, const Bytes& pixels) {
    Bytes out = encodeHeader(header);
    uint16_t index = 0;
    for (const Rgb16& colour : colours) {
        // X10 entries have a 16-bit pixel and no flags or pad, so each takes 2 + 6 = 8 bytes.
        appendBigEndian16(out, index++);
        appendBigEndian16(out, colour.red);
        appendBigEndian16(out, colour.green);
        appendBigEndian16(out, colour.blue);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

} // namespace xwdtest
