/*
 * Computes CRC-32 through zlib and CRC-64 a byte at a time from a 256-entry table built at compile
 * time. Neither keeps state between calls, so the returned value must be passed into the next one.
 */
#include "image/checksums.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace xwdhost {

namespace {

// ECMA-182's polynomial, bits reversed.
constexpr uint64_t kCrc64Polynomial = 0xC96C5795D7870F42u;

constexpr std::array<uint64_t, 256> crc64Table() {
    std::array<uint64_t, 256> table{};
    for (uint64_t byte = 0; byte < 256; ++byte) {
        uint64_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ kCrc64Polynomial : crc >> 1;
        }
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kCrc64Table = crc64Table();

} // namespace

uint32_t crc32Continue(uint32_t crc, const uint8_t* bytes, size_t size) {
    // zlib takes its length as an unsigned int.
    while (size > 0) {
        const size_t part = std::min<size_t>(size, UINT_MAX);
        crc = static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(part)));
        bytes += part;
        size -= part;
    }
    return crc;
}

uint64_t crc64Continue(uint64_t crc, const uint8_t* bytes, size_t size) {
    // Undoes the inversion made on return, so data fed in pieces ends at the same value as in one
    // call; size 0 returns crc unchanged.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = kCrc64Table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

} // namespace xwdhost
