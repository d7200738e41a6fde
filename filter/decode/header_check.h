// header_check.h: reading and validating the fixed header before a load.
#ifndef XWD_FILTER_HEADER_CHECK_H
#define XWD_FILTER_HEADER_CHECK_H

#include "../boundary/host_api.h"

// Reads `size` bytes (100 for X11, 40 for X10) from the start of `file` into
// `header`, converts them to host order and checks them. Returns FLT_OK,
// FLT_ERR_READ, FLT_ERR_MEMORY, or FLT_ERR_FORMAT for a rejected field or an
// unknown size.
int32_t readHeader(void* header, uint32_t size, FileHandle file);

#endif // XWD_FILTER_HEADER_CHECK_H
