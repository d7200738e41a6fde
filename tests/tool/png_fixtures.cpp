/*
 * Builds test pictures from a rule that gives each pixel's colour, writes them as PNG and reads
 * PNGs back for comparison. Pixels travel as packed RGB bytes; for a palette PNG they are first
 * turned into a colour map and one index per pixel. Failures differ by direction: writing throws
 * with libpng's message, while reading returns an empty image.
 */
#include "png_fixtures.h"

#include <png.h>

#include <map>
#include <set>
#include <stdexcept>

namespace tooltest {

RgbImage makeImage(uint32_t width, uint32_t height, const PixelRule& rule) {
    RgbImage image{width, height, {}};
    // Widening before the product keeps it from wrapping at 32 bits.
    image.pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The casts keep one byte each, so 0x2040F0 is stored as 20, 40, F0 and the top eight
            // bits of the rule's result are ignored.
            const uint32_t colour = rule(x, y);
            image.pixels.push_back(static_cast<uint8_t>(colour >> 16));
            image.pixels.push_back(static_cast<uint8_t>(colour >> 8));
            image.pixels.push_back(static_cast<uint8_t>(colour));
        }
    }
    return image;
}

size_t distinctColours(const RgbImage& image) {
    std::set<uint32_t> colours;
    // The bound leaves out an incomplete last triple, and an empty image counts zero colours.
    for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
        colours.insert((static_cast<uint32_t>(image.pixels[i]) << 16) |
                       (static_cast<uint32_t>(image.pixels[i + 1]) << 8) | image.pixels[i + 2]);
    }
    return colours.size();
}

namespace {

// Expects `header` with version, width and height already set; format and colour count are filled
// in here.
void writeWithPalette(png_image& header, const std::string& path, const RgbImage& image) {
    std::map<uint32_t, uint8_t> indexOf;
    std::vector<uint8_t> colourMap;
    std::vector<uint8_t> indices;
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
        const uint32_t key = (static_cast<uint32_t>(image.pixels[i]) << 16) |
                             (static_cast<uint32_t>(image.pixels[i + 1]) << 8) |
                             image.pixels[i + 2];
        // A new colour takes the number of colours seen so far, so indices follow first appearance
        // and match the order of colourMap. A known colour keeps its index. An index is one byte,
        // so a 257th colour would wrap round to 0.
        const auto [slot, fresh] = indexOf.emplace(key, static_cast<uint8_t>(indexOf.size()));
        if (fresh) {
            colourMap.insert(colourMap.end(), image.pixels.begin() + static_cast<long>(i),
                             image.pixels.begin() + static_cast<long>(i) + 3);
        }
        indices.push_back(slot->second);
    }
    header.format = PNG_FORMAT_RGB_COLORMAP;
    header.colormap_entries = static_cast<png_uint_32>(indexOf.size());
    // The stride of 0 tells libpng that rows follow each other without padding.
    if (png_image_write_to_file(&header, path.c_str(), 0, indices.data(), 0, colourMap.data()) ==
        0) {
        throw std::runtime_error("cannot write " + path + ": " + header.message);
    }
}

} // namespace

void writePng(const std::string& path, const RgbImage& image, bool asPalette) {
    // libpng needs the structure zeroed and its version set before the first call.
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = image.width;
    header.height = image.height;
    if (asPalette) {
        writeWithPalette(header, path, image);
        return;
    }
    header.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&header, path.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error("cannot write " + path + ": " + header.message);
    }
}

RgbImage readPng(const std::string& path) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&header, path.c_str()) == 0) {
        // With a width and height of 0 this equals no picture that has pixels, so a comparison
        // fails instead of passing by chance.
        return {};
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it. A 37 x 9 picture then needs 999 bytes.
    header.format = PNG_FORMAT_RGB;
    RgbImage image{header.width, header.height, {}};
    image.pixels.resize(PNG_IMAGE_SIZE(header));
    if (png_image_finish_read(&header, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&header);
        return {};
    }
    return image;
}

} // namespace tooltest
