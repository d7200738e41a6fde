#ifndef XWD_HOST_CHECKSUMS_H
#define XWD_HOST_CHECKSUMS_H

// The checksums the host computes, continued call by call (start from 0):
// ISA-L's where the build has it, zlib's and a table elsewhere
// (XWD_INFLATE_LIBRARY); the same values either way.

#include <cstddef>
#include <cstdint>

namespace xwdhost {

// CRC-32 as PNG chunks and gzip use it.
uint32_t crc32Continue(uint32_t crc, const uint8_t* bytes, size_t size);

// CRC-64 of ECMA-182, reflected, with all bits inverted before and after
// (the CRC-64 of xz files): a row checksum that a changed row escapes by
// chance once in 2^64.
uint64_t crc64Continue(uint64_t crc, const uint8_t* bytes, size_t size);

} // namespace xwdhost

#endif // XWD_HOST_CHECKSUMS_H
