// row_writer.h: pulling the prepared rows from the host and writing them.
#ifndef XWD_FILTER_ROW_WRITER_H
#define XWD_FILTER_ROW_WRITER_H

#include "../boundary/host_api.h"

// Sets SAVE_FLAG_FILTER in the request's flags, then, from byte `dataStart`
// on, writes one row of `rowBytes` bytes per bitmap row: bitmap row 0 first,
// or the last bitmap row first when the bitmap is ROW_ORDER_BOTTOM_UP. Each
// row is fetched into `rowBuffer` through the request's get-row callback; a
// result of 1 or more counts as delivered. Returns FLT_OK, FLT_ERR_WRITE, or
// the first get-row result below 1, which ends the rows at once.
int32_t writeRows(SaveRequest* request, int32_t rowBytes, FileHandle file,
                  PaletteBlock* paletteBlock, ImageDescriptor* descriptor, int64_t dataStart,
                  uint8_t* rowBuffer);

#endif // XWD_FILTER_ROW_WRITER_H
