// xwd_extent.h: how many bytes an XWD file's header says the file takes,
// for readers of a stream that cannot be measured (standard input, a
// socket): it is taken exactly this far and no further. The format layer
// (xwd_layout.h) owns the reckoning; this applies it to a parsed header.
#ifndef XWD_HOST_XWD_EXTENT_H
#define XWD_HOST_XWD_EXTENT_H

#include "xwd/xwd_header.h"
#include "xwd_layout.h"

namespace xwdhost {

using XwdExtent = xwdlayout::Extent;

inline XwdExtent xwdExtent(const XwdHeader& header) {
    return header.generation == XwdGeneration::X11 ? xwdlayout::extentOf(header.x11)
                                                   : xwdlayout::extentOf(header.x10);
}

} // namespace xwdhost

#endif // XWD_HOST_XWD_EXTENT_H
