#include "allocator.h"

#include <stdlib.h>

void* fltAllocate(uint64_t size) {
    if (size > FLT_MAX_ALLOCATION) {
        return nullptr;
    }
    return malloc(size == 0 ? 1 : static_cast<size_t>(size));
}

void fltRelease(void* buffer) {
    free(buffer);
}
