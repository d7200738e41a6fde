/*
 * Turns hostWrite's returned count into a status, without retrying any remainder.
 */
#include "file_write.h"

int32_t writeExactly(FileHandle file, const void* bytes, int32_t count) {
    return hostWrite(file, bytes, count) == count ? FLT_OK : FLT_ERR_WRITE;
}
