// kept_inputs.h: replaying what the fuzzers keep, through the very bodies
// the fuzzers run, so that the test suite of every build holds each fixed
// fault fixed.
#ifndef XWD_TESTS_KEPT_INPUTS_H
#define XWD_TESTS_KEPT_INPUTS_H

#include <cstddef>
#include <cstdint>

namespace xwdtest {

using FuzzBody = int (*)(const uint8_t* data, size_t size);

// Every input in fuzz/regressions/<target>/ (which must exist) and in the
// committed corpus fuzz/corpus/<target>/ when there is one, run through
// `body`, which aborts on a broken promise; each must return 0. Failures
// are reported through the test framework.
void replayKeptInputs(const char* fuzzFolder, const char* target, FuzzBody body);

} // namespace xwdtest

#endif // XWD_TESTS_KEPT_INPUTS_H
