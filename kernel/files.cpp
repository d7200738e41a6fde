// Files behind FileHandles.
//
// A handle is a slot in a table guarded by one mutex; the file behind it is
// used by one caller at a time (one filter call per file), so reads and
// writes themselves take no lock. Reads go through a small block cache, so
// the filter's small reads cost no system call each; writes are gathered
// into large blocks whose room on disk is reserved before a write is
// accepted (write_buffer.h), so that the count a write reports is the count
// the file receives. A stream the host attached under a name (standard
// output) is written in turn instead, with no gathering and no seeks;
// bytes the host attached under a name are read from memory.
#include "xwd_kernel.h"

#include "fault_points.h"
#include "file_io.h"
#include "read_cache.h"
#include "write_buffer.h"

#include <string.h>

#include <string>
#include <utility>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int32_t kMaxOpenFiles = 4096;

struct OpenFile {
    bool onDisk = false;
    bool inTurn = false;   // an attached stream: written at its own position
    int64_t streamEnd = 0; // bytes written to an attached stream
    PlatformFile platform = 0;
    const uint8_t* memory = nullptr; // memory file contents
    size_t memorySize = 0;
    int64_t position = 0; // where the next read or write starts
    std::unique_ptr<ReadCache> cache;
    std::unique_ptr<WriteBuffer> writes;
};

struct FileTable {
    std::mutex lock;
    std::vector<std::unique_ptr<OpenFile>> slots;
    int32_t openCount = 0;
    std::vector<std::pair<std::string, PlatformFile>> streams; // attached names
    struct AttachedMemory {
        std::string name;
        const uint8_t* data;
        size_t size;
    };
    std::vector<AttachedMemory> memories;
};

// Whether `name` is attached already, as a stream or as memory.
bool isAttached(const FileTable& files, const char* name) {
    for (const auto& stream : files.streams) {
        if (stream.first == name) {
            return true;
        }
    }
    for (const auto& memory : files.memories) {
        if (memory.name == name) {
            return true;
        }
    }
    return false;
}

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

// The stream attached under `name`, duplicated for one open; false when
// the name is no attached stream.
bool openAttachedStream(const char* name, OpenFile& file) {
    FileTable& files = table();
    std::lock_guard<std::mutex> guard(files.lock);
    for (const auto& stream : files.streams) {
        if (stream.first == name) {
            file.inTurn = platformDuplicate(stream.second, &file.platform) == 0;
            return true;
        }
    }
    return false;
}

// The bytes attached under `name`, for one open; false when the name is
// no attached memory.
bool openAttachedMemory(const char* name, OpenFile& file) {
    FileTable& files = table();
    std::lock_guard<std::mutex> guard(files.lock);
    for (const auto& memory : files.memories) {
        if (memory.name == name) {
            file.memory = memory.data;
            file.memorySize = memory.size;
            return true;
        }
    }
    return false;
}

size_t readMemory(OpenFile& file, uint8_t* target, size_t count) {
    if (static_cast<uint64_t>(file.position) >= file.memorySize) {
        return 0;
    }
    const size_t offset = static_cast<size_t>(file.position);
    const size_t moved = std::min(count, file.memorySize - offset);
    memcpy(target, file.memory + offset, moved);
    return moved;
}

// Writes what is gathered, before the file is read or measured.
bool flushWrites(OpenFile& file) {
    return !file.writes || file.writes->flush(file.platform);
}

size_t readDisk(OpenFile& file, uint8_t* target, size_t count) {
    if (file.inTurn || !flushWrites(file)) {
        return 0;
    }
    if (!file.cache) {
        file.cache.reset(new (std::nothrow) ReadCache);
        if (!file.cache) {
            return 0;
        }
    }
    return file.cache->read(file.platform, target, count, file.position);
}

int64_t fileSize(OpenFile& file) {
    if (file.inTurn) {
        return file.streamEnd;
    }
    const int64_t size = platformFileSize(file.platform);
    const int64_t gathered = file.writes ? file.writes->gatheredEnd() : -1;
    return size >= 0 && gathered > size ? gathered : size;
}

size_t writeDisk(OpenFile& file, const uint8_t* source, size_t count) {
    if (file.inTurn) {
        if (file.position != file.streamEnd) {
            return 0; // a stream cannot go back, nor leave a gap
        }
        const size_t moved = platformWriteInTurn(file.platform, source, count);
        file.streamEnd += static_cast<int64_t>(moved);
        return moved;
    }
    if (file.cache) {
        file.cache->invalidate();
    }
    if (!file.writes) {
        file.writes.reset(new (std::nothrow) WriteBuffer);
        if (!file.writes) {
            return 0;
        }
    }
    return file.writes->write(file.platform, source, count, file.position);
}

// `add(files)` under the table's lock, unless `name` is attached already:
// 1, or 0 when it is, or when adding runs out of memory.
template <typename Add> int32_t attachName(const char* name, Add&& add) {
    FileTable& files = table();
    std::lock_guard<std::mutex> guard(files.lock);
    if (isAttached(files, name)) {
        return 0;
    }
    try {
        add(files);
    } catch (...) {
        return 0; // nothing may be thrown across the C interface
    }
    return 1;
}

} // namespace

