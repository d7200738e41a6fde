// xwd_fuzz_seeds OUT: writes the crafted seed corpus, one folder per fuzzer
// under OUT. Each seed is a small file of one kind the filter reads (every
// pixel format, byte and bit order, colour map or none, both generations)
// or a plane shape for the combiner, so that fuzzing starts with every
// decoding path already reached. Real fixtures are added by scripts/fuzz.sh.
#include "xwd_builder.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using xwdtest::Bytes;

// Every seed is built in memory before main writes the first file. The builders fill in a header,
// size the pixel data to match its layout, and take pixel bytes from ramp and map entries from
// greyMap, so nothing is random and a seed can be rebuilt from its arguments. fileSeeds and
// planeSeeds pair the results with names, and writeSeeds turns each pair into one file. The same
// image files serve three folders, while the plane combiner, whose input has a short layout of its
// own, gets a separate set.
struct Seed {
    // Also the file's name inside its folder, so it must be unique within a list: a repeat would
    // overwrite the earlier seed.
    const char* name;
    Bytes bytes;
};

// Byte i is i * step + 1 modulo 256: step 37 gives 1, 38, 75 and, at i = 7, 260 cut to 4. The
// callers' steps are all odd, so no value repeats within 256 bytes and swapped or shifted bytes
// show up.
Bytes ramp(size_t count, uint8_t step) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * step + 1);
    }
    return bytes;
}

// Red and blue climb from 0 to 0xFFFF while green falls, so entries differ and a mixed-up channel
// is visible. Four entries have levels 0, 21845, 43690 and 65535. A count of 1 divides by 1
// instead of 0, and a count of 0 gives an empty map.
std::vector<xwdtest::Rgb16> greyMap(size_t count) {
    std::vector<xwdtest::Rgb16> colours;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t level = static_cast<uint16_t>(i * 0xFFFF / (count > 1 ? count - 1 : 1));
        colours.push_back({level, static_cast<uint16_t>(0xFFFF - level), level});
    }
    return colours;
}

// A ZPixmap file of 3 rows of `width` pixels with the given depth and pixel size.
Bytes zPixmap(uint32_t width, uint32_t depth, uint32_t bitsPerPixel, uint32_t byteOrder,
              size_t colours) {
    XwdHeaderX11 header = xwdtest::x11Header(width, 3, depth, bitsPerPixel);
    header.byte_order = byteOrder;
    header.ncolors = static_cast<uint32_t>(colours);
    // The row length is the one x11Header set, so the data keeps step with it when width or pixel
    // size changes.
    return xwdtest::x11File(header, greyMap(colours), ramp(size_t{3} * header.bytes_per_line, 37));
}

Bytes bitmapFile(uint32_t pixmapFormat, uint32_t unit, uint32_t byteOrder, uint32_t bitOrder) {
    XwdHeaderX11 header = xwdtest::x11Header(20, 3, 1, 1);
    header.pixmap_format = pixmapFormat;
    header.bitmap_unit = unit;
    header.bitmap_pad = 32;
    header.byte_order = byteOrder;
    header.bitmap_bit_order = bitOrder;
    // 20 one-bit pixels padded to 32 bits take 4 bytes, whatever the unit, hence 12 bytes for the
    // 3 rows. The ramp also fills the 12 padding bits of a row, so they are not all zero.
    header.bytes_per_line = 4;
    header.ncolors = 2;
    return xwdtest::x11File(header, greyMap(2), ramp(12, 61));
}

// The masks alone describe the colours here: the file is given no map entries.
Bytes deepPixmap(uint32_t depth, uint32_t bitsPerPixel, uint32_t byteOrder, uint32_t red,
                 uint32_t green, uint32_t blue) {
    XwdHeaderX11 header = xwdtest::x11Header(5, 3, depth, bitsPerPixel);
    header.byte_order = byteOrder;
    header.red_mask = red;
    header.green_mask = green;
    header.blue_mask = blue;
    return xwdtest::x11File(header, {}, ramp(size_t{3} * header.bytes_per_line, 23));
}

