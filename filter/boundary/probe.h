// probe.h: telling the two XWD generations apart from a file's first bytes.
#ifndef XWD_FILTER_PROBE_H
#define XWD_FILTER_PROBE_H

#include "host_api.h"

// Returns FMT_XWD_X11 or FMT_XWD_X10, or FLT_ERR_READ / FLT_ERR_FORMAT.
int32_t probeHeader(FileHandle file);

#endif // XWD_FILTER_PROBE_H
