// Conversions between file order (big-endian) and host order for the fixed
// headers and colour entries. Each works from a scratch copy so that a
// record is either fully converted or left as it was.
#include "xwd_format.h"

#include "../boundary/allocator.h"
#include "../boundary/host_api.h"

#include <string.h>

namespace {

void reverse32(uint8_t* target, const uint8_t* source) {
    target[0] = source[3];
    target[1] = source[2];
    target[2] = source[1];
    target[3] = source[0];
}

void reverse16(uint8_t* target, const uint8_t* source) {
    target[0] = source[1];
    target[1] = source[0];
}

// Copies `size` bytes of `record` to a scratch buffer, then writes them back
// with each 32-bit word in [0, words32 * 4) and each 16-bit word in
// [words32 * 4, words32 * 4 + words16 * 2) reversed; bytes past both runs
// are kept as they are.
int32_t swapRecord(void* record, unsigned size, unsigned words32, unsigned words16) {
    uint8_t* scratch = static_cast<uint8_t*>(fltAllocate(size));
    if (scratch == nullptr) {
        return FLT_ERR_MEMORY;
    }
    uint8_t* bytes = static_cast<uint8_t*>(record);
    memcpy(scratch, bytes, size);
    unsigned offset = 0;
    for (unsigned i = 0; i < words32; ++i, offset += 4) {
        reverse32(bytes + offset, scratch + offset);
    }
    for (unsigned i = 0; i < words16; ++i, offset += 2) {
        reverse16(bytes + offset, scratch + offset);
    }
    fltRelease(scratch);
    return FLT_OK;
}

} // namespace

int32_t swapHeaderX11(void* header) {
    return swapRecord(header, XWD_X11_HEADER_SIZE, 25, 0);
}

int32_t swapHeaderX10(void* header) {
    return swapRecord(header, XWD_X10_HEADER_SIZE, 7, 6);
}

int32_t swapColourX11(void* entry) {
    return swapRecord(entry, XWD_X11_COLOUR_SIZE, 1, 3);
}

int32_t swapColourX10(void* entry) {
    return swapRecord(entry, XWD_X10_COLOUR_SIZE, 0, 4);
}

uint32_t readBigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
