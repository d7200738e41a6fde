// png_chunks.h: the PNG container: signature and chunks.
#ifndef XWD_HOST_PNG_CHUNKS_H
#define XWD_HOST_PNG_CHUNKS_H

#include "image/image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace xwdhost {

constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline void putBigEndian32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

inline uint32_t bigEndian32(const uint8_t* in) {
    return (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
           (static_cast<uint32_t>(in[2]) << 8) | in[3];
}

// Appends a chunk of `type` (four letters) with its length and CRC.
void appendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size);
// IHDR of a non-interlaced image.
void appendHeaderChunk(std::vector<uint8_t>& out, uint32_t width, uint32_t height, int bitDepth,
                       uint8_t colourType);
void appendPaletteChunk(std::vector<uint8_t>& out, const Palette& palette);

} // namespace xwdhost

#endif // XWD_HOST_PNG_CHUNKS_H
