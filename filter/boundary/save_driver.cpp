// fltSave: writes a host bitmap as an XWD file.
#include "host_api.h"

extern "C" FLT_EXPORT int32_t fltSave(SaveRequest* request) {
    (void)request;
    return FLT_ERR_FORMAT;
}
