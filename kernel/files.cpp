// Files behind FileHandles.
//
// A handle is a slot in a table guarded by one mutex; the file behind it is
// used by one caller at a time (one filter call per file), so reads and
// writes themselves take no lock. Reads go through a per-file buffer and
// pread, so the filter's small reads cost no system call each; large reads
// bypass the buffer. Writes go straight to the file with pwrite so that the
// count a write reports is the count the file received.
#include "xwd_kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
constexpr int32_t kMaxOpenFiles = 4096;

// Open-mode bits, as hosts of this kernel spell them.
constexpr int32_t kModeWriteOnly = 0x0001;
constexpr int32_t kModeReadWrite = 0x0002;
constexpr int32_t kModeAppend = 0x0008;
constexpr int32_t kModeCreate = 0x0100;
constexpr int32_t kModeTruncate = 0x0200;
constexpr int32_t kModeExclusive = 0x0400;

struct OpenFile {
    int descriptor = -1;                // -1 for a memory file
    const uint8_t* memory = nullptr;    // memory file contents
    size_t memorySize = 0;
    int64_t position = 0;               // where the next read or write starts
    std::unique_ptr<uint8_t[]> buffer;  // read buffer of a descriptor file
    int64_t bufferStart = 0;
    size_t bufferLength = 0;
};

struct FileTable {
    std::mutex lock;
    std::vector<std::unique_ptr<OpenFile>> slots;
    int32_t openCount = 0;
};

FileTable& table() {
    static FileTable files;
    return files;
}

FileHandle insert(std::unique_ptr<OpenFile> file) {
    FileTable& files = table();
    std::lock_guard<std::mutex> guard(files.lock);
    for (size_t i = 0; i < files.slots.size(); ++i) {
        if (!files.slots[i]) {
            files.slots[i] = std::move(file);
            ++files.openCount;
            return static_cast<FileHandle>(i);
        }
    }
    if (files.slots.size() >= static_cast<size_t>(kMaxOpenFiles)) {
        return -1;
    }
    files.slots.push_back(std::move(file));
    ++files.openCount;
    return static_cast<FileHandle>(files.slots.size() - 1);
}

OpenFile* lookup(FileHandle handle) {
    FileTable& files = table();
    std::lock_guard<std::mutex> guard(files.lock);
    if (handle < 0 || static_cast<size_t>(handle) >= files.slots.size()) {
        return nullptr;
    }
    return files.slots[static_cast<size_t>(handle)].get();
}

int openFlags(int32_t mode) {
    int flags = O_RDONLY;
    if ((mode & kModeReadWrite) != 0) {
        flags = O_RDWR;
    } else if ((mode & kModeWriteOnly) != 0) {
        flags = O_WRONLY;
    }
    if ((mode & kModeAppend) != 0) {
        flags |= O_APPEND;
    }
    if ((mode & kModeCreate) != 0) {
        flags |= O_CREAT;
    }
    if ((mode & kModeTruncate) != 0) {
        flags |= O_TRUNC;
    }
    if ((mode & kModeExclusive) != 0) {
        flags |= O_EXCL;
    }
    return flags | O_CLOEXEC;
}

ssize_t readAt(int descriptor, uint8_t* target, size_t count, int64_t offset) {
    ssize_t moved;
    do {
        moved = pread(descriptor, target, count, static_cast<off_t>(offset));
    } while (moved < 0 && errno == EINTR);
    return moved;
}

// Serves what the read buffer holds at the file's position; returns the bytes copied.
size_t copyFromBuffer(OpenFile& file, uint8_t* target, size_t count) {
    if (file.position < file.bufferStart ||
        file.position >= file.bufferStart + static_cast<int64_t>(file.bufferLength)) {
        return 0;
    }
    const size_t offset = static_cast<size_t>(file.position - file.bufferStart);
    const size_t moved = std::min(count, file.bufferLength - offset);
    memcpy(target, file.buffer.get() + offset, moved);
    file.position += static_cast<int64_t>(moved);
    return moved;
}

size_t readDescriptor(OpenFile& file, uint8_t* target, size_t count) {
    size_t total = 0;
    while (total < count) {
        const size_t copied = copyFromBuffer(file, target + total, count - total);
        if (copied > 0) {
            total += copied;
            continue;
        }
        const size_t wanted = count - total;
        if (wanted >= kReadBufferSize) {
            const ssize_t moved = readAt(file.descriptor, target + total, wanted, file.position);
            if (moved <= 0) {
                break;
            }
            total += static_cast<size_t>(moved);
            file.position += moved;
            continue;
        }
        if (!file.buffer) {
            file.buffer.reset(new (std::nothrow) uint8_t[kReadBufferSize]);
            if (!file.buffer) {
                break;
            }
        }
        const ssize_t filled = readAt(file.descriptor, file.buffer.get(), kReadBufferSize,
                                      file.position);
        if (filled <= 0) {
            file.bufferLength = 0;
            break;
        }
        file.bufferStart = file.position;
        file.bufferLength = static_cast<size_t>(filled);
    }
    return total;
}

