// save_callbacks.h: the host's side of a save: prepare, get-row and
// release, around the conversion of one bitmap.
#ifndef XWD_HOST_SAVE_CALLBACKS_H
#define XWD_HOST_SAVE_CALLBACKS_H

#include "depth/colour_census.h"
#include "depth/depth_converter.h"
#include "host_api.h"

#include <exception>
#include <memory>
#include <vector>

namespace xwdhost {

// What prepare hands out: the filter reads it until release.
struct PreparedImage {
    ImageDescriptor descriptor{};
    PaletteBlock paletteBlock{};
    std::vector<uint8_t> row;
    std::unique_ptr<DepthConverter> converter;
    int32_t nextRow = 0;
};

// One save. The bitmap carries a pointer to its session in the host's own
// bytes of the record, so that each callback finds its image.
struct SaveSession {
    SaveSession(RowSource& image, CensusCache& colours);

    RowSource& source;
    CensusCache& census;
    BitmapHandle bitmap{};
    std::unique_ptr<PreparedImage> prepared;
    int32_t rowsServed = 0;
    std::exception_ptr error; // the first failure inside a callback
};

// The three callbacks, for SaveRequest. None lets an exception out.
int32_t prepareRows(BitmapHandle* bitmap, ImageDescriptor** descriptor, int32_t bitsPerPixel,
                    uint32_t* flags, uint8_t** rowBuffer, int32_t rowCount, uint32_t firstWord,
                    uint32_t secondWord, PaletteBlock** paletteBlock);
int32_t releaseRows(BitmapHandle* bitmap, ImageDescriptor** descriptor, uint32_t* flags,
                    uint8_t** rowBuffer, PaletteBlock** paletteBlock);
int32_t getRow(BitmapHandle* bitmap, ImageDescriptor* descriptor, uint8_t* rowBuffer,
               int32_t rowIndex, int32_t rowCount, uint32_t flags, uint32_t firstWord,
               uint32_t secondWord, PaletteBlock* paletteBlock);

} // namespace xwdhost

#endif // XWD_HOST_SAVE_CALLBACKS_H
