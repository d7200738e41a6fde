// row_delivery.h: handing decoded rows to the host and checking ahead that a
// file holds what its header announces.
#ifndef XWD_FILTER_ROW_DELIVERY_H
#define XWD_FILTER_ROW_DELIVERY_H

#include "../boundary/host_api.h"

// Calls the request's row callback for row `rowIndex` of `height` rows with
// the flags of its position. Returns the callback's result.
int32_t deliverRow(const LoadRequest* request, const uint8_t* row, uint32_t rowIndex,
                   uint32_t height);

// FLT_OK when the file has a byte at offset `end` - 1 (`end` > 0), so that
// nothing is allocated for rows a short file cannot hold; FLT_ERR_READ
// otherwise. Leaves the file position undefined.
int32_t checkFileReaches(FileHandle file, uint64_t end);

// start + index * length, or UINT64_MAX when that does not fit: a position no
// file reaches.
uint64_t filePosition(uint64_t start, uint64_t index, uint64_t length);

#endif // XWD_FILTER_ROW_DELIVERY_H
