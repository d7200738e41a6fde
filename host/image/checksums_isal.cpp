/*
 * Forwards both checksums to ISA-L's reflected gzip and ECMA routines, passing the running value
 * in and out unchanged.
 */
#include "image/checksums.h"

#include <isa-l/crc.h>
#include <isa-l/crc64.h>

namespace xwdhost {

uint32_t crc32Continue(uint32_t crc, const uint8_t* bytes, size_t size) {
    return crc32_gzip_refl(crc, bytes, size);
}

uint64_t crc64Continue(uint64_t crc, const uint8_t* bytes, size_t size) {
    return crc64_ecma_refl(crc, bytes, size);
}

} // namespace xwdhost
