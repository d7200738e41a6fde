// header_writer.h: the fixed header at the start of a new file.
//
// Written files always hold packed pixel rows (X11 ZPixmap, X10 format 1),
// and X11 files an empty window name, so the header follows from the
// requested depth and the prepared image's width, height and row byte count
// alone.
#ifndef XWD_FILTER_HEADER_WRITER_H
#define XWD_FILTER_HEADER_WRITER_H

#include "../boundary/host_api.h"

// Each writes its header at byte 0 of `file`: X11 the 100-byte header and
// the window name's NUL (101 bytes), X10 its 40 bytes. Returns
// FLT_OK, FLT_ERR_DEPTH for a requested depth other than 1, 4, 8, 16, 24 or
// 32 (nothing written), FLT_ERR_MEMORY from the byte-order conversion, or
// FLT_ERR_WRITE.
int32_t writeHeaderX11(const SaveRequest* request, const ImageDescriptor* descriptor,
                       FileHandle file);
int32_t writeHeaderX10(const SaveRequest* request, const ImageDescriptor* descriptor,
                       FileHandle file);

// The bitmap_pad stored for an image `width` pixels wide.
uint32_t bitmapPadFor(int32_t width);

#endif // XWD_FILTER_HEADER_WRITER_H
