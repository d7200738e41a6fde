/*
 * Carries out the kernel's file calls on POSIX descriptors, held as integers in PlatformFile. The
 * three transfer calls share one loop that continues after short or interrupted moves, so callers
 * judge a transfer by its byte count alone. Descriptors are opened and duplicated with
 * close-on-exec set, which keeps them out of programs the process starts with exec. No state is
 * kept here between calls.
 */
#include "file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The read-write bit wins over write-only, and with neither the file opens read-only. Mode 0x0301,
// for example, becomes O_WRONLY, O_CREAT and O_TRUNC, plus O_CLOEXEC.
int openFlags(int32_t mode) {
    int flags = O_RDONLY;
    if ((mode & KERNEL_MODE_READ_WRITE) != 0) {
        flags = O_RDWR;
    } else if ((mode & KERNEL_MODE_WRITE_ONLY) != 0) {
        flags = O_WRONLY;
    }
    if ((mode & KERNEL_MODE_APPEND) != 0) {
        flags |= O_APPEND;
    }
    if ((mode & KERNEL_MODE_CREATE) != 0) {
        flags |= O_CREAT;
    }
    if ((mode & KERNEL_MODE_TRUNCATE) != 0) {
        flags |= O_TRUNC;
    }
    if ((mode & KERNEL_MODE_EXCLUSIVE) != 0) {
        flags |= O_EXCL;
    }
    return flags | O_CLOEXEC;
}

} // namespace

int platformOpen(const char* name, int32_t mode, PlatformFile* file) {
    int descriptor;
    do {
        // The 0666 counts only when the call creates the file, and the process's umask trims it:
        // 022 leaves 0644.
        descriptor = open(name, openFlags(mode), 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return -1;
    }
    *file = descriptor;
    return 0;
}

void platformClose(PlatformFile file) {
    close(static_cast<int>(file));
}

int platformDuplicate(PlatformFile original, PlatformFile* copy) {
    // The copy shares its file position and append flag with the original, so writing in turn
    // through either one moves both.
    const int descriptor = fcntl(static_cast<int>(original), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    *copy = descriptor;
    return 0;
}

namespace {

// Calls `step(done)` until `count` bytes have moved, retrying interrupted
// calls; returns the bytes moved, fewer when a call fails or moves none.
template <typename Step> size_t moveAll(size_t count, Step step) {
    size_t total = 0;
    while (total < count) {
        const ssize_t moved = step(total);
        // An interrupted call moved nothing, so the same step is tried again with `total`
        // unchanged.
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        // Stopping on 0 keeps a read at the end of the file from looping forever: asked for 100
        // bytes with 60 left, it gets 60, then 0, and returns 60.
        if (moved <= 0) {
            break;
        }
        total += static_cast<size_t>(moved);
    }
    return total;
}

} // namespace

size_t platformReadAt(PlatformFile file, void* buffer, size_t count, int64_t offset) {
    return moveAll(count, [&](size_t done) {
        // Buffer and offset advance together: after 60 bytes from offset 500, the next call reads
        // at 560.
        return pread(static_cast<int>(file), static_cast<char*>(buffer) + done, count - done,
                     static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
}

size_t platformWriteAt(PlatformFile file, const void* buffer, size_t count, int64_t offset) {
    return moveAll(count, [&](size_t done) {
        return pwrite(static_cast<int>(file), static_cast<const char*>(buffer) + done, count - done,
                      static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
}

size_t platformWriteInTurn(PlatformFile file, const void* buffer, size_t count) {
    return moveAll(count, [&](size_t done) {
        return write(static_cast<int>(file), static_cast<const char*>(buffer) + done, count - done);
    });
}

int platformReserve(PlatformFile file, int64_t offset, int64_t length) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    // The space a reservation holds escapes a file-size limit, which only
    // a write meets; with a limit, every write goes to the file at once.
    struct rlimit limit;
    // A limit that cannot be read is treated like one that is set: nothing is reserved.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) {
        return -1;
    }
    int result;
    do {
        result = fallocate(static_cast<int>(file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                           static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
#else
    (void)file;
    (void)offset;
    (void)length;
    return -1;
#endif
}

void platformTrimToSize(PlatformFile file) {
    // Nothing may extend the file between this and the cut, or the bytes added would be lost.
    const int64_t size = platformFileSize(file);
    if (size >= 0) {
        // Cutting a file to its own size frees the blocks past its end.
        while (ftruncate(static_cast<int>(file), static_cast<off_t>(size)) != 0 && errno == EINTR) {
        }
    }
}

// Space reserved past the end is not counted, since the reservation leaves st_size alone.
int64_t platformFileSize(PlatformFile file) {
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0) {
        return -1;
    }
    return status.st_size;
}
