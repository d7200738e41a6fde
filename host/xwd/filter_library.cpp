#include "xwd/filter_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace xwdhost {

namespace {

using EntryFunction = int32_t (*)(void*, uint32_t, void*);

constexpr uint32_t kProcessAttach = 1;

// The address of a function the plug-in exports, as the function type. The
// loader hands out object pointers; converting them to function pointers is
// what dlsym is for.
template <typename Function> Function asFunction(void* address) {
    return reinterpret_cast<Function>(
        address); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

// The kernel that holds the services, opened again with global symbols. A
// library loaded with local symbols (as image toolkits load their format
// plug-ins, and this library with them) lends its symbols to nothing loaded
// later, so the filter would miss hostOpen and the rest. Null when the
// kernel is part of the program itself, whose symbols are global already.
void* shareKernelServices() {
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(
                   &hostOpen), // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
               &where) == 0 ||
        where.dli_fname == nullptr) {
        return nullptr;
    }
    return dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
}

} // namespace

FilterLibrary::FilterLibrary(const std::string& path) : path_(path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw FilterLoadError("no XWD filter at " + path +
                              " (build the project, or name the plug-in with --filter PATH)");
    }
    kernel_ = shareKernelServices();
    // Bind every symbol now, so that a plug-in built against other kernel
    // services fails here with the missing name rather than in mid-load.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        const std::string message = path + " cannot be loaded as a plug-in: " +
                                    (reason != nullptr ? reason : "unknown reason");
        releaseKernel();
        throw FilterLoadError(message);
    }
    try {
        info_ = asFunction<FltInfoFunction>(resolve("fltInfo"));
        load_ = asFunction<FltLoadFunction>(resolve("fltLoad"));
        save_ = asFunction<FltSaveFunction>(resolve("fltSave"));
        const auto entry = asFunction<EntryFunction>(resolve("DllMain"));
        if (entry(handle_, kProcessAttach, nullptr) != 1) {
            throw FilterLoadError(path + ": the plug-in's start-up entry DllMain refused to start");
        }
    } catch (...) {
        dlclose(handle_);
        releaseKernel();
        throw;
    }
}

FilterLibrary::~FilterLibrary() {
    dlclose(handle_);
    releaseKernel();
}

void FilterLibrary::releaseKernel() {
    if (kernel_ != nullptr) {
        dlclose(kernel_);
        kernel_ = nullptr;
    }
}

void* FilterLibrary::resolve(const char* name) const {
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        throw FilterLoadError(path_ + " is not an XWD filter: it does not export " + name);
    }
    return address;
}

std::string FilterLibrary::defaultPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder =
        error ? std::filesystem::current_path(error) : program.parent_path();
    const std::filesystem::path beside = folder / "libxwdfilter.so";
#ifdef XWD_FILTER_FROM_PROGRAM
    // An installed program finds the plug-in where the installation put it.
    if (!std::filesystem::exists(beside, error)) {
        return (folder / XWD_FILTER_FROM_PROGRAM).lexically_normal().string();
    }
#endif
    return beside.string();
}

std::string FilterLibrary::pathBesideModule(const void* address, const std::string& relative) {
    Dl_info where{};
    if (dladdr(address, &where) == 0 || where.dli_fname == nullptr) {
        throw FilterLoadError("cannot tell which file this plug-in was loaded from");
    }
    const std::filesystem::path module(where.dli_fname);
    return (module.parent_path() / relative).lexically_normal().string();
}

const FilterLibrary& installedFilter(const char* relative) {
    // Any function of this library tells which shared object it is in.
    static const FilterLibrary filter(FilterLibrary::pathBesideModule(
        reinterpret_cast<const void*>(
            &installedFilter), // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        relative));
    return filter;
}

} // namespace xwdhost
