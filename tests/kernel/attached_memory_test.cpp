// Bytes attached under a name are what hostOpen gives for that name, read
// only, as a host without /proc hands the filter a file it holds in memory.
#include "xwd_kernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Six bytes are attached under a name before each test and detached after it, and the tests use
// that name through the host's open, read, seek, write and close calls as they would a file.
// Attaching returns 1 when the name is taken on and 0 when it is refused; a failed open gives a
// negative handle.
constexpr int32_t kReadMode = 0x8000;
constexpr int32_t kWriteMode = 0x8302;
constexpr const char* kName = "attached memory under test";
constexpr std::array<uint8_t, 6> kBytes{'h', 'e', 'a', 'd', 'e', 'r'};

class AttachedMemory : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(kernelAttachMemory(kName, kBytes.data(), kBytes.size()), 1); }
    void TearDown() override { kernelDetachStream(kName); }
};

TEST_F(AttachedMemory, ReadsSeeksAndEndsLikeAFile) {
    const FileHandle file = hostOpen(kName, kReadMode, HOST_PERMISSION_READ);
    ASSERT_GE(file, 0);
    std::array<char, 8> text{};
    hostSeek(file, 2, HOST_SEEK_FROM_START);
    // The seek left the position at byte 2 of 6, so 4 of the 8 bytes asked for are there.
    EXPECT_EQ(hostRead(file, text.data(), 8), 4) << "a read stops at the end of the bytes";
    EXPECT_EQ(std::memcmp(text.data(), "ader", 4), 0);
    // Origin 2 is the end of the bytes: 6 - 3 = 3, the position of the d.
    hostSeek(file, -3, 2);
    EXPECT_EQ(hostRead(file, text.data(), 1), 1);
    EXPECT_EQ(text[0], 'd') << "a seek from the end counts from the last byte";
    EXPECT_EQ(hostWrite(file, "x", 1), 0) << "attached memory is read only";
    hostClose(file);
    EXPECT_EQ(kernelOpenFileCount(), 0);
}

TEST_F(AttachedMemory, IsNoTargetForWritingAndIsNamedOnce) {
    EXPECT_LT(hostOpen(kName, kWriteMode, HOST_PERMISSION_WRITE), 0)
        << "opening the name to write makes no file and leaves the bytes alone";
    EXPECT_EQ(kernelAttachMemory(kName, kBytes.data(), kBytes.size()), 0);
    EXPECT_EQ(kernelAttachStream(kName, 1), 0) << "a name is a stream or memory, not both";
    kernelDetachStream(kName);
    EXPECT_LT(hostOpen(kName, kReadMode, HOST_PERMISSION_READ), 0) << "detached: a file again";
    // Detaching frees the name, so attaching it has to work again; this also leaves TearDown a
    // name to detach.
    EXPECT_EQ(kernelAttachMemory(kName, kBytes.data(), kBytes.size()), 1);
}

} // namespace
