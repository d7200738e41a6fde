// xwd_extent.h: how many bytes an XWD file's header says the file takes.
//
// A file is its header (header_size bytes, the X11 window name included),
// its colour map, and its pixel data: one stored row per image row, and
// for the bit-plane formats one such block per plane. A stream that cannot
// be measured is taken exactly this far and no further.
#ifndef XWD_HOST_XWD_EXTENT_H
#define XWD_HOST_XWD_EXTENT_H

#include "xwd/xwd_header.h"

#include <cstddef>
#include <cstdint>

namespace xwdhost {

// The longest fixed header of either generation (X11's).
constexpr size_t kLargestFixedHeader = 100;

struct XwdExtent {
    uint64_t headerSize = 0;
    uint64_t colourMap = 0;
    uint64_t pixelData = 0;
    uint64_t total = 0; // UINT64_MAX when the header announces more than that
    // Bytes past `total` that the filter reads when the file has them: an
    // X11 row read in whole bitmap units, from its xoffset, can reach past
    // bytes_per_line, and the last row's reach lies after the pixel data.
    uint64_t lastRowReach = 0;
};

XwdExtent xwdExtent(const XwdHeader& header);

} // namespace xwdhost

#endif // XWD_HOST_XWD_EXTENT_H
