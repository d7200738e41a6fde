// Writes through the kernel's FileHandles give exactly the file that each
// write going straight to disk would, whatever their sizes and order, and a
// write that cannot be stored fails when it is made, not at close.
#include "file_size_limit.h"
#include "load_harness.h"
#include "temp_folder.h"

#include "xwd_kernel.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using xwdtest::Bytes;

constexpr int32_t kWriteMode = 0x8302;
constexpr int32_t kReadMode = 0x8000;
constexpr size_t kKiB = 1024;

// One step of a writer: write `length` bytes at the position, or seek first.
struct Step {
    int64_t seekTo; // -1: carry on where the last write ended
    size_t length;
};

// Bytes that differ from step to step and from place to place.
Bytes patternBytes(size_t length, size_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        // The multiplier 31 is odd, so i * 31 alone repeats every 256 bytes; adding i >> 9 shifts
        // the pattern by one each 512 bytes. With seed 0, byte 0 is 0 and byte 512 is 1, so data
        // stored a whole block out of place still shows.
        bytes[i] = static_cast<uint8_t>((i * 31 + seed * 7 + (i >> 9)) & 0xFF);
    }
    return bytes;
}

// Writes the steps through the kernel and into a model of the file.
Bytes writeSteps(const std::string& path, const std::vector<Step>& steps) {
    Bytes model;
    const FileHandle file = hostOpen(path.c_str(), kWriteMode, 0x80);
    // GoogleTest's ASSERT macros need a function returning void, so a failure here is only
    // recorded and the steps still run.
    EXPECT_GE(file, 0);
    int64_t position = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        // A step with -1 makes no seek, so it relies on the kernel's own position standing where
        // the last write ended.
        if (steps[i].seekTo >= 0) {
            position = steps[i].seekTo;
            hostSeek(file, position, HOST_SEEK_FROM_START);
        }
        // The step index is the seed, so an overwrite lays down other bytes than the ones it
        // covers.
        const Bytes bytes = patternBytes(steps[i].length, i);
        EXPECT_EQ(hostWrite(file, bytes.data(), static_cast<int32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()))
            << "step " << i;
        const size_t end = static_cast<size_t>(position) + bytes.size();
        // The model grows but never shrinks, and new space is zero, as a hole in a file reads. In
        // the hole case, 5000 bytes at 307200 make it 312200 long with zeros from byte 100; the 50
        // bytes at 200 then change the hole but not the length.
        model.resize(std::max(model.size(), end), 0);
        std::copy(bytes.begin(), bytes.end(), model.begin() + position);
        position = static_cast<int64_t>(end);
    }
    hostClose(file);
    return model;
}

// The bytes the file system holds for the file, whatever its length.
int64_t allocatedBytes(const std::string& path) {
#ifdef _WIN32
    // Only the attributes are asked for, and all sharing is allowed, so the query gets by without
    // access to the data.
    const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    FILE_STANDARD_INFO info;
    const BOOL read = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
    CloseHandle(file);
    return read != 0 ? static_cast<int64_t>(info.AllocationSize.QuadPart) : -1;
#else
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        return -1;
    }
    // st_blocks counts units of 512 bytes, whatever block size the file system uses: 102400 bytes
    // on disk are reported as 200.
    return static_cast<int64_t>(status.st_blocks) * 512;
#endif
}

std::vector<Step> rows(size_t count, size_t length) {
    // The 100-byte header puts the rows off alignment. With rows of 16 KiB + 4, row k starts 100 +
    // 4k bytes past a multiple of 16 KiB, so none of the 100 rows starts on one.
    std::vector<Step> steps{{0, 100}}; // a header, then the rows after it
    steps.insert(steps.end(), count, Step{-1, length});
    return steps;
}

TEST(FileWrites, GiveTheFileThatTheWritesDescribe) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the mixed case the 10 and 3 byte writes make up the 13 that the last one lacks, so the
    // file ends at exactly 956 KiB.
    const Case cases[] = {
        {"nothing written", {}},
        {"one byte", {{0, 1}}},
        {"rows crossing block ends", rows(100, 16 * kKiB + 4)},
        {"rows of one byte", rows(3000, 1)},
        {"writes longer than a block", rows(3, 600 * kKiB)},
        {"short and long mixed", {{0, 10}, {-1, 700 * kKiB}, {-1, 3}, {-1, 256 * kKiB - 13}}},
        {"header rewritten after the rows", {{0, 100}, {-1, 900 * kKiB}, {0, 100}}},
        {"a hole left by a seek", {{0, 100}, {300 * kKiB, 5000}, {200, 50}}},
        {"overwrite inside gathered bytes", {{0, 8000}, {100, 100}, {-1, 9000}}},
    };
    const xwdtest::TempFolder folder("xwdkernel");
    for (const Case& c : cases) {
        // The cases share one path, so opening for writing must also empty the old file: the 3100
        // bytes of one-byte rows follow a file of 1638900, and a tail left over would fail the
        // comparison.
        const std::string path = folder.path() + "/out.bin";
        const Bytes expected = writeSteps(path, c.steps);
        EXPECT_EQ(xwdtest::readWholeFile(path), expected) << c.name;
    }
}

