/*
 * Puts each input into one reused file and returns its name, so a call replaces the previous
 * input's contents. The name is held in a static string, which keeps the returned pointer valid
 * after the call.
 */
#include "served_file.h"

#include <cstdio>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace xwdfuzz {

#if defined(__linux__)

namespace {

// One memory file for the whole run, rewritten for every input.
int memoryFile() {
    static const int descriptor = memfd_create("xwd-fuzz-input", MFD_CLOEXEC);
    return descriptor;
}

bool rewrite(int descriptor, const uint8_t* data, size_t size) {
    // Emptied first, so a shorter input keeps no tail of a longer one.
    if (ftruncate(descriptor, 0) != 0) {
        return false;
    }
    size_t written = 0;
    while (written < size) {
        // A short write resumes at `written`; no progress counts as failure.
        const ssize_t moved =
            pwrite(descriptor, data + written, size - written, static_cast<off_t>(written));
        if (moved <= 0) {
            return false;
        }
        written += static_cast<size_t>(moved);
    }
    return true;
}

} // namespace

const char* serveBytes(const uint8_t* data, size_t size) {
    static std::string name;
    const int descriptor = memoryFile();
    if (descriptor < 0 || !rewrite(descriptor, data, size)) {
        return nullptr;
    }
    name = "/proc/self/fd/" + std::to_string(descriptor);
    return name.c_str();
}

#else

const char* serveBytes(const uint8_t* data, size_t size) {
    static const std::string name = std::string(std::tmpnam(nullptr)) + ".xwd";
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        return nullptr;
    }
    const bool complete = std::fwrite(data, 1, size, file) == size;
    // fclose comes first, so the file is closed even after a short write.
    return std::fclose(file) == 0 && complete ? name.c_str() : nullptr;
}

#endif

} // namespace xwdfuzz
