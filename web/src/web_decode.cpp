// Decoding: an XWD file in memory to RGBA pixels, through fltInfo and
// fltLoad. Each row is converted into one row buffer here and handed to
// JavaScript, which copies it into the caller's array: the image is never
// held twice. Built without exceptions: nothing here throws, and the row
// loop stays free of the unwinding machinery.
#include "web_result.h"

#include "host_api.h"
#include "memory_files.h"
#include "xwd_kernel.h"

#include <emscripten/emscripten.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr const char* kInputName = "decode-input.xwd";
// What one image may take: a JavaScript typed array holds a little less
// than 2 GiB on some engines.
constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 30;

// The JavaScript side (api.js) sets both functions on the module before
// each decode. The first makes the array for `width` x `height` RGBA pixels
// and returns 1, or 0 when it cannot; the second copies one converted row
// into it.
EM_JS(int, beginImage, (uint32_t width, uint32_t height),
      { return Module["xwdBeginImage"](width, height); });
EM_JS(void, deliverRow, (uint32_t rowIndex, const uint8_t* pixels, uint32_t byteCount),
      { Module["xwdDeliverRow"](rowIndex, pixels, byteCount); });

// One output pixel as its bytes lie in the caller's array: red, green,
// blue, alpha.
struct Rgba {
    uint8_t bytes[4];
};

constexpr uint8_t kOpaque = 0xFF;
constexpr Rgba kOpaqueBlack = {{0, 0, 0, kOpaque}};

struct DecodeContext {
    BitmapHandle bitmap{};
    uint8_t* row = nullptr; // one converted row, RGBA
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t bitsPerPixel = 0;
    uint32_t rowsSeen = 0;
    Rgba colours[256] = {};
    uint32_t colourCount = 0;
    char failure[WEB_MESSAGE_BYTES] = {}; // a problem found here rather than by the filter
    int32_t failureStatus = FLT_ERR_FORMAT;
};

Rgba opaque(uint8_t red, uint8_t green, uint8_t blue) {
    return {{red, green, blue, kOpaque}};
}

// The palette the filter installed, or a grey ramp for indexed rows that
// came without one, as the native host shows them. An index past the
// palette's end reads as black.
void readPalette(DecodeContext& context) {
    uint8_t entries[size_t{KERNEL_MAX_PALETTE_ENTRIES} * 4];
    int32_t count = 0;
    if (context.bitmap.palette != 0 &&
        kernelPaletteEntries(context.bitmap.palette, entries, &count) == 1) {
        context.colourCount = static_cast<uint32_t>(count);
        for (uint32_t i = 0; i < context.colourCount; ++i) {
            const uint8_t* entry = entries + size_t{4} * i;
            context.colours[i] = opaque(entry[2], entry[1], entry[0]);
        }
        return;
    }
    context.colourCount = 1u << context.bitsPerPixel;
    for (uint32_t i = 0; i < context.colourCount; ++i) {
        const auto grey = static_cast<uint8_t>(
            context.colourCount == 1 ? 0 : i * 255 / (context.colourCount - 1));
        context.colours[i] = opaque(grey, grey, grey);
    }
}

// 32-bit host rows are blue, green, red and a fourth byte per pixel.
void trueColourRow(const uint8_t* row, uint32_t width, uint8_t* target) {
    for (uint32_t x = 0; x < width; ++x, row += 4, target += 4) {
        const Rgba rgba = opaque(row[2], row[1], row[0]);
        memcpy(target, rgba.bytes, 4);
    }
}

// Indexed host rows are packed values, the leftmost pixel in the most
// significant bits.
void indexedRow(const DecodeContext& context, const uint8_t* row, uint8_t* target) {
    const uint32_t bits = static_cast<uint32_t>(context.bitsPerPixel);
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t x = 0; x < context.width; ++x) {
        const uint64_t bit = uint64_t{x} * bits;
        const uint32_t pair =
            (uint32_t{row[bit / 8]} << 8) | (bit % 8 + bits > 8 ? row[bit / 8 + 1] : 0);
        const uint32_t value = (pair >> (16 - bit % 8 - bits)) & mask;
        const Rgba& rgba = value < context.colourCount ? context.colours[value] : kOpaqueBlack;
        memcpy(target + size_t{4} * x, rgba.bytes, 4);
    }
}

// At the first row, when the filter has checked the header and found the
// row in the file: the pixels are allocated and the palette is read.
bool startImage(DecodeContext& context) {
    context.row = static_cast<uint8_t*>(malloc(size_t{context.width} * 4));
    if (context.row == nullptr || beginImage(context.width, context.height) != 1) {
        snprintf(context.failure, sizeof context.failure, "out of memory for %u x %u pixels",
                 context.width, context.height);
        context.failureStatus = FLT_ERR_MEMORY;
        return false;
    }
    if (context.bitsPerPixel <= 8) {
        readPalette(context);
    }
    return true;
}

