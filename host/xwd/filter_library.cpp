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

} // namespace

FilterLibrary::FilterLibrary(const std::string& path) : path_(path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw FilterLoadError("no XWD filter at " + path +
                              " (build the project, or name the plug-in with --filter PATH)");
    }
    // Bind every symbol now, so that a plug-in built against other kernel
    // services fails here with the missing name rather than in mid-load.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw FilterLoadError(path + " cannot be loaded as a plug-in: " +
                              (reason != nullptr ? reason : "unknown reason"));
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
        throw;
    }
}

FilterLibrary::~FilterLibrary() {
    dlclose(handle_);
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
    return (folder / "libxwdfilter.so").string();
}

} // namespace xwdhost
