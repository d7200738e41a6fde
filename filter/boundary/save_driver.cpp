// fltSave: writes a host bitmap as an XWD file.
//
// The filter converts no pixels itself: the host's prepare callback hands
// out the bitmap at the file's depth, the encoders write header, colour map
// and rows, and the release callback takes everything back. Prepare, open,
// header, colour map, rows, close, release: strictly in this order. A file
// that fails part way stays as far as it was written.
#include "host_api.h"

#include "../encode/colour_map_writer.h"
#include "../encode/header_writer.h"
#include "../encode/row_writer.h"
#include "../encode/save_layout.h"

#include <stddef.h>

namespace {

// X10 files hold at most 8 planes and X11 files keep deep images at 32 bits.
constexpr int32_t kMostIndexedBits = 8;
constexpr int32_t kX11DirectBits = 32;

// What prepare hands out; it stays the host's until release.
struct PreparedImage {
    ImageDescriptor* descriptor = nullptr;
    uint8_t* rowBuffer = nullptr;
    PaletteBlock* paletteBlock = nullptr;
};

typedef int32_t (*HeaderWriter)(const SaveRequest*, const ImageDescriptor*, FileHandle);
typedef int32_t (*ColourMapWriter)(const SaveRequest*, FileHandle, const PaletteBlock*);

// The parts that differ between the two generations.
struct Generation {
    HeaderWriter writeHeader;
    ColourMapWriter writeColourMap;
    int64_t dataStart;
};

int32_t writeOpenFile(SaveRequest* request, int32_t rowBytes, PaletteBlock* paletteBlock,
                      ImageDescriptor* descriptor, uint8_t* rowBuffer, FileHandle file,
                      const Generation* generation) {
    hostSeek(file, 0, HOST_SEEK_FROM_START);
    int32_t status = generation->writeHeader(request, descriptor, file);
    if (status >= 1) {
        status = generation->writeColourMap(request, file, paletteBlock);
    }
    if (status >= 1) {
        status = writeRows(request, rowBytes, file, paletteBlock, descriptor, generation->dataStart,
                           rowBuffer);
    }
    return status;
}

int32_t saveFile(SaveRequest* request, int32_t rowBytes, PaletteBlock* paletteBlock,
                 ImageDescriptor* descriptor, uint8_t* rowBuffer, const Generation* generation) {
    const FileHandle file = hostOpen(request->fileName, HOST_MODE_CREATE, HOST_PERMISSION_WRITE);
    if (file < 0) {
        return FLT_ERR_CREATE;
    }
    const int32_t status =
        writeOpenFile(request, rowBytes, paletteBlock, descriptor, rowBuffer, file, generation);
    hostClose(file);
    return status < 1 ? status : FLT_OK;
}

int32_t saveX11(SaveRequest* request, int32_t rowBytes, PaletteBlock* paletteBlock,
                ImageDescriptor* descriptor, uint8_t* rowBuffer) {
    const Generation generation = {writeHeaderX11, writeColourMapX11,
                                   pixelDataStartX11(request->requestedBitsPerPixel)};
    return saveFile(request, rowBytes, paletteBlock, descriptor, rowBuffer, &generation);
}

int32_t saveX10(SaveRequest* request, int32_t rowBytes, PaletteBlock* paletteBlock,
                ImageDescriptor* descriptor, uint8_t* rowBuffer) {
    const Generation generation = {writeHeaderX10, writeColourMapX10,
                                   pixelDataStartX10(request->requestedBitsPerPixel)};
    return saveFile(request, rowBytes, paletteBlock, descriptor, rowBuffer, &generation);
}

// The depth the host prepares for `format`; false for a format this filter
// does not write.
bool preparedDepthFor(int32_t format, int32_t requestedBits, int32_t* depth) {
    if (format != FMT_XWD_X10 && format != FMT_XWD_X11) {
        return false;
    }
    const int32_t deepBits = format == FMT_XWD_X10 ? kMostIndexedBits : kX11DirectBits;
    *depth = requestedBits <= kMostIndexedBits ? requestedBits : deepBits;
    return true;
}

// The record is byte-packed, so its flags word may be unaligned; the host
// still gets the word itself, at the address the record's layout gives it.
uint32_t* flagsAddress(SaveRequest* request) {
    unsigned char* record = reinterpret_cast<unsigned char*>(request);
    return reinterpret_cast<uint32_t*>(record + offsetof(SaveRequest, flags));
}

int32_t savePrepared(SaveRequest* request, const PreparedImage* prepared) {
    if (prepared->descriptor == nullptr || prepared->rowBuffer == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    const int32_t rowBytes = prepared->descriptor->rowByteCount;
    if (request->format == FMT_XWD_X10) {
        return saveX10(request, rowBytes, prepared->paletteBlock, prepared->descriptor,
                       prepared->rowBuffer);
    }
    return saveX11(request, rowBytes, prepared->paletteBlock, prepared->descriptor,
                   prepared->rowBuffer);
}

bool hasCallbacks(const SaveRequest* request) {
    return request->prepare != nullptr && request->release != nullptr && request->getRow != nullptr;
}

// Prepare, save, and release whatever prepare was asked for, on every path.
int32_t prepareAndSave(SaveRequest* request, int32_t depth) {
    PreparedImage prepared;
    uint32_t* flags = flagsAddress(request);
    const PrepareCallback prepare = request->prepare;
    int32_t status =
        prepare(request->bitmap, &prepared.descriptor, depth, flags, &prepared.rowBuffer, 1,
                request->firstWord, request->secondWord, &prepared.paletteBlock);
    if (status >= 1) {
        status = savePrepared(request, &prepared);
    }
    const ReleaseCallback release = request->release;
    (void)release(request->bitmap, &prepared.descriptor, flags, &prepared.rowBuffer,
                  &prepared.paletteBlock);
    return status;
}

} // namespace

extern "C" FLT_EXPORT int32_t fltSave(SaveRequest* request) {
    if (request == nullptr || request->bitmap == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    if (!isSaveDepth(request->bitmap->bitsPerPixel)) {
        return FLT_ERR_DEPTH;
    }
    request->flags |= SAVE_FLAG_FILTER;
    int32_t depth = 0;
    if (!preparedDepthFor(request->format, request->requestedBitsPerPixel, &depth)) {
        // Not a format this filter writes. Nothing is written, and the host
        // must not believe a file was.
        return FLT_ERR_FORMAT;
    }
    if (!hasCallbacks(request)) {
        return FLT_ERR_ARGUMENT;
    }
    const int32_t status = prepareAndSave(request, depth);
    return status < 1 ? status : FLT_OK;
}
