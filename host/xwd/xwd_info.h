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

// fltInfo on a kernel file that is open already (which stays open).
XwdInfo xwdInfoOfFile(const FilterLibrary& filter, FileHandle file);

// A kernel file handle that closes itself; negative when opening failed.
class KernelFile {
  public:
    explicit KernelFile(FileHandle handle) : handle_(handle) {}
    ~KernelFile() {
        if (handle_ >= 0) {
            hostClose(handle_);
        }
    }
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;
    FileHandle handle() const { return handle_; }

  private:
    FileHandle handle_;
};

} // namespace xwdhost

#endif // XWD_HOST_XWD_INFO_H
