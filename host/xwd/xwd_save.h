// xwd_save.h: writing a host bitmap as an XWD file through the filter.
#ifndef XWD_HOST_XWD_SAVE_H
#define XWD_HOST_XWD_SAVE_H

#include "depth/colour_census.h"
#include "image/image.h"
#include "xwd/filter_library.h"
#include "xwd/xwd_header.h"

#include <string>

namespace xwdhost {

struct SaveOptions {
    XwdGeneration generation = XwdGeneration::X11;
    // 1, 4, 8, 16, 24 or 32; 0 chooses the smallest of 1, 8 and 24 that
    // holds the image exactly (X10 files stop at 8).
    int bitsPerPixel = 0;
};

// The depth `options` stands for, once 0 has been resolved for `source`.
int chooseSaveDepth(RowSource& source, CensusCache& census, const SaveOptions& options);

// Writes `source` (of 1, 4, 8, 16, 24 or 32 bits) to `path`. The filter
// asks for rows at the file's depth; they are converted one at a time as it
// asks. Throws XwdError with the filter's reason, or what the conversion
// threw.
void saveXwd(const FilterLibrary& filter, RowSource& source, CensusCache& census,
             const std::string& path, const SaveOptions& options);

} // namespace xwdhost

#endif // XWD_HOST_XWD_SAVE_H
