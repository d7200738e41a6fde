/*
 * Keeps a bitmap as one block of padded rows, filled through begin() and writeRow() or handed
 * whole to the constructor. format_ describes the stored rows, while incomingBits_ keeps the depth
 * of the rows being received. readRow() checks only the height, so every row must be written
 * before reading starts.
 */
#include "image/memory_image.h"

#include "image/pixels.h"

#include <cstring>
#include <stdexcept>

namespace xwdhost {

// The later initialisers read format_, as the parameter has been moved from; this relies on
// format_ being declared first.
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
    format_.bitsPerPixel = savedBitsPerPixel(format.bitsPerPixel);
    rowBytes_ = paddedRowBytes(format_.width, format_.bitsPerPixel);
    pixels_.clear();
    // Reserved in full, so appending rows does not reallocate.
    pixels_.reserve(rowBytes_ * format_.height);
    nextRow_ = 0;
}

void MemoryImage::writeRow(const uint8_t* row) {
    const size_t start = pixels_.size();
    pixels_.resize(start + rowBytes_);
    widenToSavedDepth(row, format_.width, incomingBits_, pixels_.data() + start);
}

void MemoryImage::readRow(uint8_t* row) {
    if (nextRow_ >= format_.height) {
        throw std::logic_error("read past the last row");
    }
    std::memcpy(row, pixels_.data() + rowBytes_ * nextRow_, rowBytes_);
    ++nextRow_;
}

} // namespace xwdhost
