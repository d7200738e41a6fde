// x11_expected: the pixels each dump should decode to, from libX11's own
// reading of its bytes (XInitImage + XGetPixel, through the tests' oracle),
// for the package's Node tests, which compare decode() against them.
//
//   x11_expected OUT_DIR FILE.xwd...
//
// Writes OUT_DIR/<file name>.rgba for each: width, height and the tolerance
// as 32-bit little-endian words, then 4 bytes a pixel (red, green, blue,
// 255), top row first. A pixel value becomes a colour as a host shows it:
// deeper than 8 bits through the header's masks, each channel scaled to 8
// bits (which may round either way: tolerance 1), or, for DirectColor with
// a colour map, through the map; 8 bits or less through the colour map
// (entry i for value i), or, for XYBitmap files and files without a map,
// through the kernel's grey or standard palette for the visual class.
// Colours from a map or a palette are exact: tolerance 0.
#include "x11_oracle.h"
#include "xwd_kernel.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

// The kernel's palette for a dump without a colour map, as 4-byte entries.
std::vector<Rgba> kernelPalette(const xwdoracle::DumpHeader& header) {
    const auto bits = static_cast<int32_t>(header.pixmap_depth);
    const bool grey = header.pixmap_format == xwdoracle::kXYBitmap ||
                      header.visual_class == xwdoracle::kStaticGray ||
                      header.visual_class == xwdoracle::kGrayScale;
    const PaletteHandle handle = grey ? hostGreyPalette(bits) : hostColourPalette(bits);
    std::vector<Rgba> palette;
    uint8_t entries[size_t{KERNEL_MAX_PALETTE_ENTRIES} * 4];
    int32_t count = 0;
    if (handle != 0 && kernelPaletteEntries(handle, entries, &count) == 1) {
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* entry = entries + size_t{4} * static_cast<size_t>(i);
            palette.push_back({entry[2], entry[1], entry[0], 255});
        }
    }
    kernelReleasePalette(handle);
    return palette;
}

std::vector<Rgba> paletteOf(const xwdoracle::Dump& dump) {
    if (dump.header.pixmap_format == xwdoracle::kXYBitmap || dump.colourMap.empty()) {
        return kernelPalette(dump.header);
    }
    std::vector<Rgba> palette;
    for (const xwdoracle::Rgb8& colour : dump.colourMap) {
        palette.push_back({colour.red, colour.green, colour.blue, 255});
    }
    return palette;
}

Rgba colourOf(const xwdoracle::Dump& dump, const std::vector<Rgba>& palette, uint32_t value) {
    if (dump.header.pixmap_depth > 8) {
        const std::array<uint8_t, 3> bgr = xwdoracle::hostColour(dump, value);
        return {bgr[2], bgr[1], bgr[0], 255};
    }
    return value < palette.size() ? palette[value] : Rgba{0, 0, 0, 255};
}

void putWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(word >> shift));
    }
}

std::string expectedPixels(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream file(path, std::ios::binary);
    const xwdoracle::Bytes bytes((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    xwdoracle::Dump dump;
    std::string problem = xwdoracle::parseDump(bytes, &dump);
    xwdoracle::PixelValues values;
    if (problem.empty()) {
        problem = xwdoracle::readPixels(dump, &values);
    }
    if (!problem.empty()) {
        return problem;
    }
    const std::vector<Rgba> palette = paletteOf(dump);
    const bool scaled = dump.header.pixmap_depth > 8 && !xwdoracle::mapsThroughColourMap(dump);
    putWord(*out, values.width);
    putWord(*out, values.height);
    putWord(*out, scaled ? 1 : 0);
    for (uint32_t y = 0; y < values.height; ++y) {
        for (uint32_t x = 0; x < values.width; ++x) {
            const Rgba colour = colourOf(dump, palette, values.at(x, y));
            out->insert(out->end(), colour.begin(), colour.end());
        }
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11_expected OUT_DIR FILE.xwd...\n");
        return 2;
    }
    const std::string outDir = argv[1];
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        std::vector<uint8_t> pixels;
        const std::string problem = expectedPixels(path, &pixels);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
            status = 1;
            continue;
        }
        const std::string name = path.substr(path.find_last_of('/') + 1);
        std::string target = outDir;
        target += "/" + name + ".rgba";
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pixels.data()),
                  static_cast<std::streamsize>(pixels.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write the expected pixels\n", name.c_str());
            status = 1;
        }
    }
    return status;
}
