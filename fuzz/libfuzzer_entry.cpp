// The libFuzzer entry point of one target; XWD_FUZZ_TARGET names its body
// (see fuzz_targets.h), so each fuzzer is this file built once more.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return xwdfuzz::XWD_FUZZ_TARGET(data, size);
}
