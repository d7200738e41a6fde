/*
 * Builds whole XWD files in memory by joining a header for one layout with a colour map and
 * generated pixel bytes. composeImage picks the recipe for a kind. For the X11 kinds a header
 * helper sets units and bit order first, and a file helper then sets the colour count and works
 * out how much pixel data the header calls for. The names in imageCases become part of both the
 * file names and the benchmark names.
 */
#include "bench_images.h"

namespace xwdbench {

namespace {

using xwdtest::Bytes;
using xwdtest::Rgb16;

// xorshift64: cheap, deterministic bytes, the same in every run.
Bytes randomBytes(size_t count) {
    Bytes bytes(count);
    // The seed must not be zero, since xorshift maps zero to itself. Each step yields eight bytes,
    // taken out by shifts from the low end, so the result does not depend on the byte order of the
    // machine.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (int b = 0; b < 8; ++b) {
            bytes[i + b] = static_cast<uint8_t>(state >> (8 * b));
        }
    }
    // Up to seven bytes remain when count is not a multiple of 8; they are derived from their
    // index.
    for (; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 131u);
    }
    return bytes;
}

std::vector<Rgb16> greyRamp(uint32_t count) {
    std::vector<Rgb16> colours;
    for (uint32_t i = 0; i < count; ++i) {
        // Spreads the entries evenly from 0 to 65535: with 256 entries the step is 257, so entry
        // 128 becomes 32896. The count must be at least 2, or the divisor is zero.
        const uint16_t level = static_cast<uint16_t>(i * 0xFFFFu / (count - 1));
        colours.push_back({level, level, level});
    }
    return colours;
}

// What an x86 X server writes: LSBFirst bytes and bits in 32-bit units.
XwdHeaderX11 x86Header(uint32_t depth, uint32_t bitsPerPixel) {
    XwdHeaderX11 header = xwdtest::x11Header(kImageSide, kImageSide, depth, bitsPerPixel);
    header.bitmap_unit = 32;
    header.bitmap_pad = 32;
    header.bitmap_bit_order = XWD_LSB_FIRST;
    return header;
}

// What a big-endian X server writes: MSBFirst bytes and bits.
XwdHeaderX11 bigEndianHeader(uint32_t depth, uint32_t bitsPerPixel) {
    XwdHeaderX11 header = x86Header(depth, bitsPerPixel);
    header.byte_order = XWD_MSB_FIRST;
    header.bitmap_bit_order = XWD_MSB_FIRST;
    return header;
}

// Each plane is stored as a 1-bit image, so the pixel size passed in is replaced by 1 and a row
// takes 4096 / 8 = 512 bytes. One plane is then 512 * 4096 = 2097152 bytes, and the data holds
// pixmap_depth of them.
Bytes planeFile(XwdHeaderX11 header, const std::vector<Rgb16>& colours) {
    header.pixmap_format = XWD_XY_PIXMAP;
    header.bits_per_pixel = 1;
    header.bytes_per_line = (kImageSide + 31) / 32 * 4; // one plane row
    const size_t planeBytes = size_t{header.bytes_per_line} * kImageSide;
    header.ncolors = static_cast<uint32_t>(colours.size());
    return xwdtest::x11File(header, colours, randomBytes(planeBytes * header.pixmap_depth));
}

// bytes_per_line must already fit the pixel size, since it decides how many pixel bytes are made.
Bytes x11ZFile(const XwdHeaderX11& header, const std::vector<Rgb16>& colours) {
    XwdHeaderX11 counted = header;
    counted.ncolors = static_cast<uint32_t>(colours.size());
    return xwdtest::x11File(counted, colours,
                            randomBytes(size_t{header.bytes_per_line} * header.pixmap_height));
}

Bytes x10File(uint32_t pixmapFormat) {
    XwdHeaderX10 header = xwdtest::x10Header(kImageSide, kImageSide, 8);
    header.pixmap_format = pixmapFormat;
    header.window_ncolors = 256;
    // Z rows and XY planes hold the same number of bytes at 8 planes.
    return xwdtest::x10File(header, greyRamp(256), randomBytes(size_t{kImageSide} * kImageSide));
}

Bytes x11Z16() {
    XwdHeaderX11 header = bigEndianHeader(16, 16);
    header.red_mask = 0xF800;
    header.green_mask = 0x07E0;
    header.blue_mask = 0x001F;
    // Six is the width of the widest channel, green; red and blue have five bits each.
    header.bits_per_rgb = 6;
    return x11ZFile(header, {});
}

Bytes x11Z1() {
    XwdHeaderX11 header = x86Header(1, 1);
    header.visual_class = XWD_STATIC_GRAY;
    header.bytes_per_line = (kImageSide + 31) / 32 * 4;
    return x11ZFile(header, greyRamp(2));
}

} // namespace

const std::vector<ImageCase>& imageCases() {
    static const std::vector<ImageCase> cases = {
        {ImageKind::X11Z32Lsb, "x11_z32_lsb", "X11 ZPixmap 32-bit LSBFirst"},
        {ImageKind::X11Z24Msb, "x11_z24_msb", "X11 ZPixmap 24-bit MSBFirst"},
        {ImageKind::X11Z16Msb, "x11_z16_msb", "X11 ZPixmap 16-bit MSBFirst"},
        {ImageKind::X11Z8, "x11_z8", "X11 ZPixmap 8-bit palette"},
        {ImageKind::X11Z1, "x11_z1", "X11 ZPixmap 1-bit"},
        {ImageKind::X11XY8, "x11_xy8", "X11 XYPixmap 8 planes"},
        {ImageKind::X11XY24, "x11_xy24", "X11 XYPixmap 24 planes"},
        {ImageKind::X10Z8, "x10_z8", "X10 Z 8 planes"},
        {ImageKind::X10XY8, "x10_xy8", "X10 XY 8 planes"},
    };
    return cases;
}

Bytes composeImage(ImageKind kind) {
    switch (kind) {
    case ImageKind::X11Z32Lsb:
        return x11ZFile(x86Header(24, 32), {});
    case ImageKind::X11Z24Msb:
        return x11ZFile(bigEndianHeader(24, 24), {});
    case ImageKind::X11Z16Msb:
        return x11Z16();
    case ImageKind::X11Z8:
        return x11ZFile(x86Header(8, 8), greyRamp(256));
    case ImageKind::X11Z1:
        return x11Z1();
    case ImageKind::X11XY8:
        return planeFile(x86Header(8, 8), greyRamp(256));
    case ImageKind::X11XY24:
        return planeFile(x86Header(24, 32), {});
    case ImageKind::X10Z8:
        return x10File(XWD_X10_Z);
    case ImageKind::X10XY8:
        return x10File(XWD_X10_XY);
    }
    // Reached only by a kind that has no case above, which gets an empty file.
    return {};
}

} // namespace xwdbench
