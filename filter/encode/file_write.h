// file_write.h: the one rule every writer follows, a write that moves fewer
// bytes than asked is a failure.
#ifndef XWD_FILTER_FILE_WRITE_H
#define XWD_FILTER_FILE_WRITE_H

#include "../boundary/host_api.h"

// Writes `count` bytes at the file's position in one hostWrite. Returns
// FLT_OK, or FLT_ERR_WRITE when the kernel moved any other number of bytes.
int32_t writeExactly(FileHandle file, const void* bytes, int32_t count);

#endif // XWD_FILTER_FILE_WRITE_H
