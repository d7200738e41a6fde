// The host records are laid out for a 32-bit host, and host_api.h checks
// their offsets at compile time for the pointer width it is compiled with.
// Those checks prove the 32-bit layout only if the build really produced
// 32-bit code; a toolchain that quietly fell back to the machine's own width
// would check the 64-bit layout instead and pass.
#include "host_api.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(TargetWidth, CodeHasThePointerWidthTheToolchainDeclares) {
    EXPECT_EQ(sizeof(void*), static_cast<size_t>(XWD_TARGET_POINTER_BYTES));
    EXPECT_EQ(sizeof(uintptr_t), static_cast<size_t>(XWD_TARGET_POINTER_BYTES));
}
