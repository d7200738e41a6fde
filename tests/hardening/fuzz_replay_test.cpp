// Every input a fuzzer ever failed on (fuzz/regressions/<target>/), and the
// committed corpus when there is one, run through the same target bodies as
// the fuzzers, so that the test suite of every build keeps them fixed. A
// body aborts on a broken promise; the runner checks files and palettes.
#include "fuzz_targets.h"

#include "kept_inputs.h"

#include <gtest/gtest.h>

namespace {

struct Target {
    const char* name;
    int (*body)(const uint8_t* data, size_t size);
};

const Target kTargets[] = {
    {"info", xwdfuzz::fuzzInfo},
    {"load", xwdfuzz::fuzzLoad},
    {"row_converter", xwdfuzz::fuzzRowConverter},
    {"plane_combine", xwdfuzz::fuzzPlaneCombine},
};

TEST(FuzzReplay, KeptInputsStayFixed) {
    for (const Target& target : kTargets) {
        xwdtest::replayKeptInputs(XWD_FUZZ_DIR, target.name, target.body);
    }
}

} // namespace
