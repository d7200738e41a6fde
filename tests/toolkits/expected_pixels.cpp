// xwd_expected: what the hosts' pictures must be, by libX11's reading of
// the same dump. The host tests (scripts/test-hosts.sh) have each host
// write what it decoded as a binary PPM and check it here:
//
//   xwd_expected check DUMP.xwd PICTURE.ppm   exit 0 when every pixel is
//                                             libX11's colour (within 1)
//   xwd_expected find SCREEN.xwd PICTURE.ppm  exit 0 when the picture is
//                                             shown somewhere on the screen
//   xwd_expected same WANT.ppm PICTURE.ppm    exit 0 when every pixel is
//                                             WANT's exactly (the X10
//                                             fixtures, which libX11 cannot
//                                             read, carry their pictures)
//
// Pixel values and their colours come from XGetPixel and the differential
// test's rules (tests/differential/xlib_reference.h): palette images take
// their colours from the colour map, a grey ramp of their depth, or the
// kernel's standard colour palette, which a host shows them with.
#include "x11_oracle.h"
#include "xlib_reference.h"
#include "xwd_kernel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xwdoracle::Bytes;

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::array<uint8_t, 3>> rgb; // row by row
    const std::array<uint8_t, 3>& at(uint32_t x, uint32_t y) const {
        return rgb[uint64_t{y} * width + x];
    }
};

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary PPM of maxval 255, as Pillow, gdk-pixbuf and Qt write one.
Picture readPpm(const std::string& path) {
    const Bytes bytes = readFile(path);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    unsigned maxval = 0;
    Picture picture;
    text >> magic >> picture.width >> picture.height >> maxval;
    if (magic != "P6" || maxval != 255) {
        throw std::runtime_error(path + " is not a binary 8-bit PPM");
    }
    const size_t start = static_cast<size_t>(text.tellg()) + 1;
    const size_t count = size_t{picture.width} * picture.height;
    if (bytes.size() < start + 3 * count) {
        throw std::runtime_error(path + " is short");
    }
    picture.rgb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        picture.rgb[i] = {bytes[start + 3 * i], bytes[start + 3 * i + 1], bytes[start + 3 * i + 2]};
    }
    return picture;
}

std::vector<std::array<uint8_t, 3>> kernelPalette(PaletteHandle handle) {
    std::array<uint8_t, size_t{KERNEL_MAX_PALETTE_ENTRIES} * 4> entries{};
    int32_t count = 0;
    kernelPaletteEntries(handle, entries.data(), &count);
    kernelReleasePalette(handle);
    std::vector<std::array<uint8_t, 3>> palette(static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]};
    }
    return palette;
}

Picture expectedPicture(const std::string& path) {
    xwddiff::ExpectedImage want;
    const std::string problem = xwddiff::expectImage(readFile(path), &want);
    if (!problem.empty()) {
        throw std::runtime_error(path + ": " + problem);
    }
    // A colour class without a map shows through the kernel's standard
    // palette of the row depth.
    const auto standard =
        want.coloursKnown ? std::vector<std::array<uint8_t, 3>>{}
                          : kernelPalette(hostColourPalette(static_cast<int32_t>(want.hostBits)));
    Picture picture;
    picture.width = want.width;
    picture.height = want.height;
    for (uint64_t i = 0; i < want.values.size(); ++i) {
        if (!want.coloursKnown) {
            // a value past the palette's end shows as black
            const uint32_t value = want.values[i];
            picture.rgb.push_back(value < standard.size() ? standard[value]
                                                          : std::array<uint8_t, 3>{});
        } else {
            const std::array<uint8_t, 4>& bgr = want.colours[i];
            picture.rgb.push_back({bgr[2], bgr[1], bgr[0]});
        }
    }
    return picture;
}

bool near(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b, int tolerance = 1) {
    for (size_t c = 0; c < 3; ++c) {
        if (std::abs(int{a[c]} - int{b[c]}) > tolerance) {
            return false;
        }
    }
    return true;
}

std::string describe(const std::array<uint8_t, 3>& colour) {
    return std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
           std::to_string(colour[2]);
}

// Every pixel of the picture at `picturePath` against `want`, described as
// `source` in what it reports; `tolerance` is the largest channel
// difference allowed.
int compare(const Picture& want, const std::string& source, const std::string& picturePath,
            int tolerance) {
    const Picture got = readPpm(picturePath);
    if (got.width != want.width || got.height != want.height) {
        std::cerr << picturePath << ": " << got.width << " x " << got.height << ", " << source
                  << " " << want.width << " x " << want.height << "\n";
        return 1;
    }
    uint64_t wrong = 0;
    for (uint32_t y = 0; y < want.height; ++y) {
        for (uint32_t x = 0; x < want.width; ++x) {
            if (!near(got.at(x, y), want.at(x, y), tolerance) && wrong++ == 0) {
                std::cerr << picturePath << ": pixel (" << x << ", " << y << ") is "
                          << describe(got.at(x, y)) << ", " << source << " "
                          << describe(want.at(x, y)) << "\n";
            }
        }
    }
    if (wrong != 0) {
        std::cerr << picturePath << ": " << wrong << " pixels differ (" << source << ")\n";
        return 1;
    }
    return 0;
}

int check(const std::string& dumpPath, const std::string& picturePath) {
    return compare(expectedPicture(dumpPath), "libX11 reads " + dumpPath + " as", picturePath, 1);
}

int same(const std::string& wantPath, const std::string& picturePath) {
    return compare(readPpm(wantPath), wantPath + " holds", picturePath, 0);
}

bool shownAt(const Picture& screen, const Picture& picture, uint32_t left, uint32_t top) {
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            if (!near(screen.at(left + x, top + y), picture.at(x, y))) {
                return false;
            }
        }
    }
    return true;
}

int find(const std::string& screenPath, const std::string& picturePath) {
    const Picture screen = expectedPicture(screenPath);
    const Picture picture = readPpm(picturePath);
    for (uint32_t top = 0; top + picture.height <= screen.height; ++top) {
        for (uint32_t left = 0; left + picture.width <= screen.width; ++left) {
            if (shownAt(screen, picture, left, top)) {
                std::cout << "shown at " << left << ", " << top << "\n";
                return 0;
            }
        }
    }
    std::cerr << picturePath << " is nowhere on the " << screen.width << " x " << screen.height
              << " screen\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "check") {
            return check(args[1], args[2]);
        }
        if (args.size() == 3 && args[0] == "find") {
            return find(args[1], args[2]);
        }
        if (args.size() == 3 && args[0] == "same") {
            return same(args[1], args[2]);
        }
    } catch (const std::exception& failure) {
        std::cerr << "xwd_expected: " << failure.what() << "\n";
        return 2;
    }
    std::cerr << "usage: xwd_expected check DUMP.xwd PICTURE.ppm | find SCREEN.xwd PICTURE.ppm | "
                 "same WANT.ppm PICTURE.ppm\n";
    return 2;
}
