// x11_expected: the pixels each dump should decode to, from libX11's own
// reading of its bytes (XInitImage + XGetPixel, through the tests' oracle
// and the differential test's rules), for the package's Node tests, which
// compare decode() against them.
//
//   x11_expected OUT_DIR FILE.xwd...
//
// Writes OUT_DIR/<file name>.rgba for each: width, height and the tolerance
// as 32-bit little-endian words, then 4 bytes a pixel (red, green, blue,
// 255), top row first; and OUT_DIR/<file name>.values: width and height,
// then the value XGetPixel reads at each pixel, 32-bit little-endian words
// too, for the tests of the stored values the viewer's probe shows. A pixel value becomes a colour
// as a host shows it (tests/differential/xlib_reference.h): colours through the header's masks,
// each channel scaled to 8 bits (which may round either way: tolerance 1),
// or, for DirectColor with a colour map, through the map; indexes through
// the colour map (entry i for value i), a grey ramp of the depth, or the
// kernel's standard palette for a colour class without a map. Colours from
// a map or a palette are exact: tolerance 0.
#include "x11_oracle.h"
#include "xlib_reference.h"
#include "xwd_kernel.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

// The kernel's standard colour palette of `bits` bits, as RGBA entries.
std::vector<Rgba> kernelColourPalette(uint32_t bits) {
    const PaletteHandle handle = hostColourPalette(static_cast<int32_t>(bits));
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

Rgba colourOf(const xwddiff::ExpectedImage& want, const std::vector<Rgba>& standard,
              uint64_t index) {
    if (!want.coloursKnown) {
        const uint32_t value = want.values[index];
        return value < standard.size() ? standard[value] : Rgba{0, 0, 0, 255};
    }
    const std::array<uint8_t, 4>& bgr = want.colours[index];
    return {bgr[2], bgr[1], bgr[0], 255};
}

void putWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(word >> shift));
    }
}

std::string expectedPixels(const std::string& path, std::vector<uint8_t>* out,
                           std::vector<uint8_t>* values) {
    std::ifstream file(path, std::ios::binary);
    const xwdoracle::Bytes bytes((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    xwddiff::ExpectedImage want;
    std::string problem = xwddiff::expectImage(bytes, &want);
    if (!problem.empty()) {
        return problem;
    }
    const std::vector<Rgba> standard =
        want.coloursKnown ? std::vector<Rgba>{} : kernelColourPalette(want.hostBits);
    putWord(*out, want.width);
    putWord(*out, want.height);
    putWord(*out, want.fromMasks ? static_cast<uint32_t>(want.tolerance) : 0);
    putWord(*values, want.width);
    putWord(*values, want.height);
    for (uint64_t i = 0; i < uint64_t{want.width} * want.height; ++i) {
        const Rgba colour = colourOf(want, standard, i);
        out->insert(out->end(), colour.begin(), colour.end());
        putWord(*values, want.values[i]);
    }
    return "";
}

bool writeBytes(const std::string& target, const std::vector<uint8_t>& bytes) {
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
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
        std::vector<uint8_t> values;
        const std::string problem = expectedPixels(path, &pixels, &values);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
            status = 1;
            continue;
        }
        const std::string name = path.substr(path.find_last_of('/') + 1);
        std::string target = outDir;
        target += "/" + name;
        if (!writeBytes(target + ".rgba", pixels) || !writeBytes(target + ".values", values)) {
            std::fprintf(stderr, "%s: cannot write the expected pixels\n", name.c_str());
            status = 1;
        }
    }
    return status;
}