TEST(FileWrites, ReadsAndSizesSeeWhatWasWritten) {
    const xwdtest::TempFolder folder("xwdkernel");
    const std::string path = folder.path() + "/out.bin";
    const FileHandle file = hostOpen(path.c_str(), kWriteMode, 0x80);
    ASSERT_GE(file, 0);
    const Bytes first = patternBytes(5000, 1);
    ASSERT_EQ(hostWrite(file, first.data(), 5000), 5000);

    // Nothing has been closed yet, so the end must be found at 5000 even if those bytes are not on
    // disk. A seek to a smaller size would let the second write overwrite the first.
    hostSeek(file, 0, 2); // from the end: the gathered bytes count
    const Bytes second = patternBytes(3000, 2);
    ASSERT_EQ(hostWrite(file, second.data(), 3000), 3000);

    Bytes back(8000);
    // The same handle reads back both writes in one call, across the join at 5000, with no close
    // in between to push them out.
    hostSeek(file, 0, HOST_SEEK_FROM_START);
    ASSERT_EQ(hostRead(file, back.data(), 8000), 8000);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), back.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), back.begin() + 5000));
    hostClose(file);
}

TEST(FileWrites, SpaceHeldForGatheringIsGivenBackAtClose) {
    const xwdtest::TempFolder folder("xwdkernel");
    const std::string path = folder.path() + "/out.bin";
    writeSteps(path, {{0, 100000}});
    std::error_code error;
    // With an error code this call does not throw; on failure it returns the largest value, which
    // fails the comparison.
    EXPECT_EQ(std::filesystem::file_size(path, error), 100000u);
    const int64_t allocated = allocatedBytes(path);
    ASSERT_GE(allocated, 0);
    // The allowance of 64 KiB leaves room for the file system rounding up to whole blocks, so the
    // limit is 165536 bytes.
    EXPECT_LT(allocated, 100000 + 64 * 1024) << "blocks reserved past the end stayed with the file";
}

TEST(FileWrites, AWritePastAFileSizeLimitFailsWhenMade) {
    const xwdtest::TempFolder folder("xwdkernel");
    const std::string path = folder.path() + "/out.bin";
    if (!xwdtest::FileSizeLimit::kAvailable) {
        GTEST_SKIP() << xwdtest::FileSizeLimit::kMissing;
    }
    const xwdtest::FileSizeLimit limit(100 * kKiB);
    ASSERT_TRUE(limit.set());
    const FileHandle file = hostOpen(path.c_str(), kWriteMode, 0x80);
    ASSERT_GE(file, 0);
    const Bytes row = patternBytes(16 * kKiB, 3);
    int32_t written = 0;
    int rowsTaken = 0;
    // The loop ends at the first short or failed write, whose result stays in `written`; the bound
    // of 10 ends it if the limit never takes effect. Six rows are 98304 bytes and fit in 102400,
    // while a seventh would need 114688.
    while (rowsTaken < 10 && (written = hostWrite(file, row.data(), 16 * 1024)) == 16 * 1024) {
        ++rowsTaken;
    }
    hostClose(file);
    EXPECT_EQ(rowsTaken, 6) << "the seventh row crosses 100 KiB";
    // The seventh row may be stored in part, as 4096 bytes are still free, so anything short of a
    // full row counts as failure.
    EXPECT_LT(written, 16 * 1024);
}

TEST(FileWrites, ReadOnlyAndMemoryFilesTakeNoWrites) {
    const xwdtest::TempFolder folder("xwdkernel");
    const std::string path = folder.path() + "/in.bin";
    // The file must exist before it can be opened for reading only.
    writeSteps(path, {{0, 10}});
    const uint8_t byte = 1;
    const FileHandle readOnly = hostOpen(path.c_str(), kReadMode, 0x100);
    ASSERT_GE(readOnly, 0);
    EXPECT_EQ(hostWrite(readOnly, &byte, 1), 0);
    hostClose(readOnly);
    const uint8_t memory[4] = {};
    const FileHandle inMemory = kernelOpenMemory(memory, sizeof memory);
    EXPECT_EQ(hostWrite(inMemory, &byte, 1), 0);
    hostClose(inMemory);
}

} // namespace
