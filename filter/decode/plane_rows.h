// plane_rows.h: files that store the image as bit planes (X11 XYPixmap, X10
// format XY): every row of the first plane, then of the next, and so on.
// For each image row the row of every plane is read and the planes'
// bits are interleaved into packed pixels.
//
// X11 planes are stored most significant first and are bitmap data in the
// file's unit and bit order; X10 planes are stored least significant first
// and are taken as they are.
#ifndef XWD_FILTER_PLANE_ROWS_H
#define XWD_FILTER_PLANE_ROWS_H

#include "../boundary/host_api.h"
#include "../format/xwd_format.h"

// Both return FLT_OK after the last row, or the first failure:
// FLT_ERR_FORMAT, FLT_ERR_MEMORY, FLT_ERR_READ, FLT_ERR_ARGUMENT, or the row
// callback's result other than FLT_OK.
int32_t readPlanesX11(const XwdHeaderX11* header, FileHandle file, const LoadRequest* request);
int32_t readPlanesX10(const XwdHeaderX10* header, FileHandle file, const LoadRequest* request);

#endif // XWD_FILTER_PLANE_ROWS_H
