// allocation_hooks.h: the test build of the filter core.
//
// Built with XWD_COUNTED_ALLOCATOR, fltAllocate and fltRelease hand every
// buffer to these two functions, which the test program supplies: it
// counts what is live, measures the peak and can refuse any one allocation.
// The shipped library is built without it and uses the C allocator.
#ifndef XWD_FILTER_ALLOCATION_HOOKS_H
#define XWD_FILTER_ALLOCATION_HOOKS_H

#include <stdint.h>

extern "C" {
// A buffer of `size` bytes (never 0), or NULL to refuse it.
void* fltTestAllocate(uint64_t size);
void fltTestRelease(void* buffer);
}

#endif // XWD_FILTER_ALLOCATION_HOOKS_H
