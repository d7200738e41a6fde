// filter_library.h: the XWD filter plug-in, loaded at run time.
//
// The plug-in leaves the kernel services (host*) undefined; they resolve
// against libxwdkernel, which every program linking this library loads.
// When this library is itself inside a plug-in (an image loader that a
// toolkit opened with local symbols), the kernel is made global first so
// that the filter still finds its services.
#ifndef XWD_HOST_FILTER_LIBRARY_H
#define XWD_HOST_FILTER_LIBRARY_H

#include "host_api.h"

#include <stdexcept>
#include <string>

namespace xwdhost {

// A plug-in that is missing, cannot be loaded, or is not an XWD filter.
class FilterLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class FilterLibrary {
  public:
    // Loads the plug-in at `path` and checks its exports; throws
    // FilterLoadError with a message that says what is wrong.
    explicit FilterLibrary(const std::string& path);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;

    // libxwdfilter.so in the folder of the running program, or where an
    // installation put it when the program is an installed one.
    static std::string defaultPath();

    // `relative` taken from the folder of the shared object that holds
    // `address`: how a plug-in host finds the filter it was installed with,
    // wherever the installation was put.
    static std::string pathBesideModule(const void* address, const std::string& relative);

    int32_t info(FileInfoRequest* request) const { return info_(request); }
    int32_t load(LoadRequest* request) const { return load_(request); }
    int32_t save(SaveRequest* request) const { return save_(request); }
    const std::string& path() const { return path_; }

  private:
    void* resolve(const char* name) const;
    void releaseKernel();

    std::string path_;
    void* kernel_ = nullptr;
    void* handle_ = nullptr;
    FltInfoFunction info_ = nullptr;
    FltLoadFunction load_ = nullptr;
    FltSaveFunction save_ = nullptr;
};

// The filter a plug-in host (an image loader inside a toolkit) was
// installed with: `relative` from the folder of the shared object this
// library is built into, loaded on first use and kept. Throws
// FilterLoadError like the constructor, on every call until it loads.
const FilterLibrary& installedFilter(const char* relative);

} // namespace xwdhost

#endif // XWD_HOST_FILTER_LIBRARY_H
