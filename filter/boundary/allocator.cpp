/*
 * Bounds each request, then forwards it to malloc or the test hooks.
 */
#include "allocator.h"

#include <stdlib.h>

#if defined(XWD_COUNTED_ALLOCATOR)
#include "allocation_hooks.h"
#endif

void* fltAllocate(uint64_t size) {
    if (size > FLT_MAX_ALLOCATION) {
        return nullptr;
    }
    // malloc(0) may return NULL, which callers treat as a failure.
    const uint64_t bytes = size == 0 ? 1 : size;
#if defined(XWD_COUNTED_ALLOCATOR)
    return fltTestAllocate(bytes);
#else
    // The bound keeps this cast lossless even where size_t is 32 bits.
    return malloc(static_cast<size_t>(bytes));
#endif
}

void fltRelease(void* buffer) {
#if defined(XWD_COUNTED_ALLOCATOR)
    fltTestRelease(buffer);
#else
    free(buffer);
#endif
}
