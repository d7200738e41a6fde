/*
 * Moves pixels between host rows and red-green-blue bitmaps. RgbSink requests storage with
 * allocate() in begin(), then decodes each row, fills the memory rowTarget() returns and reports
 * it through rowWritten(). imageFromRgb() goes the other way and builds a 24-bit MemoryImage.
 */
#include "image/rgb_rows.h"

#include "image/pixels.h"

#include <stdexcept>

namespace xwdhost {

void RgbSink::begin(const ImageFormat& format) {
    format_ = format;
    colours_.assign(format.width, Colour{});
    nextRow_ = 0;
    allocate(format.width, format.height);
}

void RgbSink::writeRow(const uint8_t* row) {
    // Stops a surplus row before rowTarget() is asked for a row beyond the allocated height.
    if (nextRow_ >= format_.height) {
        throw std::logic_error("a row past the last one");
    }
    decodeColours(row, format_, colours_.data());
    uint8_t* target = rowTarget(nextRow_);
    const size_t channels = withAlpha_ ? 4 : 3;
    for (size_t x = 0; x < colours_.size(); ++x) {
        uint8_t* pixel = target + channels * x;
        pixel[0] = colours_[x].red;
        pixel[1] = colours_[x].green;
        pixel[2] = colours_[x].blue;
        if (withAlpha_) {
            // Colour carries no alpha, so every pixel is written as opaque.
            pixel[3] = 255;
        }
    }
    rowWritten(nextRow_);
    ++nextRow_;
}

MemoryImage imageFromRgb(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                         int channels) {
    if (channels != 3 && channels != 4) {
        throw std::invalid_argument("an RGB bitmap has 3 or 4 channels");
    }
    ImageFormat format;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = 24;
    const size_t rowBytes = paddedRowBytes(width, 24);
    // The size must match what the MemoryImage constructor checks. Zero filling also settles the
    // padding: 5 pixels use 15 of 16 bytes.
    std::vector<uint8_t> rows(rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        // stride counts bytes between row starts, so input rows may have padding of their own.
        const uint8_t* from = pixels + stride * y;
        uint8_t* to = rows.data() + rowBytes * y;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* pixel = from + static_cast<size_t>(channels) * x;
            // A fourth channel is skipped, as only the first three bytes are copied.
            to[3 * x] = pixel[2];
            to[3 * x + 1] = pixel[1];
            to[3 * x + 2] = pixel[0];
        }
    }
    return MemoryImage(std::move(format), std::move(rows));
}

} // namespace xwdhost