size_t readMemory(OpenFile& file, uint8_t* target, size_t count) {
    if (file.position < 0 || static_cast<uint64_t>(file.position) >= file.memorySize) {
        return 0;
    }
    const size_t offset = static_cast<size_t>(file.position);
    const size_t moved = std::min(count, file.memorySize - offset);
    memcpy(target, file.memory + offset, moved);
    file.position += static_cast<int64_t>(moved);
    return moved;
}

size_t writeDescriptor(OpenFile& file, const uint8_t* source, size_t count) {
    file.bufferLength = 0; // what the buffer held may be stale now
    size_t total = 0;
    while (total < count) {
        const ssize_t moved = pwrite(file.descriptor, source + total, count - total,
                                     static_cast<off_t>(file.position));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            break;
        }
        total += static_cast<size_t>(moved);
        file.position += moved;
    }
    return total;
}

} // namespace

extern "C" {

FileHandle hostOpen(const char* name, int32_t mode, int32_t permission) {
    (void)permission; // new files get the ordinary permissions, less the umask
    if (name == nullptr) {
        return -1;
    }
    std::unique_ptr<OpenFile> file(new (std::nothrow) OpenFile);
    if (!file) {
        return -1;
    }
    int descriptor;
    do {
        descriptor = open(name, openFlags(mode), 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return -1;
    }
    file->descriptor = descriptor;
    const FileHandle handle = insert(std::move(file));
    if (handle < 0) {
        close(descriptor);
    }
    return handle;
}

FileHandle kernelOpenMemory(const uint8_t* data, size_t size) {
    std::unique_ptr<OpenFile> file(new (std::nothrow) OpenFile);
    if (!file || (data == nullptr && size > 0)) {
        return -1;
    }
    file->memory = data;
    file->memorySize = size;
    return insert(std::move(file));
}

void hostClose(FileHandle handle) {
    std::unique_ptr<OpenFile> file;
    {
        FileTable& files = table();
        std::lock_guard<std::mutex> guard(files.lock);
        if (handle < 0 || static_cast<size_t>(handle) >= files.slots.size() ||
            !files.slots[static_cast<size_t>(handle)]) {
            return;
        }
        file = std::move(files.slots[static_cast<size_t>(handle)]);
        --files.openCount;
    }
    if (file->descriptor >= 0) {
        close(file->descriptor);
    }
}

void hostSeek(FileHandle handle, int64_t offset, int32_t origin) {
    OpenFile* file = lookup(handle);
    if (file == nullptr) {
        return;
    }
    int64_t base = 0;
    if (origin == 1) {
        base = file->position;
    } else if (origin == 2) {
        if (file->descriptor < 0) {
            base = static_cast<int64_t>(file->memorySize);
        } else {
            struct stat status;
            if (fstat(file->descriptor, &status) != 0) {
                return;
            }
            base = status.st_size;
        }
    }
    if (offset > INT64_MAX - base) {
        return;
    }
    const int64_t target = base + offset;
    if (target >= 0) {
        file->position = target;
    }
}

int32_t hostRead(FileHandle handle, void* buffer, int32_t count) {
    OpenFile* file = lookup(handle);
    if (file == nullptr || buffer == nullptr || count <= 0) {
        return 0;
    }
    uint8_t* target = static_cast<uint8_t*>(buffer);
    const size_t wanted = static_cast<size_t>(count);
    const size_t moved = file->descriptor < 0 ? readMemory(*file, target, wanted)
                                              : readDescriptor(*file, target, wanted);
    return static_cast<int32_t>(moved);
}

int32_t hostWrite(FileHandle handle, const void* buffer, int32_t count) {
    OpenFile* file = lookup(handle);
    if (file == nullptr || buffer == nullptr || count <= 0 || file->descriptor < 0) {
        return 0;
    }
    const size_t moved =
        writeDescriptor(*file, static_cast<const uint8_t*>(buffer), static_cast<size_t>(count));
    return static_cast<int32_t>(moved);
}

int32_t kernelOpenFileCount(void) {
    FileTable& files = table();
    std::lock_guard<std::mutex> guard(files.lock);
    return files.openCount;
}

} // extern "C"
