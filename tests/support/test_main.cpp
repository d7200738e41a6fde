// The test runner: every test must end with no file open and no palette
// alive in the kernel.
#include "xwd_kernel.h"

#include <gtest/gtest.h>

namespace {

class KernelLeakCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        (void)test;
        EXPECT_EQ(kernelOpenFileCount(), 0) << "a file handle was left open";
        EXPECT_EQ(kernelPaletteCount(), 0) << "a palette was left alive";
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new KernelLeakCheck);
    return RUN_ALL_TESTS();
}
