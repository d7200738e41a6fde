// The kernel's platform file calls (file_io.h) over named buffers in
// memory, for the web build, where they replace the POSIX and Windows ones.
// The module runs one call at a time, so the table needs no lock.
#include "memory_files.h"

#include "file_io.h"

#include <emscripten/emscripten.h>
#include <stdlib.h>
#include <string.h>

// Offsets travel as doubles, exact far beyond any file a typed array holds.
EM_JS(void, readSource, (double offset, void* target, size_t count),
      { Module["xwdReadSource"](offset, target, count); });

namespace {

constexpr int kSlotCount = 8;
constexpr size_t kNameBytes = 64;

struct MemoryFile {
    uint64_t size = 0;
    uint8_t* written = nullptr; // malloc'd, for a writable file
    size_t capacity = 0;
    uint64_t expected = 0; // the size the writer expects to reach
    int openCount = 0;
    bool used = false;
    bool writable = false;
    char name[kNameBytes] = {};
};

MemoryFile slots[kSlotCount];

MemoryFile* find(const char* name) {
    for (MemoryFile& slot : slots) {
        if (slot.used && strcmp(slot.name, name) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

MemoryFile* addSlot(const char* name) {
    if (name == nullptr || strlen(name) >= kNameBytes || find(name) != nullptr) {
        return nullptr;
    }
    for (MemoryFile& slot : slots) {
        if (!slot.used) {
            slot = MemoryFile{};
            slot.used = true;
            memcpy(slot.name, name, strlen(name) + 1);
            return &slot;
        }
    }
    return nullptr;
}

MemoryFile* fileOf(PlatformFile file) {
    if (file < 1 || file > kSlotCount) {
        return nullptr;
    }
    MemoryFile* slot = &slots[file - 1];
    return slot->used && slot->openCount > 0 ? slot : nullptr;
}

// Room for `end` bytes; doubling keeps row-by-row growth linear.
bool reserve(MemoryFile& file, uint64_t end) {
    if (end <= file.capacity) {
        return true;
    }
    if (end > SIZE_MAX / 2) {
        return false;
    }
    // A buffer first made as large as the writer expects is never copied
    // into a larger one, which would hold the file twice over for a moment.
    size_t capacity = file.capacity < 4096 ? 4096 : file.capacity;
    if (file.capacity == 0 && file.expected > capacity && file.expected <= SIZE_MAX / 2) {
        capacity = static_cast<size_t>(file.expected);
    }
    while (capacity < end) {
        capacity *= 2;
    }
    uint8_t* grown = static_cast<uint8_t*>(realloc(file.written, capacity));
    if (grown == nullptr) {
        return false;
    }
    file.written = grown;
    file.capacity = capacity;
    return true;
}

} // namespace

int memoryFileAddSource(const char* name, uint64_t size) {
    MemoryFile* slot = addSlot(name);
    if (slot == nullptr) {
        return -1;
    }
    slot->size = size;
    return 0;
}

int memoryFileAddWritable(const char* name) {
    MemoryFile* slot = addSlot(name);
    if (slot == nullptr) {
        return -1;
    }
    slot->writable = true;
    return 0;
}

int memoryFileExpect(const char* name, uint64_t size) {
    MemoryFile* slot = name == nullptr ? nullptr : find(name);
    if (slot == nullptr || !slot->writable) {
        return -1;
    }
    slot->expected = size;
    return 0;
}

int memoryFileTake(const char* name, uint8_t** data, size_t* size) {
    MemoryFile* slot = name == nullptr ? nullptr : find(name);
    if (slot == nullptr || slot->openCount > 0 || !slot->writable) {
        return -1;
    }
    *data = slot->written;
    *size = static_cast<size_t>(slot->size);
    *slot = MemoryFile{};
    return 0;
}

void memoryFileRemove(const char* name) {
    MemoryFile* slot = name == nullptr ? nullptr : find(name);
    if (slot != nullptr) {
        free(slot->written);
        *slot = MemoryFile{};
    }
}

int memoryFileCount(void) {
    int count = 0;
    for (const MemoryFile& slot : slots) {
        count += slot.used ? 1 : 0;
    }
    return count;
}

int platformOpen(const char* name, int32_t mode, PlatformFile* file) {
    MemoryFile* slot = name == nullptr ? nullptr : find(name);
    if (slot == nullptr) {
        return -1;
    }
    const bool wantsWrite = (mode & (KERNEL_MODE_WRITE_ONLY | KERNEL_MODE_READ_WRITE)) != 0;
    if (wantsWrite != slot->writable) {
        return -1; // a readable file stays as the caller gave it
    }
    if (wantsWrite && (mode & KERNEL_MODE_TRUNCATE) != 0) {
        slot->size = 0;
    }
    ++slot->openCount;
    *file = static_cast<PlatformFile>(slot - slots) + 1;
    return 0;
}

void platformClose(PlatformFile file) {
    MemoryFile* slot = fileOf(file);
    if (slot != nullptr) {
        --slot->openCount;
    }
}

// Streams attached to the kernel (standard input and output) are what these
// two serve; memory files are none, and the web build attaches none.
int platformDuplicate(PlatformFile original, PlatformFile* copy) {
    (void)original;
    (void)copy;
    return -1;
}

size_t platformWriteInTurn(PlatformFile file, const void* buffer, size_t count) {
    (void)file;
    (void)buffer;
    (void)count;
    return 0;
}

size_t platformReadAt(PlatformFile file, void* buffer, size_t count, int64_t offset) {
    const MemoryFile* slot = fileOf(file);
    if (slot == nullptr || offset < 0 || static_cast<uint64_t>(offset) >= slot->size) {
        return 0;
    }
    const uint64_t start = static_cast<uint64_t>(offset);
    const size_t moved =
        count < slot->size - start ? count : static_cast<size_t>(slot->size - start);
    if (slot->writable) {
        memcpy(buffer, slot->written + start, moved);
    } else {
        readSource(static_cast<double>(start), buffer, moved);
    }
    return moved;
}

size_t platformWriteAt(PlatformFile file, const void* buffer, size_t count, int64_t offset) {
    MemoryFile* slot = fileOf(file);
    if (slot == nullptr || !slot->writable || offset < 0 ||
        count > UINT64_MAX - static_cast<uint64_t>(offset)) {
        return 0;
    }
    const uint64_t end = static_cast<uint64_t>(offset) + count;
    if (!reserve(*slot, end)) {
        return 0;
    }
    const size_t start = static_cast<size_t>(offset);
    const size_t oldEnd = static_cast<size_t>(slot->size);
    if (start > oldEnd) {
        memset(slot->written + oldEnd, 0, start - oldEnd); // a hole reads as zeros
    }
    memcpy(slot->written + start, buffer, count);
    if (end > slot->size) {
        slot->size = end;
    }
    return count;
}

int platformReserve(PlatformFile file, int64_t offset, int64_t length) {
    MemoryFile* slot = fileOf(file);
    if (slot == nullptr || !slot->writable || offset < 0 || length < 0 ||
        offset > INT64_MAX - length) {
        return -1;
    }
    return reserve(*slot, static_cast<uint64_t>(offset + length)) ? 0 : -1;
}

void platformTrimToSize(PlatformFile file) {
    (void)file; // the spare room goes with the buffer when the caller releases it
}

int64_t platformFileSize(PlatformFile file) {
    const MemoryFile* slot = fileOf(file);
    return slot == nullptr ? -1 : static_cast<int64_t>(slot->size);
}
