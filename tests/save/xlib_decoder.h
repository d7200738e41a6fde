// xlib_decoder.h: an X11 file's pixel values as libX11 reads them.
//
// Kept apart from the tests because the X11 headers define macros (None,
// Bool, Status) that clash with other headers.
#ifndef XWD_TESTS_XLIB_DECODER_H
#define XWD_TESTS_XLIB_DECODER_H

#include "xwd_builder.h"

#include <cstdint>
#include <vector>

namespace xwdtest {

// The pixel values of an X11 ZPixmap file, row by row, from libX11's
// XGetPixel over an image described by the file's header; false when the
// file's size does not match its header or libX11 refuses the header.
bool xlibPixelValues(const Bytes& file, std::vector<uint32_t>& values);

} // namespace xwdtest

#endif // XWD_TESTS_XLIB_DECODER_H
