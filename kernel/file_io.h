// file_io.h: the few operating-system file calls the kernel is built on,
// so that the rest of the kernel is the same on every platform.
#ifndef XWD_KERNEL_FILE_IO_H
#define XWD_KERNEL_FILE_IO_H

#include <stddef.h>
#include <stdint.h>

typedef intptr_t PlatformFile;

// Open-mode bits, as hosts of this kernel spell them.
#define KERNEL_MODE_WRITE_ONLY 0x0001
#define KERNEL_MODE_READ_WRITE 0x0002
#define KERNEL_MODE_APPEND 0x0008
#define KERNEL_MODE_CREATE 0x0100
#define KERNEL_MODE_TRUNCATE 0x0200
#define KERNEL_MODE_EXCLUSIVE 0x0400

// Opens `name` with the kernel mode bits; new files get the ordinary
// permissions of the platform. Returns 0 and the file, or -1.
int platformOpen(const char* name, int32_t mode, PlatformFile* file);
void platformClose(PlatformFile file);

// A second descriptor (handle) for an open file, closed on its own.
// Returns 0 and the copy, or -1.
int platformDuplicate(PlatformFile original, PlatformFile* copy);

// Read or write at an absolute offset without moving any shared position,
// retrying interrupted calls. Return the bytes moved; 0 at the end of the
// file or on failure.
size_t platformReadAt(PlatformFile file, void* buffer, size_t count, int64_t offset);
size_t platformWriteAt(PlatformFile file, const void* buffer, size_t count, int64_t offset);

// Writes at the file's own position and moves it, as a pipe or a
// redirected standard output is written: such a file cannot seek, or its
// position (and append mode) belong to whoever opened it. Retries
// interrupted calls; returns the bytes moved, fewer on failure.
size_t platformWriteInTurn(PlatformFile file, const void* buffer, size_t count);

// Reserves file-system space for `length` bytes at `offset` without changing
// the file's size, so that writing them later cannot run out of room.
// Returns 0, or -1 when the space cannot be had or the platform or file
// cannot reserve any.
int platformReserve(PlatformFile file, int64_t offset, int64_t length);

// Gives back the space reserved beyond the file's end.
void platformTrimToSize(PlatformFile file);

// The file's size in bytes, or -1.
int64_t platformFileSize(PlatformFile file);

#endif // XWD_KERNEL_FILE_IO_H
