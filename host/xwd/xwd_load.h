// xwd_load.h: decoding an XWD file through the filter, row by row.
#ifndef XWD_HOST_XWD_LOAD_H
#define XWD_HOST_XWD_LOAD_H

#include "image/image.h"
#include "xwd/filter_library.h"

#include <cstdint>
#include <string>

namespace xwdhost {

// Loads `path` with the filter and hands its rows to `sink` as they are
// decoded: the sink sees the filter's bits per pixel (1 to 8 with the
// file's palette, or 32) and each row only during its call. Throws
// XwdError with the filter's reason, or whatever the sink threw.
void loadXwd(const FilterLibrary& filter, const std::string& path, RowSink& sink);

// loadXwd of a file known to hold `fileBytes` bytes: bytes the kernel
// reads from memory under `name`, which no file system can measure.
void loadXwdOfSize(const FilterLibrary& filter, const std::string& name, uint64_t fileBytes,
                   RowSink& sink);

} // namespace xwdhost

#endif // XWD_HOST_XWD_LOAD_H
