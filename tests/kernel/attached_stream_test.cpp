// A stream attached under a name (standard output) is opened by that name
// instead of a file, and is written in turn: front to back, each write
// where the last ended, never read back.
#include "test_pipe.h"

#include "xwd_kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr int32_t kWriteMode = 0x8302;

class AttachedStream : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pipe_.made());
        ASSERT_EQ(kernelAttachStream(kName, pipe_.writeEnd()), 1);
    }
    void TearDown() override { kernelDetachStream(kName); }
    // What the pipe holds, once every writer has gone.
    std::string drain() { return pipe_.drain(); }

    static constexpr const char* kName = "attached stream under test";
    xwdtest::TestPipe pipe_;
};

TEST_F(AttachedStream, TakesWritesFrontToBackWhereverTheSeeksLand) {
    const FileHandle file = hostOpen(kName, kWriteMode, 0x80);
    ASSERT_GE(file, 0);
    EXPECT_FALSE(std::filesystem::exists(kName)) << "no file of that name is made";
    hostSeek(file, 0, HOST_SEEK_FROM_START); // where the stream is: fine
    EXPECT_EQ(hostWrite(file, "header", 6), 6);
    hostSeek(file, 6, HOST_SEEK_FROM_START);
    EXPECT_EQ(hostWrite(file, "+rows", 5), 5);
    char byte = 0;
    EXPECT_EQ(hostRead(file, &byte, 1), 0) << "a stream is not read back";
    hostSeek(file, 2, HOST_SEEK_FROM_START); // back: a stream cannot
    EXPECT_EQ(hostWrite(file, "xx", 2), 0);
    hostSeek(file, 20, HOST_SEEK_FROM_START); // a gap: neither
    EXPECT_EQ(hostWrite(file, "xx", 2), 0);
    hostClose(file);
    EXPECT_EQ(drain(), "header+rows");
}

TEST_F(AttachedStream, NameIsTakenOnceAndGivenBack) {
    EXPECT_EQ(kernelAttachStream(kName, pipe_.writeEnd()), 0);
    kernelDetachStream(kName);
    EXPECT_LT(hostOpen(kName, 0x8000, 0x100), 0) << "detached: the name is a file again";
    EXPECT_EQ(kernelAttachStream(kName, pipe_.writeEnd()), 1);
}

} // namespace
