// Conversions between file order (big-endian) and host order for the fixed
// headers and colour entries, on hosts of either order. Each works from a
// scratch copy so that a record is either fully converted or left as it
// was.
#include "xwd_format.h"
#include "xwd_layout.h"

#include "../boundary/allocator.h"
#include "../boundary/host_api.h"

#include <string.h>

namespace {

// Reading a record's words from file order and storing them in host order
// is the same permutation of its bytes as the way back (none on a
// big-endian host, each word reversed on a little-endian one), so one
// conversion serves both directions.
int32_t swapRecord(void* record, const xwdlayout::RecordShape& shape) {
    uint8_t* scratch = static_cast<uint8_t*>(fltAllocate(shape.size));
    if (scratch == nullptr) {
        return FLT_ERR_MEMORY;
    }
    memcpy(scratch, record, shape.size);
    xwdlayout::recordFromFile(scratch, record, shape);
    fltRelease(scratch);
    return FLT_OK;
}

} // namespace

int32_t swapHeaderX11(void* header) {
    return swapRecord(header, xwdlayout::kHeaderX11Shape);
}

int32_t swapHeaderX10(void* header) {
    return swapRecord(header, xwdlayout::kHeaderX10Shape);
}

int32_t swapColourX11(void* entry) {
    return swapRecord(entry, xwdlayout::kColourX11Shape);
}

int32_t swapColourX10(void* entry) {
    return swapRecord(entry, xwdlayout::kColourX10Shape);
}

uint32_t readBigEndian32(const uint8_t* p) {
    return xwdlayout::bigEndian32(p);
}
