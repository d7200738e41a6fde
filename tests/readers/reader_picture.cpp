// reader_picture: writes a binary PPM whose colours fit an XWD file of the
// given depth exactly, so that a file written from it holds exactly these
// pixels and every reader must give them back.
//
//   reader_picture DEPTH WIDTH HEIGHT OUT.ppm    (DEPTH 1, 4, 8 or 32)
//
// Each pattern changes along both axes and within every byte of a row, so a
// reader that takes a row from the wrong place, swaps bytes or nibbles, or
// reverses bits gives other pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t red, green, blue;
};

Rgb blackOrWhite(uint32_t x, uint32_t y) {
    const bool white = ((x * 7 + y * 3) / 5 + (x ^ y)) % 2 == 1;
    const uint8_t level = white ? 255 : 0;
    return {level, level, level};
}

// Index i of `count` colours: red alone tells the indexes apart.
Rgb indexedColour(uint32_t index, uint32_t count) {
    const uint32_t step = 256 / count;
    return {static_cast<uint8_t>(index * step), static_cast<uint8_t>((index * 37) & 0xFF),
            static_cast<uint8_t>(255 - ((index * 101) & 0xFF))};
}

Rgb sixteenColours(uint32_t x, uint32_t y) {
    return indexedColour((x + 2 * y + x / 7) % 16, 16);
}

Rgb twoHundredFiftySixColours(uint32_t x, uint32_t y) {
    return indexedColour((x * 5 + y * 11 + (x * y) / 17) % 256, 256);
}

Rgb trueColour(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return {static_cast<uint8_t>(x * 255 / (width - 1)),
            static_cast<uint8_t>(y * 255 / (height - 1)), static_cast<uint8_t>((x * y + x) & 0xFF)};
}

Rgb pixelAt(int depth, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    switch (depth) {
    case 1:
        return blackOrWhite(x, y);
    case 4:
        return sixteenColours(x, y);
    case 8:
        return twoHundredFiftySixColours(x, y);
    default:
        return trueColour(x, y, width, height);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: reader_picture DEPTH WIDTH HEIGHT OUT.ppm\n");
        return 2;
    }
    const int depth = std::atoi(argv[1]);
    const long width = std::atol(argv[2]);
    const long height = std::atol(argv[3]);
    if ((depth != 1 && depth != 4 && depth != 8 && depth != 32) || width < 2 || height < 2 ||
        width > 65535 || height > 65535) {
        std::fprintf(stderr, "reader_picture: depth 1, 4, 8 or 32 and sizes 2 to 65535\n");
        return 2;
    }
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (uint32_t y = 0; y < static_cast<uint32_t>(height); ++y) {
        for (uint32_t x = 0; x < static_cast<uint32_t>(width); ++x) {
            const Rgb colour =
                pixelAt(depth, x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
            bytes.push_back(colour.red);
            bytes.push_back(colour.green);
            bytes.push_back(colour.blue);
        }
    }
    FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "reader_picture: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
