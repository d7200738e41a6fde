// png_fixtures.h: test pictures, written and read with libpng's simplified
// API, which shares no code with the host's row-by-row reader and writer.
#ifndef XWD_TESTS_PNG_FIXTURES_H
#define XWD_TESTS_PNG_FIXTURES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tooltest {

// 8-bit RGB, three bytes a pixel, rows top first.
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    bool operator==(const RgbImage& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

using PixelRule = std::function<uint32_t(uint32_t x, uint32_t y)>; // 0xRRGGBB

RgbImage makeImage(uint32_t width, uint32_t height, const PixelRule& rule);
size_t distinctColours(const RgbImage& image);

// Writes an RGB PNG, or a palette PNG when `asPalette` (at most 256 colours).
void writePng(const std::string& path, const RgbImage& image, bool asPalette = false);
// Reads any PNG as 8-bit RGB; an empty image when it cannot.
RgbImage readPng(const std::string& path);

} // namespace tooltest

#endif // XWD_TESTS_PNG_FIXTURES_H
