// The platform file calls on Windows: the counterparts of file_io_posix.cpp.
//
// Names arrive as UTF-8, as on the other platforms, and are widened for the
// wide-character file API, so that no name depends on the process's code
// page. Positional reads and writes pass the offset in an OVERLAPPED record
// on a handle opened for synchronous use, which is the Windows form of
// pread and pwrite.
#include "file_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string.h>

#include <vector>

namespace {

// One ReadFile or WriteFile moves at most a DWORD; larger transfers loop.
constexpr size_t kLargestTransfer = 1u << 30;

// Append mode asks for FILE_APPEND_DATA without FILE_WRITE_DATA: Windows
// then sends every write to the end of the file, whatever offset it names,
// as O_APPEND does for pwrite on Linux.
DWORD accessRights(int32_t mode) {
    const bool writes = (mode & (KERNEL_MODE_READ_WRITE | KERNEL_MODE_WRITE_ONLY)) != 0;
    const bool reads = (mode & KERNEL_MODE_READ_WRITE) != 0 || (mode & KERNEL_MODE_WRITE_ONLY) == 0;
    DWORD rights = reads ? FILE_GENERIC_READ : 0;
    if (writes) {
        const bool appends = (mode & KERNEL_MODE_APPEND) != 0;
        rights |= appends ? (FILE_GENERIC_WRITE & ~static_cast<DWORD>(FILE_WRITE_DATA))
                          : FILE_GENERIC_WRITE;
    }
    return rights;
}

DWORD creationDisposition(int32_t mode) {
    const bool create = (mode & KERNEL_MODE_CREATE) != 0;
    const bool truncate = (mode & KERNEL_MODE_TRUNCATE) != 0;
    if (create && (mode & KERNEL_MODE_EXCLUSIVE) != 0) {
        return CREATE_NEW;
    }
    if (create) {
        return truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
    }
    return truncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

// The UTF-8 name as UTF-16, or an empty vector when it is not valid UTF-8.
std::vector<wchar_t> wideName(const char* name) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.data(), length) !=
        length) {
        return {};
    }
    return wide;
}

OVERLAPPED atOffset(int64_t offset) {
    OVERLAPPED position;
    memset(&position, 0, sizeof position);
    const uint64_t unsignedOffset = static_cast<uint64_t>(offset);
    position.Offset = static_cast<DWORD>(unsignedOffset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(unsignedOffset >> 32);
    return position;
}

HANDLE handleOf(PlatformFile file) {
    // PlatformFile keeps the handle as an integer. A HANDLE is an opaque value
    // that only the system interprets, never memory that this code reaches
    // through it, so the cast back costs no optimisation.
    return reinterpret_cast<HANDLE>(file); // NOLINT(performance-no-int-to-ptr)
}

DWORD transferSize(size_t remaining) {
    return static_cast<DWORD>(remaining < kLargestTransfer ? remaining : kLargestTransfer);
}

} // namespace

int platformOpen(const char* name, int32_t mode, PlatformFile* file) {
    const std::vector<wchar_t> wide = wideName(name);
    if (wide.empty()) {
        return -1;
    }
    // Other openers may read, write, rename or delete the file meanwhile, as
    // they may on POSIX systems.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE handle = CreateFileW(wide.data(), accessRights(mode), sharing, nullptr,
                                      creationDisposition(mode), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    *file = reinterpret_cast<PlatformFile>(handle);
    return 0;
}

void platformClose(PlatformFile file) {
    CloseHandle(handleOf(file));
}

size_t platformReadAt(PlatformFile file, void* buffer, size_t count, int64_t offset) {
    size_t total = 0;
    while (total < count) {
        OVERLAPPED position = atOffset(offset + static_cast<int64_t>(total));
        DWORD moved = 0;
        // A read that starts at or past the end fails with ERROR_HANDLE_EOF;
        // like any other failure it ends the transfer.
        if (ReadFile(handleOf(file), static_cast<char*>(buffer) + total,
                     transferSize(count - total), &moved, &position) == 0 ||
            moved == 0) {
            break;
        }
        total += moved;
    }
    return total;
}

size_t platformWriteAt(PlatformFile file, const void* buffer, size_t count, int64_t offset) {
    size_t total = 0;
    while (total < count) {
        OVERLAPPED position = atOffset(offset + static_cast<int64_t>(total));
        DWORD moved = 0;
        if (WriteFile(handleOf(file), static_cast<const char*>(buffer) + total,
                      transferSize(count - total), &moved, &position) == 0 ||
            moved == 0) {
            break;
        }
        total += moved;
    }
    return total;
}

int platformDuplicate(PlatformFile original, PlatformFile* copy) {
    HANDLE duplicate = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (DuplicateHandle(process, handleOf(original), process, &duplicate, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return -1;
    }
    *copy = reinterpret_cast<PlatformFile>(duplicate);
    return 0;
}

size_t platformWriteInTurn(PlatformFile file, const void* buffer, size_t count) {
    size_t total = 0;
    while (total < count) {
        DWORD moved = 0;
        if (WriteFile(handleOf(file), static_cast<const char*>(buffer) + total,
                      transferSize(count - total), &moved, nullptr) == 0 ||
            moved == 0) {
            break;
        }
        total += moved;
    }
    return total;
}

int platformReserve(PlatformFile file, int64_t offset, int64_t length) {
    // Windows files are written through, each write at once.
    (void)file;
    (void)offset;
    (void)length;
    return -1;
}

void platformTrimToSize(PlatformFile file) {
    (void)file;
}

int64_t platformFileSize(PlatformFile file) {
    LARGE_INTEGER size;
    if (GetFileSizeEx(handleOf(file), &size) == 0) {
        return -1;
    }
    return size.QuadPart;
}
