/*
 * Decides by build target first, then asks the processor at run time.
 */
#include "vector_support.h"

int vectorLoopsAvailable(void) {
#if XWD_HAVE_SSSE3_LOOPS
    return __builtin_cpu_supports("ssse3") ? 1 : 0;
#else
    return 0;
#endif
}