int32_t onRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t flags,
              int32_t rowIndex, int32_t rowCount, uint32_t callbackWord) {
    (void)bitmap;
    (void)flags;
    (void)rowCount;
    (void)callbackWord;
    auto& context = *static_cast<DecodeContext*>(userData);
    if (rowIndex < 0 || static_cast<uint32_t>(rowIndex) != context.rowsSeen ||
        context.rowsSeen >= context.height) {
        snprintf(context.failure, sizeof context.failure, "the filter delivered row %d out of turn",
                 static_cast<int>(rowIndex));
        return 0;
    }
    if (context.rowsSeen == 0 && !startImage(context)) {
        return FLT_ERR_MEMORY;
    }
    if (context.bitsPerPixel == 32) {
        trueColourRow(row, context.width, context.row);
    } else {
        indexedRow(context, row, context.row);
    }
    deliverRow(context.rowsSeen, context.row, context.width * 4);
    ++context.rowsSeen;
    return FLT_OK;
}

// fltInfo on the input, opened through the kernel as the load opens it.
int32_t describe(FileInfo* info) {
    const FileHandle file = hostOpen(kInputName, HOST_MODE_READ, HOST_PERMISSION_READ);
    if (file < 0) {
        return FLT_ERR_OPEN;
    }
    FileInfoRequest request{};
    request.file = file;
    request.info = info;
    const int32_t status = fltInfo(&request);
    hostClose(file);
    return status;
}

// Checks what fltInfo said; false with the reason in `result` when there
// is nothing to show.
bool prepare(const FileInfo& info, uint32_t size, DecodeContext& context, WebResult* result) {
    const int32_t bits = info.bitsPerPixel;
    if (bits == 0) {
        webFail(result, FLT_ERR_FORMAT, "the file has no bit planes, so no pixels to show");
        return false;
    }
    if (!(bits >= 1 && bits <= 8) && bits != 32) {
        webFail(result, FLT_ERR_DEPTH, "unsupported bits per pixel (%d)", static_cast<int>(bits));
        return false;
    }
    if (info.width <= 0 || info.height <= 0) {
        webFailWithStatus(result, FLT_ERR_FORMAT, "");
        return false;
    }
    // Every stored pixel takes at least one bit of the file, so a header
    // that claims more pixels than that describes rows the file lacks.
    if (uint64_t(info.width) * uint64_t(info.height) > uint64_t{size} * 8) {
        webFailWithStatus(result, FLT_ERR_READ, "");
        return false;
    }
    const uint64_t pixelBytes = uint64_t(info.width) * uint64_t(info.height) * 4;
    if (pixelBytes > kMaxPixelBytes) {
        webFail(result, FLT_ERR_MEMORY, "%d x %d pixels are too many for one array",
                static_cast<int>(info.width), static_cast<int>(info.height));
        return false;
    }
    context.width = static_cast<uint32_t>(info.width);
    context.height = static_cast<uint32_t>(info.height);
    context.bitsPerPixel = bits;
    return true;
}

int32_t load(DecodeContext& context) {
    LoadRequest request{};
    request.fileName = kInputName;
    request.bitmap = &context.bitmap;
    request.rowCallback = onRow;
    request.userData = &context;
    const int32_t status = fltLoad(&request);
    // The palette the filter installed is the host's, whatever the outcome.
    kernelReleasePalette(context.bitmap.palette);
    return status;
}

void decodeInto(uint32_t size, DecodeContext& context, WebResult* result) {
    FileInfo info{};
    const int32_t described = describe(&info);
    if (described != FLT_OK) {
        webFailWithStatus(result, described, "");
        return;
    }
    if (!prepare(info, size, context, result)) {
        return;
    }
    const int32_t status = load(context);
    if (context.failure[0] != '\0') {
        webFail(result, context.failureStatus, "%s", context.failure);
    } else if (status != FLT_OK) {
        webFailWithStatus(result, status, "");
    } else if (context.rowsSeen != context.height) {
        webFail(result, FLT_ERR_READ, "the filter delivered %u of %u rows", context.rowsSeen,
                context.height);
    }
}

} // namespace

extern "C" {

// Decodes the file of `size` bytes that Module.xwdReadSource reads
// (memory_files.h): the RGBA rows (4 bytes a pixel, every pixel opaque) go
// to JavaScript top row first, and `result` gets the width and height.
// Returns the status also recorded in `result`.
EMSCRIPTEN_KEEPALIVE int32_t xwdWebDecode(uint32_t size, WebResult* result) {
    if (memoryFileAddSource(kInputName, size) != 0) {
        webFailWithStatus(result, FLT_ERR_MEMORY, "");
        return result->status;
    }
    DecodeContext context;
    decodeInto(size, context, result);
    memoryFileRemove(kInputName);
    free(context.row);
    if (result->status == FLT_OK) {
        result->width = context.width;
        result->height = context.height;
    }
    return result->status;
}

} // extern "C"
