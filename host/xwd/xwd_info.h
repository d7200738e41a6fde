// xwd_info.h: what the filter says about a file before loading it.
#ifndef XWD_HOST_XWD_INFO_H
#define XWD_HOST_XWD_INFO_H

#include "xwd/filter_library.h"
#include "xwd/xwd_header.h"

#include <string>

namespace xwdhost {

struct XwdInfo {
    XwdGeneration generation = XwdGeneration::X11;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0; // of the rows the filter delivers
    uint32_t imageSize = 0;   // bytes of the decoded image
};

// Asks the filter's fltInfo; throws XwdError with the filter's reason.
XwdInfo xwdInfo(const FilterLibrary& filter, const std::string& path);

} // namespace xwdhost

#endif // XWD_HOST_XWD_INFO_H
