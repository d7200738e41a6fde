// fuzz_check.h: how a fuzz target reports a broken promise.
#ifndef XWD_FUZZ_CHECK_H
#define XWD_FUZZ_CHECK_H

namespace xwdfuzz {

// Writes `what` to standard error and aborts: the fuzzer keeps the input,
// the replay test fails.
[[noreturn]] void fuzzFail(const char* what);

inline void fuzzCheck(bool holds, const char* what) {
    if (!holds) {
        fuzzFail(what);
    }
}

} // namespace xwdfuzz

#endif // XWD_FUZZ_CHECK_H
