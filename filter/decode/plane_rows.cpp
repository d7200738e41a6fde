#include "plane_rows.h"

#include "bitmap_order.h"
#include "direct_colour_map.h"
#include "host_row.h"
#include "pixel_colours.h"
#include "plane_combine.h"
#include "row_delivery.h"

#include "../boundary/allocator.h"
#include "../format/xwd_layout.h"

#include <string.h>

namespace {

// Where the planes lie and the storage to read one image row of each.
typedef struct PlaneSet {
    uint32_t count; // planes
    uint32_t width;
    uint32_t height;
    uint64_t rowLength;  // bytes of one plane row in the file
    uint64_t readLength; // bytes read for a plane row: more when its last unit reaches on
    uint64_t dataStart;
    int mostSignificantFirst; // X11 order; X10 stores the least significant plane first
    BitmapOrder order;        // X11 planes' unit order; bits are left as stored
    uint64_t orderedLength;   // bytes of a plane row brought into unit order
    uint32_t xoffset;         // bits before the first pixel of each plane row
    int lsbFirstBits;         // the first pixel of a plane byte is its bit 0
    uint32_t packedBits;      // bits of each combined value: the host's, or 8 for colours
    int fromMasks;            // values become colours (by the masks, or the colour map)
    uint32_t redMask;         // channel masks, for colours
    uint32_t greenMask;
    uint32_t blueMask;
    const XwdHeaderX11* mappedHeader; // a DirectColor file whose pixels go through its map
    uint8_t* storage; // count * readLength bytes, plane by plane in file order, then a
                      // row of zeros for the planes a value has above the depth
    const uint8_t** bySignificance; // bySignificance[k] supplies bit k
} PlaneSet;

// Planes the combiner is given: the value bits of the host rows, of which
// those above the image depth come from the row of zeros.
uint32_t combinedPlanes(const PlaneSet* planes) {
    return planes->count > planes->packedBits ? planes->count : planes->packedBits;
}

int32_t checkPlanesInFile(const PlaneSet* planes, FileHandle file) {
    const uint64_t lastPlaneStart = filePosition(
        planes->dataStart, uint64_t{planes->count - 1} * planes->height, planes->rowLength);
    if (lastPlaneStart == UINT64_MAX || lastPlaneStart > UINT64_MAX - planes->rowLength) {
        return FLT_ERR_READ;
    }
    return checkFileReaches(file, lastPlaneStart + planes->rowLength);
}

int32_t allocatePlanes(PlaneSet* planes) {
    const uint32_t combined = combinedPlanes(planes);
    const uint64_t storageLength =
        saturatingProduct(uint64_t{planes->count} + 1, planes->readLength);
    planes->storage = static_cast<uint8_t*>(fltAllocate(storageLength));
    planes->bySignificance =
        static_cast<const uint8_t**>(fltAllocate(uint64_t{combined} * sizeof(uint8_t*)));
    if (planes->storage == nullptr || planes->bySignificance == nullptr) {
        return FLT_ERR_MEMORY;
    }
    uint8_t* zeros = planes->storage + uint64_t{planes->count} * planes->readLength;
    memset(zeros, 0, static_cast<size_t>(planes->readLength));
    for (uint32_t i = 0; i < planes->count; ++i) {
        const uint32_t bit = planes->mostSignificantFirst != 0 ? planes->count - 1 - i : i;
        planes->bySignificance[bit] =
            planes->storage + static_cast<uint64_t>(i) * planes->readLength;
    }
    for (uint32_t bit = planes->count; bit < combined; ++bit) {
        planes->bySignificance[bit] = zeros;
    }
    return FLT_OK;
}

void releasePlanes(PlaneSet* planes) {
    fltRelease(planes->storage);
    fltRelease(static_cast<void*>(planes->bySignificance));
    planes->storage = nullptr;
    planes->bySignificance = nullptr;
}

// Reads one plane row (and, where its last unit reaches on, the bytes
// after it: the next row, or past the end of the file zeros) into `target`.
int32_t readPlaneRow(const PlaneSet* planes, FileHandle file, uint64_t position, uint8_t* target) {
    if (planes->readLength > INT32_MAX) {
        return FLT_ERR_READ; // more than one read can move
    }
    const int32_t length = static_cast<int32_t>(planes->rowLength);
    const int32_t wanted = static_cast<int32_t>(planes->readLength);
    hostSeek(file, static_cast<int64_t>(position), HOST_SEEK_FROM_START);
    const int32_t moved = hostRead(file, target, wanted);
    if (moved < length) {
        return FLT_ERR_READ;
    }
    if (moved < wanted) {
        memset(target + moved, 0, static_cast<size_t>(wanted - moved));
    }
    return FLT_OK;
}

// Reads image row `row` of every plane into storage, its units in pixel
// order and its first pixel at its start. The bits of each byte stay in
// the file's order, which the combiner reads as it is (planes with an
// xoffset are brought into host bit order to be shifted); padding past the
// width is cleared from the combined row.
int32_t readPlaneRows(const PlaneSet* planes, FileHandle file, uint32_t row) {
    for (uint32_t i = 0; i < planes->count; ++i) {
        uint8_t* target = planes->storage + uint64_t{i} * planes->readLength;
        const uint64_t position =
            filePosition(planes->dataStart, uint64_t{i} * planes->height + row, planes->rowLength);
        const int32_t status = readPlaneRow(planes, file, position, target);
        if (status != FLT_OK) {
            return status;
        }
        if (planes->order.unitBytes != 0 || planes->order.reverseBits != 0) {
            normalizeBitmapRow(&planes->order, target, planes->orderedLength);
        }
        if (planes->xoffset != 0) {
            shiftBitsToStart(target, planes->orderedLength, planes->xoffset);
        }
    }
    return FLT_OK;
}

// The host row of one image row: packed indexes, or colours.
typedef struct PlaneOutput {
    uint8_t* hostRow;
    uint64_t hostLength;
    uint8_t* valueBytes; // a value byte a pixel, for colours of up to 8 planes
    uint64_t valueBytesLength;
    uint32_t* values;  // for colours
    int standardMasks; // values are already blue, green, red bytes
    PixelColours colours;
    DirectColourMap directMap; // when the planes' file is mapped DirectColor
} PlaneOutput;

// Colours of up to 8 planes: value bytes, widened to values.
int32_t combineNarrowValues(const PlaneSet* planes, PlaneOutput* output) {
    const int32_t status =
        combinePlanesInBitOrder(8, output->valueBytes, output->valueBytesLength,
                                planes->bySignificance, planes->readLength, planes->lsbFirstBits);
    for (uint32_t x = 0; x < planes->width; ++x) {
        output->values[x] = output->valueBytes[x];
    }
    return status;
}

// Values of 0x00RRGGBB into a host row of blue, green, red, 0 bytes: the
// words as they are on a little-endian machine, byte by byte on another.
void storeValuesAsHostPixels(const uint32_t* values, uint32_t width, uint8_t* hostRow) {
    if (!xwdlayout::kHostBigEndian) {
        memcpy(hostRow, values, uint64_t{width} * 4);
        return;
    }
    for (uint32_t x = 0; x < width; ++x, hostRow += 4) {
        hostRow[0] = static_cast<uint8_t>(values[x]);
        hostRow[1] = static_cast<uint8_t>(values[x] >> 8);
        hostRow[2] = static_cast<uint8_t>(values[x] >> 16);
        hostRow[3] = static_cast<uint8_t>(values[x] >> 24);
    }
}

int32_t composeRow(const PlaneSet* planes, PlaneOutput* output) {
    if (planes->count == 0) {
        return FLT_OK; // no plane, every pixel 0: the cleared row stands
    }
    if (planes->fromMasks == 0) {
        const uint32_t bits = planes->packedBits;
        const int32_t status = combinePlanesInBitOrder(bits, output->hostRow, output->hostLength,
                                                       planes->bySignificance, planes->readLength,
                                                       planes->lsbFirstBits);
        // Pixels past the width were made of padding bits.
        clearBitsFrom(output->hostRow, uint64_t{planes->width} * bits, output->hostLength);
        return status;
    }
    if (planes->count <= 8) {
        const int32_t status = combineNarrowValues(planes, output);
        if (status != FLT_OK) {
            return status;
        }
    } else {
        combinePlanesToValues(planes->count, planes->bySignificance, planes->width,
                              planes->lsbFirstBits, output->values);
    }
    if (planes->mappedHeader != nullptr) {
        coloursThroughMap(&output->directMap, output->values, planes->width, output->hostRow);
    } else if (output->standardMasks != 0) {
        storeValuesAsHostPixels(output->values, planes->width, output->hostRow);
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
    if (planes->fromMasks == 0) {
        return FLT_OK;
    }
    output->values = static_cast<uint32_t*>(fltAllocate(uint64_t{planes->width} * 4));
    if (output->values == nullptr) {
        return FLT_ERR_MEMORY;
    }
    if (planes->count <= 8) {
        output->valueBytesLength = paddedRowLength(planes->width, 8);
        output->valueBytes = static_cast<uint8_t*>(fltAllocate(output->valueBytesLength));
        if (output->valueBytes == nullptr) {
            return FLT_ERR_MEMORY;
        }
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
    fltRelease(output->valueBytes);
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

// Plane rows of `header`'s bitmap order and xoffset: how much of each is
// read and brought into order. FLT_ERR_FORMAT for rows that cannot hold
// their pixels.
int32_t planPlaneOrderX11(PlaneSet* planes, const XwdHeaderX11* header) {
    BitmapRows rows;
    const int32_t status = planBitmapRowsX11(header, planes->width, &rows);
    if (status != FLT_OK) {
        return status;
    }
    planes->order = rows.order;
    planes->xoffset = rows.xoffset;
    planes->orderedLength = rows.orderedLength;
    planes->readLength = rows.readLength;
    // Shifting by the xoffset needs the bits in host order; otherwise the
    // combiner reads LSBFirst bytes as they are.
    planes->lsbFirstBits = planes->xoffset == 0 ? static_cast<int>(planes->order.reverseBits) : 0;
    if (planes->xoffset == 0) {
        planes->order.reverseBits = 0;
    }
    return FLT_OK;
}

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
    const uint32_t hostBits = hostBitsPerPixelX11(header);
    planes.fromMasks = hostBits == 32 ? 1 : 0;
    planes.packedBits = planes.fromMasks != 0 ? 8 : hostBits;
    planes.redMask = header->red_mask;
    planes.greenMask = header->green_mask;
    planes.blueMask = header->blue_mask;
    planes.mappedHeader = usesDirectColourMap(header) ? header : nullptr;
    const int32_t status = planPlaneOrderX11(&planes, header);
    if (status != FLT_OK) {
        return status;
    }
    PlaneOutput output;
    memset(&output, 0, sizeof output);
    output.hostLength = paddedRowLength(planes.width, hostBits);
    return runPlanes(&planes, &output, file, request);
}

int32_t readPlanesX10(const XwdHeaderX10* header, FileHandle file, const LoadRequest* request) {
    PlaneSet planes;
    memset(&planes, 0, sizeof planes);
    planes.count = static_cast<uint32_t>(header->display_planes);
    planes.width = static_cast<uint32_t>(header->pixmap_width);
    planes.height = static_cast<uint32_t>(header->pixmap_height);
    planes.rowLength = xwdlayout::storedRowX10(planes.width, 1);
    planes.readLength = planes.rowLength;
    planes.packedBits = planes.count; // host rows of the plane count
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
