/*
 * Builds PNG chunks at the end of a byte vector: the header and palette builders lay out their
 * data and pass it to appendChunk, which frames it with length, type and CRC.
 */
#include "formats/png_chunks.h"

#include <zlib.h>

#include <cstring>

namespace xwdhost {

void appendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    const size_t start = out.size();
    // The 12 extra bytes are length, type and CRC. Growing may move the storage, so `data` must
    // not point into `out`.
    out.resize(start + 8 + size + 4);
    uint8_t* chunk = out.data() + start;
    putBigEndian32(chunk, static_cast<uint32_t>(size));
    std::memcpy(chunk + 4, type, 4);
    if (size > 0) {
        std::memcpy(chunk + 8, data, size);
    }
    // The CRC covers type and data but not the length, so both must be in place first: for IHDR, 4
    // + 13 = 17 bytes.
    putBigEndian32(chunk + 8 + size,
                   static_cast<uint32_t>(crc32(0, chunk + 4, static_cast<uInt>(4 + size))));
}

void appendHeaderChunk(std::vector<uint8_t>& out, uint32_t width, uint32_t height, int bitDepth,
                       uint8_t colourType) {
    uint8_t header[13];
    putBigEndian32(header, width);
    putBigEndian32(header + 4, height);
    header[8] = static_cast<uint8_t>(bitDepth);
    header[9] = colourType;
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // not interlaced
    appendChunk(out, "IHDR", header, sizeof header);
}

void appendPaletteChunk(std::vector<uint8_t>& out, const Palette& palette) {
    std::vector<uint8_t> entries;
    entries.reserve(palette.size() * 3);
    for (const Colour& colour : palette) {
        entries.push_back(colour.red);
        entries.push_back(colour.green);
        entries.push_back(colour.blue);
    }
    appendChunk(out, "PLTE", entries.data(), entries.size());
}

} // namespace xwdhost
