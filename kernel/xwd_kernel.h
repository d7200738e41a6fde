// xwd_kernel.h: the stand-in kernel's host-side interface.
//
// The kernel supplies the eight services declared in host_api.h (files
// behind FileHandles, palettes behind PaletteHandles). This header adds what
// a host needs beyond them: reading and releasing palettes, files backed by
// memory (by handle or under a name), and counts that tests use to prove
// nothing was left open.
// Every function is thread-safe.
#ifndef XWD_KERNEL_H
#define XWD_KERNEL_H

#include "host_api.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KERNEL_MAX_PALETTE_ENTRIES 256

// Copies a palette's entries (4 bytes each: B, G, R, 0) into `entries`, which
// has room for KERNEL_MAX_PALETTE_ENTRIES, and its size into `count`.
// Returns 1, or 0 for an unknown handle.
int32_t kernelPaletteEntries(PaletteHandle handle, uint8_t* entries, int32_t* count);

// Forgets a palette; an unknown handle or 0 is ignored.
void kernelReleasePalette(PaletteHandle handle);

// Opens `size` bytes at `data` as a read-only file; the bytes must outlive
// the handle. Returns a FileHandle, or a negative value when out of handles.
FileHandle kernelOpenMemory(const uint8_t* data, size_t size);

// Lets hostOpen(name) open `descriptor`, a stream the host already holds
// (standard output), instead of a file called `name`. Each open gets a
// duplicate that is written in turn at the stream's own position: a write
// must begin where the one before it ended (a seek that lands elsewhere
// makes the next write fail), and nothing is read back. So a pipe, which
// cannot seek, takes what the filter writes front to back, and a
// redirected file keeps its position and append mode. Returns 1, or 0 when
// the name is attached already or memory runs out.
int32_t kernelAttachStream(const char* name, intptr_t descriptor);

// Lets hostOpen(name) open `size` bytes at `data` as a read-only file,
// instead of a file called `name`: how a host hands the filter bytes it
// holds where no file system can name them (a sandbox without /proc). The
// bytes must outlive every open of the name. Returns 1, or 0 when the name
// is attached already or memory runs out.
int32_t kernelAttachMemory(const char* name, const uint8_t* data, size_t size);

// Gives `name` (an attached stream or memory) back to the file system;
// opens made before stay open.
void kernelDetachStream(const char* name);

// Open files and live palettes, for tests that prove nothing leaked.
int32_t kernelOpenFileCount(void);
int32_t kernelPaletteCount(void);

#ifdef __cplusplus
}
#endif

#endif // XWD_KERNEL_H
