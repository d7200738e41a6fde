// allocator.h: the filter's only way to obtain memory.
//
// Every buffer goes through here so that one place bounds what a file can
// make the filter allocate: a single request above FLT_MAX_ALLOCATION is
// refused, whatever the file's header claims.
#ifndef XWD_FILTER_ALLOCATOR_H
#define XWD_FILTER_ALLOCATOR_H

#include <stdint.h>

// 64 MiB: sixteen times the row of the widest image X11 can describe
// (65535 pixels of 32 bits is 256 KiB), so no real file comes near it.
#define FLT_MAX_ALLOCATION (64ull << 20)

// Returns a buffer of at least `size` bytes (a zero size still gives a
// valid buffer), or NULL when the size is above the bound or memory is short.
void* fltAllocate(uint64_t size);

// Releases a buffer from fltAllocate; NULL is ignored.
void fltRelease(void* buffer);

#endif // XWD_FILTER_ALLOCATOR_H
