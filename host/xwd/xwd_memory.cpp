/*
 * Loading lends the caller's buffer to the kernel under a generated name and hands that name to
 * the ordinary load. Saving goes the other way: the ordinary save writes to an anonymous memory
 * file through its /proc/self/fd path, and the bytes are read back afterwards. Describing needs no
 * name, since it works on a kernel handle opened straight on the bytes. The palette reader runs a
 * normal load that its sink cuts short with an exception.
 */
#include "xwd/xwd_memory.h"

#include "xwd/status_text.h"
#include "xwd/xwd_error.h"
#include "xwd/xwd_load.h"
#include "xwd_kernel.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xwdhost {

namespace {

// Thrown by PaletteCatcher once it has what it came for.
struct PaletteSeen {};

class PaletteCatcher : public RowSink {
  public:
    void begin(const ImageFormat& format) override {
        palette = format.palette;
        // The row callback in xwd_load.cpp catches this, stops the filter with status 0 and
        // rethrows it once the load has returned, so it never unwinds through the filter.
        throw PaletteSeen{};
    }
    void writeRow(const uint8_t* row) override { (void)row; }
    void finish() override {}

    Palette palette;
};

// Bytes the kernel opens by a name of their own, for as long as the object
// lives: no copy, and no /proc, which a sandbox may not have.
class AttachedBytes {
  public:
    AttachedBytes(const uint8_t* data, size_t size) : name_(uniqueName()) {
        if (kernelAttachMemory(name_.c_str(), data, size) != 1) {
            throw XwdError(statusMessage(FLT_ERR_MEMORY), FLT_ERR_MEMORY);
        }
    }
    ~AttachedBytes() { kernelDetachStream(name_.c_str()); }
    AttachedBytes(const AttachedBytes&) = delete;
    AttachedBytes& operator=(const AttachedBytes&) = delete;
    const std::string& name() const { return name_; }

  private:
    static std::string uniqueName() {
        // Atomic, so that loads running at once on several threads get different names; the first
        // is "#1".
        static std::atomic<uint64_t> made{0};
        return "xwd bytes in memory #" + std::to_string(++made);
    }

    std::string name_;
};

} // namespace

MemoryFile::MemoryFile() : descriptor_(memfd_create("xwd-image", MFD_CLOEXEC)) {
    if (descriptor_ < 0) {
        throw XwdError(std::string("no memory file for the image: ") + std::strerror(errno));
    }
    name_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

MemoryFile::~MemoryFile() {
    close(descriptor_);
}

void MemoryFile::append(const uint8_t* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        // A call may move fewer bytes than asked. With size_ at 100 and 50 bytes to add, a first
        // call that moves 30 is followed by one for 20 bytes at offset 130.
        const ssize_t moved = pwrite(descriptor_, data + written, size - written,
                                     static_cast<off_t>(size_ + written));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            throw XwdError(std::string("the image does not fit in memory: ") +
                           std::strerror(errno));
        }
        written += static_cast<size_t>(moved);
    }
    // Advanced only once all bytes are in, so an append after a failed one starts again at the old
    // end.
    size_ += written;
}

std::vector<uint8_t> MemoryFile::contents() const {
    // The length comes from the system because a save writes through the name, which leaves size_
    // untouched.
    struct stat status {};
    if (fstat(descriptor_, &status) != 0 || status.st_size < 0) {
        throw XwdError(std::string("the memory file cannot be read: ") + std::strerror(errno));
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t moved =
            pread(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            throw XwdError("the memory file ended early");
        }
        done += static_cast<size_t>(moved);
    }
    return bytes;
}

XwdInfo xwdInfoOfBytes(const FilterLibrary& filter, const uint8_t* data, size_t size) {
    const KernelFile file(kernelOpenMemory(data, size));
    if (file.handle() < 0) {
        throw XwdError(statusMessage(FLT_ERR_OPEN), FLT_ERR_OPEN);
    }
    return xwdInfoOfFile(filter, file.handle());
}

void loadXwdBytes(const FilterLibrary& filter, const uint8_t* data, size_t size, RowSink& sink) {
    // Must outlive the call below, which uses the name twice: to describe the file, then to load
    // it.
    const AttachedBytes file(data, size);
    loadXwdOfSize(filter, file.name(), size, sink);
}

Palette readXwdPalette(const FilterLibrary& filter, const std::string& path) {
    PaletteCatcher catcher;
    try {
        loadXwd(filter, path, catcher);
    } catch (const PaletteSeen&) {
        return catcher.palette;
    }
    return catcher.palette;
}

std::vector<uint8_t> saveXwdToBytes(const FilterLibrary& filter, RowSource& source,
                                    CensusCache& census, const SaveOptions& options) {
    const MemoryFile file;
    saveXwd(filter, source, census, file.name(), options);
    return file.contents();
}

} // namespace xwdhost
