// direct_rows.h: files that store each image row as one run of bytes
// (X11 ZPixmap and XYBitmap, X10 format Z). The rows follow one another
// from the start of the pixel data and are read strictly forwards.
#ifndef XWD_FILTER_DIRECT_ROWS_H
#define XWD_FILTER_DIRECT_ROWS_H

#include "../boundary/host_api.h"
#include "../format/xwd_format.h"

// Both return FLT_OK after the last row, or the first failure:
// FLT_ERR_FORMAT (rows no rule reads), FLT_ERR_READ, FLT_ERR_MEMORY, or the
// row callback's result other than FLT_OK.
int32_t readRowsX11(const XwdHeaderX11* header, FileHandle file, const LoadRequest* request);
int32_t readRowsX10(const XwdHeaderX10* header, FileHandle file, const LoadRequest* request);

#endif // XWD_FILTER_DIRECT_ROWS_H
