#include "image/memory_image.h"

#include "image/pixels.h"

#include <cstring>
#include <stdexcept>

namespace xwdhost {

MemoryImage::MemoryImage(ImageFormat format, std::vector<uint8_t> pixels)
    : format_(std::move(format)), incomingBits_(format_.bitsPerPixel),
      rowBytes_(paddedRowBytes(format_.width, format_.bitsPerPixel)), pixels_(std::move(pixels)) {
    if (pixels_.size() != rowBytes_ * format_.height) {
        throw std::invalid_argument("the pixels do not match the image's shape");
    }
}

void MemoryImage::begin(const ImageFormat& format) {
    format_ = format;
    incomingBits_ = format.bitsPerPixel;
    const int bits = format.bitsPerPixel;
    if (isIndexed(bits) && bits != 1 && bits != 4 && bits != 8) {
        format_.bitsPerPixel = 8;
    }
    rowBytes_ = paddedRowBytes(format_.width, format_.bitsPerPixel);
    pixels_.clear();
    pixels_.reserve(rowBytes_ * format_.height);
    nextRow_ = 0;
}

void MemoryImage::writeRow(const uint8_t* row) {
    const size_t start = pixels_.size();
    pixels_.resize(start + rowBytes_, 0);
    uint8_t* target = pixels_.data() + start;
    if (incomingBits_ == format_.bitsPerPixel) {
        std::memcpy(target, row, rowBytes_);
        return;
    }
    for (uint32_t x = 0; x < format_.width; ++x) {
        target[x] = packedValue(row, x, incomingBits_);
    }
}

void MemoryImage::readRow(uint8_t* row) {
    if (nextRow_ >= format_.height) {
        throw std::logic_error("read past the last row");
    }
    std::memcpy(row, pixels_.data() + rowBytes_ * nextRow_, rowBytes_);
    ++nextRow_;
}

} // namespace xwdhost