Bytes x11Planes(uint32_t depth, uint32_t byteOrder, uint32_t bitOrder) {
    XwdHeaderX11 header = xwdtest::x11Header(12, 2, depth, depth <= 8 ? 8 : 32);
    header.pixmap_format = XWD_XY_PIXMAP;
    header.bitmap_unit = 32;
    header.bitmap_pad = 32;
    header.byte_order = byteOrder;
    header.bitmap_bit_order = bitOrder;
    header.bytes_per_line = 4;
    // Each plane holds one bit a pixel, so a 12-pixel row pads to 4 bytes and each plane has 2
    // such rows. Depth 24 therefore needs 24 * 2 * 4 = 192 bytes.
    return xwdtest::x11File(header, {}, ramp(uint64_t{depth} * 2 * 4, 29));
}

Bytes x10File(uint32_t format, int32_t planes, int16_t colours, uint32_t displayType) {
    XwdHeaderX10 header = xwdtest::x10Header(9, 3, planes);
    header.pixmap_format = format;
    header.window_ncolors = colours;
    header.display_type = displayType;
    // Z rows hold all the bits of 9 pixels, rounded up to 32-bit words: 8 planes give 72 bits, so
    // 3 words or 12 bytes. No planes give 0 bytes and a file without pixel data. In the other
    // format a row is 9 bits of one plane, which fit in 4 bytes.
    const uint64_t rowBytes = format == XWD_X10_Z ? (9u * planes + 31) / 32 * 4 : 4;
    // Outside Z format each plane brings its own 3 rows, so 4 planes make 12 rows and 48 bytes.
    const uint64_t rows = format == XWD_X10_Z ? 3 : 3u * planes;
    return xwdtest::x10File(header, greyMap(static_cast<size_t>(colours)),
                            ramp(rowBytes * rows, 41));
}

Bytes withWindowName() {
    XwdHeaderX11 header = xwdtest::x11Header(4, 2);
    // The 12 bytes beyond the fixed header are the room for the name, also passed to x11File
    // below. The name needs 11 of them with its terminating zero, and a longer one would run into
    // what follows.
    header.header_size = 112;
    header.ncolors = 4;
    Bytes file = xwdtest::x11File(header, greyMap(4), ramp(8, 3), 12);
    const char name[] = "xwd window";
    std::copy(name, name + sizeof name, file.begin() + XWD_X11_HEADER_SIZE);
    return file;
}

std::vector<Seed> fileSeeds() {
    return {
        {"z8-colour-map", zPixmap(6, 8, 8, XWD_LSB_FIRST, 256)},
        {"z8-pseudo-colour", zPixmap(6, 8, 8, XWD_LSB_FIRST, 0)},
        {"z4-lsb", zPixmap(7, 4, 4, XWD_LSB_FIRST, 16)},
        {"z4-msb", zPixmap(7, 4, 4, XWD_MSB_FIRST, 16)},
        {"z6-in-8", zPixmap(5, 6, 8, XWD_LSB_FIRST, 64)},
        {"z3-in-16-msb", zPixmap(5, 3, 16, XWD_MSB_FIRST, 8)},
        {"z1-pixmap", zPixmap(19, 1, 1, XWD_LSB_FIRST, 2)},
        {"bitmap-unit32-lsb", bitmapFile(XWD_XY_BITMAP, 32, XWD_LSB_FIRST, XWD_LSB_FIRST)},
        {"bitmap-unit16-msb", bitmapFile(XWD_XY_BITMAP, 16, XWD_MSB_FIRST, XWD_LSB_FIRST)},
        {"bitmap-unit8", bitmapFile(XWD_XY_BITMAP, 8, XWD_MSB_FIRST, XWD_MSB_FIRST)},
        {"z16-565-lsb", deepPixmap(16, 16, XWD_LSB_FIRST, 0xF800, 0x07E0, 0x001F)},
        {"z15-555-msb", deepPixmap(15, 16, XWD_MSB_FIRST, 0x7C00, 0x03E0, 0x001F)},
        {"z24-packed", deepPixmap(24, 24, XWD_LSB_FIRST, 0xFF0000, 0xFF00, 0xFF)},
        {"z24-in-32-lsb", deepPixmap(24, 32, XWD_LSB_FIRST, 0xFF0000, 0xFF00, 0xFF)},
        {"z24-in-32-msb", deepPixmap(24, 32, XWD_MSB_FIRST, 0xFF0000, 0xFF00, 0xFF)},
        {"z24-bgr", deepPixmap(24, 32, XWD_LSB_FIRST, 0xFF, 0xFF00, 0xFF0000)},
        {"z30-ten-bit", deepPixmap(30, 32, XWD_LSB_FIRST, 0x3FF00000, 0x000FFC00, 0x3FF)},
        {"planes4-lsb", x11Planes(4, XWD_LSB_FIRST, XWD_LSB_FIRST)},
        {"planes8-msb", x11Planes(8, XWD_MSB_FIRST, XWD_MSB_FIRST)},
        {"planes24", x11Planes(24, XWD_LSB_FIRST, XWD_MSB_FIRST)},
        {"window-name", withWindowName()},
        {"x10-z8-colour-map", x10File(XWD_X10_Z, 8, 256, XWD_PSEUDO_COLOR)},
        {"x10-z1-grey", x10File(XWD_X10_Z, 1, 0, XWD_STATIC_GRAY)},
        {"x10-z4-colour", x10File(XWD_X10_Z, 4, 0, XWD_STATIC_COLOR)},
        {"x10-xy4-colour-map", x10File(XWD_X10_XY, 4, 16, XWD_PSEUDO_COLOR)},
        {"x10-xy8", x10File(XWD_X10_XY, 8, 0, XWD_GRAY_SCALE)},
        {"x10-no-planes", x10File(XWD_X10_Z, 0, 0, XWD_STATIC_GRAY)},
    };
}

