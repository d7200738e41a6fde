/*
 * Loads images stored one whole row at a time, keeping a single row in memory. The X11 path plans
 * a converter, confirms the file reaches the end of the first row, allocates, loads a colour map
 * if the method needs one, then reads, converts and delivers row by row. The X10 path has no
 * conversion step and passes its row buffer straight to delivery. Both stop at the first status
 * other than FLT_OK, after which rows already delivered stay delivered.
 */
#include "direct_rows.h"

#include "host_row.h"
#include "row_converter.h"
#include "row_delivery.h"

#include "../boundary/allocator.h"
#include "../format/xwd_layout.h"

#include <string.h>

namespace {

uint64_t dataStartX11(const XwdHeaderX11* header) {
    // Widened before multiplying, so a large ncolors cannot wrap in 32 bits and give an offset
    // inside the header or colour map.
    return uint64_t{header->header_size} + uint64_t{XWD_X11_COLOUR_SIZE} * header->ncolors;
}

uint64_t dataStartX10(const XwdHeaderX10* header) {
    // The cast relies on window_ncolors not being negative, which the header check ensures; a
    // negative count would become a huge offset.
    return uint64_t{header->header_size} +
           uint64_t{XWD_X10_COLOUR_SIZE} * static_cast<uint64_t>(header->window_ncolors);
}

// Rows whose bitmap units reach past bytes_per_line are read from each
// row's start with the bytes after it; the row itself must be in the file,
// what lies past the end of the file reads as zeros.
int32_t readOverreachingRow(const RowConverter* converter, FileHandle file, uint64_t position) {
    if (converter->readLength > INT32_MAX) {
        return FLT_ERR_READ; // more than one read can move
    }
    const int32_t rowLength = static_cast<int32_t>(converter->storedLength);
    const int32_t readLength = static_cast<int32_t>(converter->readLength);
    // Each read runs on into the next row, so the file position must be set again for every row.
    hostSeek(file, static_cast<int64_t>(position), HOST_SEEK_FROM_START);
    const int32_t moved = hostRead(file, converter->storedRow, readLength);
    // With a row of 10 bytes and a read of 12, 11 bytes moved leaves one byte to zero, while 9 is
    // a failure. Testing this first also keeps a negative count away from the memset.
    if (moved < rowLength) {
        return FLT_ERR_READ;
    }
    memset(converter->storedRow + moved, 0, static_cast<size_t>(readLength - moved));
    return FLT_OK;
}

int32_t readStoredRow(const RowConverter* converter, FileHandle file, uint64_t dataStart,
                      uint32_t row) {
    if (converter->readLength > converter->storedLength) {
        return readOverreachingRow(converter, file,
                                   filePosition(dataStart, row, converter->storedLength));
    }
    if (converter->storedLength > INT32_MAX) {
        return FLT_ERR_READ; // more than one read can move
    }
    const int32_t rowLength = static_cast<int32_t>(converter->storedLength);
    // There is no seek here: the row is found only because the caller positioned the file at
    // dataStart and each earlier read consumed exactly one row.
    return hostRead(file, converter->storedRow, rowLength) == rowLength ? FLT_OK : FLT_ERR_READ;
}

int32_t deliverConvertedRows(RowConverter* converter, const XwdHeaderX11* header, FileHandle file,
                             const LoadRequest* request) {
    const uint64_t dataStart = dataStartX11(header);
    hostSeek(file, static_cast<int64_t>(dataStart), HOST_SEEK_FROM_START);
    for (uint32_t row = 0; row < header->pixmap_height; ++row) {
        if (readStoredRow(converter, file, dataStart, row) != FLT_OK) {
            return FLT_ERR_READ;
        }
        const int32_t status =
            deliverRow(request, convertRow(converter), row, header->pixmap_height);
        if (status != FLT_OK) {
            return status;
        }
    }
    return FLT_OK;
}

} // namespace

int32_t readRowsX11(const XwdHeaderX11* header, FileHandle file, const LoadRequest* request) {
    RowConverter converter;
    int32_t status = planRowConverter(&converter, header);
    if (status != FLT_OK) {
        return status;
    }
    // Covers the first row only; a file that ends later fails in the row loop.
    status = checkFileReaches(file, dataStartX11(header) + converter.storedLength);
    if (status != FLT_OK) {
        return status;
    }
    status = allocateRowConverter(&converter, header);
    if (status != FLT_OK) {
        return status;
    }
    if (converter.method == ROW_METHOD_COLOUR_MAPPED) {
        status = loadDirectColourMap(&converter.directMap, header, file);
    }
    if (status == FLT_OK) {
        status = deliverConvertedRows(&converter, header, file, request);
    }
    // Reached after a failed map load or delivery as well as after success.
    releaseRowConverter(&converter);
    return status;
}

int32_t readRowsX10(const XwdHeaderX10* header, FileHandle file, const LoadRequest* request) {
    const uint32_t height = static_cast<uint32_t>(header->pixmap_height);
    const uint64_t rowLength = xwdlayout::storedRowX10(
        static_cast<uint64_t>(header->pixmap_width), static_cast<uint64_t>(header->display_planes));
    const uint64_t dataStart = dataStartX10(header);
    // Rows of no bytes need no pixel data, so nothing is demanded of the file.
    int32_t status = checkFileReaches(file, rowLength == 0 ? 0 : dataStart + rowLength);
    if (status != FLT_OK) {
        return status;
    }
    // Never an empty buffer: a host row of 0 planes is still handed over.
    uint8_t* row = static_cast<uint8_t*>(fltAllocate(rowLength < 4 ? 4 : rowLength));
    if (row == nullptr) {
        return FLT_ERR_MEMORY;
    }
    // When the row length is 0 the loop never reads, and these zeros are what is delivered for
    // every row.
    memset(row, 0, rowLength < 4 ? 4 : static_cast<size_t>(rowLength));
    hostSeek(file, static_cast<int64_t>(dataStart), HOST_SEEK_FROM_START);
    const int32_t count = static_cast<int32_t>(rowLength);
    for (uint32_t r = 0; r < height && status == FLT_OK; ++r) {
        // X10 rows are handed over exactly as stored.
        if (count > 0 && hostRead(file, row, count) != count) {
            status = FLT_ERR_READ;
            break;
        }
        status = deliverRow(request, row, r, height);
    }
    fltRelease(row);
    return status;
}
