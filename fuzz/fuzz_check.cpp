/*
 * Ends the process through abort, so no caller continues after a failure.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace xwdfuzz {

void fuzzFail(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

} // namespace xwdfuzz