// Combiner shapes: plane count (two bytes), packed length (two bytes),
// plane-row length, then plane bytes.
Bytes planeShape(uint16_t planes, uint16_t packedLength, uint8_t rowLength, size_t dataBytes) {
    // Both counts are stored low byte first, so 0x0104 planes become the bytes 4 and 1.
    Bytes bytes = {static_cast<uint8_t>(planes), static_cast<uint8_t>(planes >> 8),
                   static_cast<uint8_t>(packedLength), static_cast<uint8_t>(packedLength >> 8),
                   rowLength};
    const Bytes data = ramp(dataBytes, 53);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// The data is normally planes times row length, as in 8 * 4 = 32. The odd cases are a packed
// length of 2 for three one-byte planes, no planes at all, and 0x0104 planes with only the 16
// bytes that its low byte, 4, calls for.
std::vector<Seed> planeSeeds() {
    return {
        {"one-plane", planeShape(1, 4, 4, 4)},
        {"two-planes", planeShape(2, 8, 4, 8)},
        {"three-planes-cut", planeShape(3, 2, 1, 3)},
        {"eight-planes", planeShape(8, 32, 4, 32)},
        {"no-plane", planeShape(0, 4, 4, 0)},
        {"twelve-planes", planeShape(12, 24, 2, 24)},
        {"twenty-four-planes", planeShape(24, 96, 4, 96)},
        {"high-byte-ignored", planeShape(0x0104, 8, 4, 16)},
    };
}

bool writeSeeds(const std::string& folder, const std::vector<Seed>& seeds) {
    for (const Seed& seed : seeds) {
        std::ofstream out(folder + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  static_cast<std::streamsize>(seed.bytes.size()));
        // A failed open leaves the stream in a failed state and makes the write do nothing, so
        // this one test covers both. Seeds written earlier stay on disk.
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.name);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: %s OUT (folders OUT/info, load, row_converter and "
                     "plane_combine must exist)\n",
                     argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const std::vector<Seed> files = fileSeeds();
    // The chain stops at the first folder that fails. Opening a file does not create its folder,
    // which is why the folders must exist beforehand.
    const bool written = writeSeeds(out + "/info", files) && writeSeeds(out + "/load", files) &&
                         writeSeeds(out + "/row_converter", files) &&
                         writeSeeds(out + "/plane_combine", planeSeeds());
    return written ? 0 : 1;
}
