// The library's start-up entry: the filter keeps no state, so there is
// nothing to set up or tear down.
#include "host_api.h"

extern "C" FLT_EXPORT int32_t FLT_ENTRY_CALL DllMain(void* instance, uint32_t reason,
                                                     void* reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}
