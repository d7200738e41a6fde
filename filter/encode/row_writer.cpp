#include "row_writer.h"

#include "file_write.h"

namespace {

// The bitmap row that goes to file row `fileRow`.
int32_t bitmapRowFor(const BitmapHandle* bitmap, int32_t fileRow) {
    return bitmap->rowOrder == ROW_ORDER_BOTTOM_UP ? bitmap->height - 1 - fileRow : fileRow;
}

int32_t fetchRow(SaveRequest* request, PaletteBlock* paletteBlock, ImageDescriptor* descriptor,
                 uint8_t* rowBuffer, int32_t bitmapRow) {
    const GetRowCallback getRow = request->getRow;
    return getRow(request->bitmap, descriptor, rowBuffer, bitmapRow, 1, request->flags,
                  request->firstWord, request->secondWord, paletteBlock);
}

} // namespace

int32_t writeRows(SaveRequest* request, int32_t rowBytes, FileHandle file,
                  PaletteBlock* paletteBlock, ImageDescriptor* descriptor, int64_t dataStart,
                  uint8_t* rowBuffer) {
    request->flags |= SAVE_FLAG_FILTER;
    hostSeek(file, dataStart, HOST_SEEK_FROM_START);
    const int32_t height = request->bitmap->height;
    for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
        const int32_t bitmapRow = bitmapRowFor(request->bitmap, fileRow);
        // Any result of 1 or more is a delivered row; stopping there would
        // leave a short file behind a successful save.
        const int32_t fetched = fetchRow(request, paletteBlock, descriptor, rowBuffer, bitmapRow);
        if (fetched < 1) {
            return fetched;
        }
        const int32_t status = writeExactly(file, rowBuffer, rowBytes);
        if (status != FLT_OK) {
            return status;
        }
    }
    return FLT_OK;
}
