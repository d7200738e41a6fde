/*
 * Computes the padded row size and drives a source into a sink, reusing one row buffer for the
 * whole image.
 */
#include "image/image.h"

namespace xwdhost {

bool isIndexed(int bitsPerPixel) {
    return bitsPerPixel >= 1 && bitsPerPixel <= 8;
}

size_t paddedRowBytes(uint32_t width, int bitsPerPixel) {
    // Rounds up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
    // words, 32 bytes.
    return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32 * 4;
}

void pumpRows(RowSource& source, RowSink& sink) {
    const ImageFormat& format = source.format();
    std::vector<uint8_t> row(paddedRowBytes(format.width, format.bitsPerPixel));
    sink.begin(format);
    for (uint32_t y = 0; y < format.height; ++y) {
        source.readRow(row.data());
        sink.writeRow(row.data());
    }
    sink.finish();
}

} // namespace xwdhost