extern "C" {

FileHandle hostOpen(const char* name, int32_t mode, int32_t permission) {
    (void)permission; // new files get the ordinary permissions of the platform
    if (name == nullptr || kernelFaultAllowance(KERNEL_SERVICE_OPEN, 1) < 1) {
        return -1;
    }
    std::unique_ptr<OpenFile> file(new (std::nothrow) OpenFile);
    if (!file) {
        return -1;
    }
    if (openAttachedMemory(name, *file)) {
        // Memory the host lent is read, never written.
        const bool writes = (mode & (KERNEL_MODE_WRITE_ONLY | KERNEL_MODE_READ_WRITE)) != 0;
        return writes ? -1 : insert(std::move(file));
    }
    if (openAttachedStream(name, *file) ? !file->inTurn
                                        : platformOpen(name, mode, &file->platform) != 0) {
        return -1;
    }
    file->onDisk = true;
    const PlatformFile platform = file->platform;
    const FileHandle handle = insert(std::move(file));
    if (handle < 0) {
        platformClose(platform);
    }
    return handle;
}

FileHandle kernelOpenMemory(const uint8_t* data, size_t size) {
    if (data == nullptr && size > 0) {
        return -1;
    }
    std::unique_ptr<OpenFile> file(new (std::nothrow) OpenFile);
    if (!file) {
        return -1;
    }
    file->memory = data;
    file->memorySize = size;
    return insert(std::move(file));
}

void hostClose(FileHandle file) {
    std::unique_ptr<OpenFile> opened;
    {
        FileTable& files = table();
        std::lock_guard<std::mutex> guard(files.lock);
        if (file < 0 || static_cast<size_t>(file) >= files.slots.size() ||
            !files.slots[static_cast<size_t>(file)]) {
            return;
        }
        opened = std::move(files.slots[static_cast<size_t>(file)]);
        --files.openCount;
    }
    if (opened->onDisk) {
        // A failure here has no one to tell: hostClose reports nothing. With
        // the room reserved beforehand, only a failing device can fail it,
        // which a write straight to the file would not report either.
        if (opened->writes) {
            opened->writes->finish(opened->platform);
        }
        platformClose(opened->platform);
    }
}

void hostSeek(FileHandle file, int64_t offset, int32_t origin) {
    OpenFile* opened = lookup(file);
    if (opened == nullptr || kernelFaultAllowance(KERNEL_SERVICE_SEEK, 1) < 1) {
        return;
    }
    int64_t base = 0;
    if (origin == 1) {
        base = opened->position;
    } else if (origin == 2) {
        base = opened->onDisk ? fileSize(*opened) : static_cast<int64_t>(opened->memorySize);
    }
    if (base < 0 || (offset > 0 && offset > INT64_MAX - base)) {
        return;
    }
    const int64_t target = base + offset;
    if (target >= 0) {
        opened->position = target;
    }
}

int32_t hostRead(FileHandle file, void* buffer, int32_t count) {
    OpenFile* opened = lookup(file);
    if (opened == nullptr || buffer == nullptr || count <= 0) {
        return 0;
    }
    uint8_t* target = static_cast<uint8_t*>(buffer);
    const size_t wanted = static_cast<size_t>(kernelFaultAllowance(KERNEL_SERVICE_READ, count));
    const size_t moved =
        opened->onDisk ? readDisk(*opened, target, wanted) : readMemory(*opened, target, wanted);
    opened->position += static_cast<int64_t>(moved);
    return static_cast<int32_t>(moved);
}

int32_t hostWrite(FileHandle file, const void* buffer, int32_t count) {
    OpenFile* opened = lookup(file);
    if (opened == nullptr || buffer == nullptr || count <= 0 || !opened->onDisk) {
        return 0;
    }
    const size_t allowed = static_cast<size_t>(kernelFaultAllowance(KERNEL_SERVICE_WRITE, count));
    const size_t moved = writeDisk(*opened, static_cast<const uint8_t*>(buffer), allowed);
    opened->position += static_cast<int64_t>(moved);
    return static_cast<int32_t>(moved);
}

int32_t kernelAttachStream(const char* name, intptr_t descriptor) {
    if (name == nullptr) {
        return 0;
    }
    return attachName(name, [&](FileTable& files) {
        files.streams.emplace_back(name, static_cast<PlatformFile>(descriptor));
    });
}

int32_t kernelAttachMemory(const char* name, const uint8_t* data, size_t size) {
    if (name == nullptr || (data == nullptr && size > 0)) {
        return 0;
    }
    return attachName(name, [&](FileTable& files) {
        files.memories.push_back({name, data, size});
    });
}

void kernelDetachStream(const char* name) {
    if (name == nullptr) {
        return;
    }
    FileTable& files = table();
    std::lock_guard<std::mutex> guard(files.lock);
    for (auto stream = files.streams.begin(); stream != files.streams.end(); ++stream) {
        if (stream->first == name) {
            files.streams.erase(stream);
            return;
        }
    }
    for (auto memory = files.memories.begin(); memory != files.memories.end(); ++memory) {
        if (memory->name == name) {
            files.memories.erase(memory);
            return;
        }
    }
}

int32_t kernelOpenFileCount(void) {
    FileTable& files = table();
    std::lock_guard<std::mutex> guard(files.lock);
    return files.openCount;
}

} // extern "C"
