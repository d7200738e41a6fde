/*
 * Hands rows to the host singly and computes file offsets that saturate, so an impossible size
 * fails the reach check.
 */
#include "row_delivery.h"

#include "host_row.h"

int32_t deliverRow(const LoadRequest* request, const uint8_t* row, uint32_t rowIndex,
                   uint32_t height) {
    uint32_t flags = ROW_FLAGS_BASE;
    if (rowIndex == 0) {
        flags |= ROW_FIRST;
    }
    // A one-row image gets both flags.
    if (rowIndex + 1 == height) {
        flags |= ROW_LAST;
    }
    return request->rowCallback(request->userData, request->bitmap, row, flags,
                                static_cast<int32_t>(rowIndex), 1, request->callbackWord);
}

int32_t checkFileReaches(FileHandle file, uint64_t end) {
    if (end == 0) {
        return FLT_OK;
    }
    // Keeps the cast below from going negative; filePosition's UINT64_MAX is refused here too.
    if (end - 1 > static_cast<uint64_t>(INT64_MAX)) {
        return FLT_ERR_READ;
    }
    uint8_t last;
    hostSeek(file, static_cast<int64_t>(end - 1), HOST_SEEK_FROM_START);
    // A seek can succeed past the end, so only reading the byte proves it exists.
    return hostRead(file, &last, 1) == 1 ? FLT_OK : FLT_ERR_READ;
}

uint64_t filePosition(uint64_t start, uint64_t index, uint64_t length) {
    const uint64_t offset = saturatingProduct(index, length);
    // The subtraction cannot wrap, whereas start + offset could.
    if (offset > UINT64_MAX - start) {
        return UINT64_MAX;
    }
    return start + offset;
}
