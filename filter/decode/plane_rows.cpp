#include "plane_rows.h"

#include "bitmap_order.h"
#include "direct_colour_map.h"
#include "host_row.h"
#include "pixel_colours.h"
#include "plane_combine.h"
#include "row_delivery.h"

#include "../boundary/allocator.h"

#include <string.h>

namespace {

// Where the planes lie and the storage to read one image row of each.
typedef struct PlaneSet {
    uint32_t count; // planes
    uint32_t width;
    uint32_t height;
    uint64_t rowLength; // bytes of one plane row
    uint64_t dataStart;
    int mostSignificantFirst; // X11 order; X10 stores the least significant plane first
    BitmapOrder order;        // X11 planes' unit order; bits are left as stored
    int lsbFirstBits;         // the first pixel of a plane byte is its bit 0
    uint32_t redMask;         // channel masks, for more than 8 planes
    uint32_t greenMask;
    uint32_t blueMask;
    const XwdHeaderX11* mappedHeader; // a DirectColor file whose pixels go through its map
    uint8_t* storage;                 // count * rowLength bytes, plane by plane in file order
    const uint8_t** bySignificance;   // bySignificance[k] supplies bit k
} PlaneSet;

int32_t checkPlanesInFile(const PlaneSet* planes, FileHandle file) {
    const uint64_t lastPlaneStart = filePosition(
        planes->dataStart, uint64_t{planes->count - 1} * planes->height, planes->rowLength);
    if (lastPlaneStart == UINT64_MAX || lastPlaneStart > UINT64_MAX - planes->rowLength) {
        return FLT_ERR_READ;
    }
    return checkFileReaches(file, lastPlaneStart + planes->rowLength);
}

int32_t allocatePlanes(PlaneSet* planes) {
    planes->storage =
        static_cast<uint8_t*>(fltAllocate(saturatingProduct(planes->count, planes->rowLength)));
    planes->bySignificance =
        static_cast<const uint8_t**>(fltAllocate(uint64_t{planes->count} * sizeof(uint8_t*)));
    if (planes->storage == nullptr || planes->bySignificance == nullptr) {
        return FLT_ERR_MEMORY;
    }
    for (uint32_t i = 0; i < planes->count; ++i) {
        const uint32_t bit = planes->mostSignificantFirst != 0 ? planes->count - 1 - i : i;
        planes->bySignificance[bit] =
            planes->storage + static_cast<uint64_t>(i) * planes->rowLength;
    }
    return FLT_OK;
}

void releasePlanes(PlaneSet* planes) {
    fltRelease(planes->storage);
    fltRelease(static_cast<void*>(planes->bySignificance));
    planes->storage = nullptr;
    planes->bySignificance = nullptr;
}

// Reads image row `row` of every plane into storage, its units in pixel
// order. The bits of each byte stay in the file's order, which the
// combiner reads as it is; padding past the width is cleared from the
// combined row.
int32_t readPlaneRows(const PlaneSet* planes, FileHandle file, uint32_t row) {
    const int32_t length = static_cast<int32_t>(planes->rowLength);
    for (uint32_t i = 0; i < planes->count; ++i) {
        uint8_t* target = planes->storage + uint64_t{i} * planes->rowLength;
        const uint64_t position =
            filePosition(planes->dataStart, uint64_t{i} * planes->height + row, planes->rowLength);
        hostSeek(file, static_cast<int64_t>(position), HOST_SEEK_FROM_START);
        if (hostRead(file, target, length) != length) {
            return FLT_ERR_READ;
        }
        if (planes->order.unitBytes != 0) {
            normalizeBitmapRow(&planes->order, target,
                               bitmapDataLength(&planes->order, planes->width));
        }
    }
    return FLT_OK;
}

// The host row of one image row: packed values up to 8 planes, colours above.
typedef struct PlaneOutput {
    uint8_t* hostRow;
    uint64_t hostLength;
    uint32_t* values;  // for more than 8 planes
    int standardMasks; // values are already blue, green, red bytes
    PixelColours colours;
    DirectColourMap directMap; // when the planes' file is mapped DirectColor
} PlaneOutput;

int32_t composeRow(const PlaneSet* planes, PlaneOutput* output) {
    if (planes->count == 0) {
        return FLT_OK; // no plane, every pixel 0: the cleared row stands
    }
    if (planes->count <= 8) {
        const int32_t status = combinePlanesInBitOrder(planes->count, output->hostRow,
                                                       output->hostLength, planes->bySignificance,
                                                       planes->rowLength, planes->lsbFirstBits);
        // Pixels past the width were made of padding bits.
        clearBitsFrom(output->hostRow, uint64_t{planes->width} * planes->count, output->hostLength);
        return status;
    }
    combinePlanesToValues(planes->count, planes->bySignificance, planes->width,
                          planes->lsbFirstBits, output->values);
    if (planes->mappedHeader != nullptr) {
        coloursThroughMap(&output->directMap, output->values, planes->width, output->hostRow);
    } else if (output->standardMasks != 0) {
        memcpy(output->hostRow, output->values, uint64_t{planes->width} * 4);
    } else {
        coloursFromValues(&output->colours, output->values, planes->width, output->hostRow);
    }
    return FLT_OK;
}

int32_t deliverPlaneRows(const PlaneSet* planes, PlaneOutput* output, FileHandle file,
                         const LoadRequest* request) {
    for (uint32_t row = 0; row < planes->height; ++row) {
        int32_t status = readPlaneRows(planes, file, row);
        if (status == FLT_OK) {
            status = composeRow(planes, output);
        }
        if (status == FLT_OK) {
            status = deliverRow(request, output->hostRow, row, planes->height);
        }
        if (status != FLT_OK) {
            return status;
        }
    }
    return FLT_OK;
}

int32_t allocateOutput(PlaneOutput* output, const PlaneSet* planes) {
    output->hostRow = static_cast<uint8_t*>(fltAllocate(output->hostLength));
    if (output->hostRow == nullptr) {
        return FLT_ERR_MEMORY;
    }
    memset(output->hostRow, 0, static_cast<size_t>(output->hostLength));
    if (planes->count <= 8) {
        return FLT_OK;
    }
    output->values = static_cast<uint32_t*>(fltAllocate(uint64_t{planes->width} * 4));
    if (output->values == nullptr) {
        return FLT_ERR_MEMORY;
    }
    if (planes->mappedHeader != nullptr) {
        return FLT_OK; // the colour map is read once the file is known to hold it
    }
    const uint32_t depthMask = depthMaskFor(planes->count);
    output->standardMasks = (planes->redMask & depthMask) == 0xFF0000u &&
                            (planes->greenMask & depthMask) == 0xFF00u &&
                            (planes->blueMask & depthMask) == 0xFFu;
    if (output->standardMasks != 0) {
        return FLT_OK;
    }
    return initPixelColours(&output->colours, planes->count, planes->redMask, planes->greenMask,
                            planes->blueMask);
}

void releaseOutput(PlaneOutput* output) {
    fltRelease(output->hostRow);
    fltRelease(output->values);
    releasePixelColours(&output->colours);
    releaseDirectColourMap(&output->directMap);
}

int32_t runPlanes(PlaneSet* planes, PlaneOutput* output, FileHandle file,
                  const LoadRequest* request) {
    int32_t status = planes->count == 0 ? FLT_OK : checkPlanesInFile(planes, file);
    if (status == FLT_OK && planes->count > 0) {
        status = allocatePlanes(planes);
    }
    if (status == FLT_OK) {
        status = allocateOutput(output, planes);
    }
    if (status == FLT_OK && planes->mappedHeader != nullptr) {
        status = loadDirectColourMap(&output->directMap, planes->mappedHeader, file);
    }
    if (status == FLT_OK) {
        status = deliverPlaneRows(planes, output, file, request);
    }
    releaseOutput(output);
    releasePlanes(planes);
    return status;
}

} // namespace

