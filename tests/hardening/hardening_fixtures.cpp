/*
 * Builds small XWD files in memory and gathers real ones from disk, so that tests can load both
 * from one list of NamedFile. Each builder sets up a header, then sizes its pixel bytes by hand to
 * the rows, and for planar files the planes, that the header describes. Pixel bytes come from ramp
 * and colour maps from colourMap, so each run gets the same bytes. A change to a width, height,
 * depth or line length needs the byte count beside it changed too.
 */
#include "hardening_fixtures.h"

#include "load_harness.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace xwdtest {

namespace {

// Byte i is i * step + 7 cut to eight bits: ramp(15, 13) runs 7, 20, 33 and ends at 189. The steps
// used here are odd, so no value repeats within 256 bytes.
Bytes ramp(size_t count, uint8_t step) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * step + 7);
    }
    return bytes;
}

// Sixteen entries spread red over the full 16-bit range, from 0 in steps of 0x1111 to 0xFFFF; a
// seventeenth would wrap.
std::vector<Rgb16> colourMap(size_t count) {
    std::vector<Rgb16> colours;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t level = static_cast<uint16_t>(i * 0x1111);
        colours.push_back({level, static_cast<uint16_t>(~level), static_cast<uint16_t>(level / 2)});
    }
    return colours;
}

Bytes x11Colours8() {
    XwdHeaderX11 header = x11Header(5, 3);
    header.ncolors = 16;
    return x11File(header, colourMap(16), ramp(15, 13));
}

Bytes x11Bitmap() {
    XwdHeaderX11 header = x11Header(40, 3, 1, 1);
    header.pixmap_format = XWD_XY_BITMAP;
    header.bitmap_unit = 32;
    header.bitmap_pad = 32;
    header.bitmap_bit_order = XWD_LSB_FIRST;
    // Forty one-bit pixels need two 32-bit units, so a line takes 8 bytes and three lines the 24
    // below.
    header.bytes_per_line = 8;
    return x11File(header, {}, ramp(24, 31));
}

Bytes x11TrueColour16() {
    XwdHeaderX11 header = x11Header(4, 3, 16, 16);
    header.red_mask = 0xF800;
    header.green_mask = 0x07E0;
    header.blue_mask = 0x001F;
    return x11File(header, {}, ramp(24, 17));
}

Bytes x11TenBitColour() {
    XwdHeaderX11 header = x11Header(3, 2, 30, 32);
    header.byte_order = XWD_MSB_FIRST;
    header.red_mask = 0x3FF00000;
    header.green_mask = 0x000FFC00;
    header.blue_mask = 0x000003FF;
    return x11File(header, {}, ramp(24, 5));
}

Bytes x11Planes(uint32_t depth, uint32_t red, uint32_t green, uint32_t blue) {
    XwdHeaderX11 header = x11Header(9, 3, depth, depth <= 8 ? 8 : 32);
    header.pixmap_format = XWD_XY_PIXMAP;
    header.visual_class = depth <= 8 ? XWD_STATIC_GRAY : XWD_TRUE_COLOR;
    header.bytes_per_line = 4;
    header.red_mask = red;
    header.green_mask = green;
    header.blue_mask = blue;
    // Nine one-bit pixels are padded to 4 bytes, and each plane holds 3 such rows: 4 planes take
    // 48 bytes, 24 take 288.
    return x11File(header, {}, ramp(uint64_t{depth} * 3 * 4, 11));
}

Bytes x10ZColours() {
    XwdHeaderX10 header = x10Header(7, 3, 4);
    header.window_ncolors = 16;
    return x10File(header, colourMap(16), ramp(12, 19));
}

Bytes x10Planes() {
    XwdHeaderX10 header = x10Header(9, 2, 8);
    header.pixmap_format = XWD_X10_XY;
    header.display_type = XWD_GRAY_SCALE;
    return x10File(header, {}, ramp(size_t{8} * 2 * 4, 23));
}

} // namespace

std::vector<NamedFile> craftedLoadFiles() {
    return {
        {"x11 8-bit pixels, colour map", x11Colours8()},
        {"x11 bitmap, 32-bit units, grey palette", x11Bitmap()},
        {"x11 16-bit true colour, no palette", x11TrueColour16()},
        {"x11 30-bit pixels, channel tables", x11TenBitColour()},
        {"x11 4 planes, grey palette", x11Planes(4, 0, 0, 0)},
        {"x11 24 planes, standard masks", x11Planes(24, 0xFF0000, 0xFF00, 0xFF)},
        {"x11 12 planes, channel tables", x11Planes(12, 0xF00, 0xF0, 0xF)},
        {"x10 4-bit pixels, colour map", x10ZColours()},
        {"x10 8 planes, grey palette", x10Planes()},
    };
}

void appendRealFiles(std::vector<NamedFile>* files, const std::string& folder, uint64_t largest) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return;
    }
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".xwd" &&
            entry.file_size() <= largest) {
            paths.push_back(entry.path());
        }
    }
    // Directory order is unspecified, so sorting the paths keeps the order the same between runs;
    // entries already in `files` stay in front.
    std::sort(paths.begin(), paths.end());
    std::transform(paths.begin(), paths.end(), std::back_inserter(*files),
                   [](const fs::path& path) {
                       return NamedFile{path.filename().string(), readWholeFile(path.string())};
                   });
}

} // namespace xwdtest
