// The X11 row converter on a header that passed the load's checks and the
// stored rows after it, set up as the direct-row reader sets it up (planned,
// then allocated only for a row the input holds). Every host row must be
// readable to its full length, have zero padding after its pixels, and
// depend on its stored row alone (with the bytes after it that its last
// bitmap unit reaches, as the reader reads them).
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "decode/header_check.h"
#include "decode/row_converter.h"
#include "host_api.h"
#include "xwd_format.h"
#include "xwd_kernel.h"

#include <cstring>
#include <vector>

namespace xwdfuzz {

namespace {

bool readCheckedHeader(const uint8_t* data, size_t size, XwdHeaderX11* header) {
    if (size < XWD_X11_HEADER_SIZE) {
        return false;
    }
    const FileHandle file = kernelOpenMemory(data, XWD_X11_HEADER_SIZE);
    const int32_t status = readHeader(header, XWD_X11_HEADER_SIZE, file);
    hostClose(file);
    // Plane files go to the plane reader, never to the converter.
    return status == FLT_OK && header->pixmap_format != XWD_XY_PIXMAP;
}

bool paddingIsZero(const uint8_t* row, uint64_t usedBits, uint64_t length) {
    for (uint64_t bit = usedBits; bit < length * 8; ++bit) {
        if (((row[bit / 8] >> (7 - bit % 8)) & 1u) != 0) {
            return false;
        }
    }
    return true;
}

// Fills the stored row as the direct-row reader does: the row, then where
// its last bitmap unit reaches on the bytes after it, zeros past the input.
std::vector<uint8_t> convertOne(RowConverter* converter, const uint8_t* stored,
                                const uint8_t* end) {
    const uint64_t left = static_cast<uint64_t>(end - stored);
    const uint64_t taken = converter->readLength < left ? converter->readLength : left;
    std::memcpy(converter->storedRow, stored, static_cast<size_t>(taken));
    std::memset(converter->storedRow + taken, 0,
                static_cast<size_t>(converter->readLength - taken));
    const uint8_t* host = convertRow(converter);
    fuzzCheck(host == converter->storedRow || host == converter->hostRow,
              "the host row is one of the converter's buffers");
    fuzzCheck(paddingIsZero(host, converter->hostBits, converter->hostLength),
              "host row padding is zero");
    return std::vector<uint8_t>(host, host + converter->hostLength);
}

void convertEveryRow(RowConverter* converter, const uint8_t* rows, uint64_t count,
                     const uint8_t* end) {
    const uint64_t length = converter->storedLength;
    const std::vector<uint8_t> first = convertOne(converter, rows, end);
    for (uint64_t r = 1; r < count; ++r) {
        convertOne(converter, rows + r * length, end);
    }
    fuzzCheck(convertOne(converter, rows, end) == first,
              "a host row depends on its stored row (and the bytes its units reach) alone");
}

} // namespace

int fuzzRowConverter(const uint8_t* data, size_t size) {
    XwdHeaderX11 header;
    if (!readCheckedHeader(data, size, &header)) {
        return 0;
    }
    RowConverter converter;
    int32_t status = planRowConverter(&converter, &header);
    fuzzCheck(status == FLT_OK || status == FLT_ERR_FORMAT, "planning fails only on layout");
    const uint64_t available = size - XWD_X11_HEADER_SIZE;
    if (status != FLT_OK || converter.storedLength > available) {
        return 0;
    }
    status = allocateRowConverter(&converter, &header);
    fuzzCheck(status == FLT_OK, "a row the input holds never needs more than the allocator grants");
    convertEveryRow(&converter, data + XWD_X11_HEADER_SIZE, available / converter.storedLength,
                    data + size);
    releaseRowConverter(&converter);
    return 0;
}

} // namespace xwdfuzz