int32_t readPlanesX11(const XwdHeaderX11* header, FileHandle file, const LoadRequest* request) {
    const uint32_t depth = header->pixmap_depth;
    if (depth == 0 || depth > 32) {
        return FLT_ERR_FORMAT;
    }
    PlaneSet planes;
    memset(&planes, 0, sizeof planes);
    planes.count = depth;
    planes.width = header->pixmap_width;
    planes.height = header->pixmap_height;
    planes.rowLength = header->bytes_per_line;
    planes.dataStart =
        uint64_t{header->header_size} + uint64_t{XWD_X11_COLOUR_SIZE} * header->ncolors;
    planes.mostSignificantFirst = 1;
    planes.order = bitmapOrderX11(header);
    planes.redMask = header->red_mask;
    planes.greenMask = header->green_mask;
    planes.blueMask = header->blue_mask;
    planes.mappedHeader = usesDirectColourMap(header) ? header : nullptr;
    if (planes.rowLength < bitmapDataLength(&planes.order, planes.width)) {
        return FLT_ERR_FORMAT;
    }
    planes.lsbFirstBits = static_cast<int>(planes.order.reverseBits);
    planes.order.reverseBits = 0;
    PlaneOutput output;
    memset(&output, 0, sizeof output);
    output.hostLength = paddedRowLength(planes.width, hostBitsPerPixelX11(header));
    return runPlanes(&planes, &output, file, request);
}

int32_t readPlanesX10(const XwdHeaderX10* header, FileHandle file, const LoadRequest* request) {
    PlaneSet planes;
    memset(&planes, 0, sizeof planes);
    planes.count = static_cast<uint32_t>(header->display_planes);
    planes.width = static_cast<uint32_t>(header->pixmap_width);
    planes.height = static_cast<uint32_t>(header->pixmap_height);
    planes.rowLength = paddedRowLength(planes.width, 1);
    planes.dataStart =
        uint64_t{header->header_size} +
        uint64_t{XWD_X10_COLOUR_SIZE} * static_cast<uint64_t>(header->window_ncolors);
    planes.mostSignificantFirst = 0;
    PlaneOutput output;
    memset(&output, 0, sizeof output);
    output.hostLength = paddedRowLength(planes.width, planes.count);
    if (output.hostLength < 4) {
        output.hostLength = 4; // a host row of 0 planes is still a buffer
    }
    return runPlanes(&planes, &output, file, request);
}
