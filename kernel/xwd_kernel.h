// xwd_kernel.h: the stand-in kernel's host-side interface.
//
// The kernel supplies the eight services declared in host_api.h (files
// behind FileHandles, palettes behind PaletteHandles). This header adds what
// a host needs beyond them: reading and releasing palettes, files backed by
// memory, and counts that tests use to prove nothing was left open.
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

// Open files and live palettes, for tests that prove nothing leaked.
int32_t kernelOpenFileCount(void);
int32_t kernelPaletteCount(void);

#ifdef __cplusplus
}
#endif

#endif // XWD_KERNEL_H
