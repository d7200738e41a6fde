#include "xwd/xwd_info.h"

#include "xwd/status_text.h"
#include "xwd/xwd_error.h"

#include <filesystem>

namespace xwdhost {

XwdInfo xwdInfo(const FilterLibrary& filter, const std::string& path) {
    // A directory opens for reading on some systems and then reads as an
    // empty file; it is named for what it is.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        throw XwdError("a directory, not a file", FLT_ERR_OPEN);
    }
    const KernelFile file(hostOpen(path.c_str(), HOST_MODE_READ, HOST_PERMISSION_READ));
    if (file.handle() < 0) {
        throw XwdError(statusMessage(FLT_ERR_OPEN), FLT_ERR_OPEN);
    }
    return xwdInfoOfFile(filter, file.handle());
}

XwdInfo xwdInfoOfFile(const FilterLibrary& filter, FileHandle file) {
    FileInfo info{};
    FileInfoRequest request{};
    request.file = file;
    request.info = &info;
    const int32_t status = filter.info(&request);
    if (status != FLT_OK) {
        throw XwdError(statusMessage(status), status);
    }
    XwdInfo result;
    result.generation = info.format == FMT_XWD_X10 ? XwdGeneration::X10 : XwdGeneration::X11;
    result.width = info.width;
    result.height = info.height;
    result.bitsPerPixel = info.bitsPerPixel;
    result.imageSize = info.imageSize;
    return result;
}

} // namespace xwdhost
