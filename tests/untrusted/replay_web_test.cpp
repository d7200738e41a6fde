// The kept inputs of the web module's fuzz target, replayed through the
// same body over the module's own sources, built natively.
#include "fuzz_targets.h"
#include "kept_inputs.h"

#include <gtest/gtest.h>

namespace {

TEST(UntrustedReplay, WebModule) {
    xwdtest::replayKeptInputs(XWD_FUZZ_DIR, "web_module", xwdfuzz::fuzzWebModule);
}

} // namespace
