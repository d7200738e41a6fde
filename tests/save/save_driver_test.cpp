// The save driver's sequence: what the host is asked for, in which order,
// and what is left on disk when something fails.
#include "file_size_limit.h"
#include "load_harness.h"
#include "save_host.h"
#include "written_file.h"
#include "xwd_kernel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using xwdtest::Bytes;
using xwdtest::CallKind;
using xwdtest::HostBehaviour;
using xwdtest::HostCall;
using xwdtest::OutputPath;
using xwdtest::SaveHost;

// Drives fltSave through SaveHost, which records each callback as a HostCall, and checks the
// recorded calls, the returned status and the file left on disk. kindsOf and rowsAskedFor reduce a
// recording to lists, preparedSave and kPrepareRelease give the lists to expect, and dataStart
// tells where the rows begin in a file. The tests go from a normal save through early refusals,
// failing callbacks and row order to failing writes. The short-write test saves in a child
// process, because it limits file sizes and ends with _exit.
constexpr uint32_t kFlagsDuringSave = SaveHost::kHostFlags | SAVE_FLAG_FILTER;

std::vector<CallKind> kindsOf(const SaveHost& host) {
    // Sized up front because std::transform writes through begin() and adds no elements itself.
    std::vector<CallKind> kinds(host.calls().size());
    std::transform(host.calls().begin(), host.calls().end(), kinds.begin(),
                   [](const HostCall& call) { return call.kind; });
    return kinds;
}

std::vector<int32_t> rowsAskedFor(const SaveHost& host) {
    std::vector<int32_t> rows;
    for (const HostCall& call : host.calls()) {
        if (call.kind == CallKind::GetRow) {
            rows.push_back(call.rowIndex);
        }
    }
    return rows;
}

// The count is of rows asked for, not rows written: a GetRow that fails is still recorded, and
// Release follows it.
std::vector<CallKind> preparedSave(size_t rows) {
    std::vector<CallKind> kinds{CallKind::Prepare};
    kinds.insert(kinds.end(), rows, CallKind::GetRow);
    kinds.push_back(CallKind::Release);
    return kinds;
}

// The sequence when the save ends between prepare and the first row: prepare itself failed, the
// file could not be created, the requested depth was refused or an early write failed.
const std::vector<CallKind> kPrepareRelease = {CallKind::Prepare, CallKind::Release};

// Offset of the first pixel row. X11 has a 100-byte header, the name's NUL and 12 bytes an entry
// up to 8 bits: at 8 bits 101 + 12 * 256 = 3173. X10 has 40 bytes and 8 an entry, with 256 entries
// above 8 bits too: 40 + 8 * 256 = 2088.
int64_t dataStart(int32_t format, int32_t requested) {
    if (format == FMT_XWD_X11) {
        return requested > 8 ? 101 : 101 + 12 * (int64_t{1} << requested);
    }
    return 40 + 8 * (requested > 8 ? 256 : int64_t{1} << requested);
}

TEST(SaveDriver, AsksTheHostInOrderWithTheRequestsOwnWords) {
    for (const int32_t format : {FMT_XWD_X11, FMT_XWD_X10}) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        OutputPath out("order.xwd");
        SaveHost host(xwdtest::patternImage(4, 3, 8));
        ASSERT_EQ(host.save(out.path(), format, 8), FLT_OK);
        // Has to be an ASSERT: the checks below pick calls by position, and a shorter recording
        // would be indexed past its end.
        ASSERT_EQ(kindsOf(host), preparedSave(3));
        const HostCall& prepare = host.calls().front();
        EXPECT_EQ(prepare.depth, 8);
        EXPECT_EQ(prepare.rowCount, 1);
        EXPECT_EQ(prepare.flags, kFlagsDuringSave);
        // The host must be given the request's own flags word, not a copy; release is held to the
        // same address below.
        EXPECT_EQ(prepare.flagsAddress, host.requestFlagsAddress());
        EXPECT_EQ(prepare.firstWord, SaveHost::kFirstWord);
        EXPECT_EQ(prepare.secondWord, SaveHost::kSecondWord);
        EXPECT_FALSE(prepare.outputExists) << "the file is created after prepare";
        for (size_t i = 1; i <= 3; ++i) {
            const HostCall& getRow = host.calls()[i];
            EXPECT_EQ(getRow.rowCount, 1);
            EXPECT_EQ(getRow.flags, kFlagsDuringSave);
            EXPECT_EQ(getRow.firstWord, SaveHost::kFirstWord);
            EXPECT_EQ(getRow.secondWord, SaveHost::kSecondWord);
            EXPECT_TRUE(getRow.sameSlotsAsPrepare);
            // One file is open while rows are fetched, so each row can go to disk before the next
            // is asked for.
            EXPECT_EQ(getRow.openFiles, 1);
        }
        const HostCall& release = host.calls().back();
        EXPECT_TRUE(release.sameSlotsAsPrepare);
        EXPECT_EQ(release.flagsAddress, host.requestFlagsAddress());
        EXPECT_TRUE(release.outputExists);
        EXPECT_EQ(release.openFiles, 0) << "the file is closed before release";
        // The filter flag added for the save is still set after fltSave returns.
        EXPECT_EQ(host.requestFlags(), kFlagsDuringSave);
        EXPECT_TRUE(host.hostBytesUntouched());
    }
}

TEST(SaveDriver, RefusesBitmapDepthsBeforeAnythingElse) {
    for (const int32_t format : {FMT_XWD_X11, FMT_XWD_X10}) {
        for (const int32_t bits : {2, 0, 3, 7, 12, 64, -8}) {
            SCOPED_TRACE(::testing::Message() << "format " << format << " bits " << bits);
            xwdtest::HostImage image = xwdtest::patternImage(4, 2, 8);
            // The image is built at 8 bits and only then given the odd depth, so the pattern
            // itself stays well formed. The requested depth of 8 is valid, which leaves the
            // bitmap's depth as the cause of the error.
            image.bits = bits;
            OutputPath out("depth.xwd");
            SaveHost host(image);
            EXPECT_EQ(host.save(out.path(), format, 8), FLT_ERR_DEPTH);
            EXPECT_TRUE(host.calls().empty()) << "prepare must not be reached";
            EXPECT_FALSE(out.exists());
            // The flags are as the host set them, so the depth check comes before the filter flag
            // is added.
            EXPECT_EQ(host.requestFlags(), SaveHost::kHostFlags);
        }
    }
}

TEST(SaveDriver, UnknownFormatWritesNothingAndFails) {
    for (const int32_t format : {0, 131, 134, -1}) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        OutputPath out("unknown.xwd");
        SaveHost host(xwdtest::patternImage(4, 2, 8));
        EXPECT_EQ(host.save(out.path(), format, 8), FLT_ERR_FORMAT);
        EXPECT_TRUE(host.calls().empty());
        EXPECT_FALSE(out.exists());
        // Here the filter flag is already set although prepare was not called. With the test above
        // this fixes the order: bitmap depth, flag, format, then prepare.
        EXPECT_EQ(host.requestFlags(), kFlagsDuringSave);
    }
}

TEST(SaveDriver, UnsupportedRequestedDepthLeavesAnEmptyFileAfterRelease) {
    struct Case {
        // The depth the host is asked to prepare. Requests of 8 or less are passed on as they are;
        // above 8, X11 asks for 32 when given 12 and X10 asks for 8.
        int32_t format, requested, preparedDepth;
    };
    // Comparisons are signed: a negative request is "8 or less".
    const Case cases[] = {
        {FMT_XWD_X11, 2, 2}, {FMT_XWD_X11, 12, 32}, {FMT_XWD_X11, -3, -3},
        {FMT_XWD_X10, 2, 2}, {FMT_XWD_X10, 12, 8},  {FMT_XWD_X10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " requested " << c.requested);
        OutputPath out("requested.xwd");
        SaveHost host(xwdtest::patternImage(4, 2, 24));
        EXPECT_EQ(host.save(out.path(), c.format, c.requested), FLT_ERR_DEPTH);
        // The requested depth is judged only after prepare has succeeded and the file has been
        // created, hence a release and a file of zero bytes.
        ASSERT_EQ(kindsOf(host), kPrepareRelease);
        EXPECT_EQ(host.calls().front().depth, c.preparedDepth);
        EXPECT_TRUE(host.calls().back().sameSlotsAsPrepare);
        EXPECT_TRUE(out.exists());
        EXPECT_TRUE(xwdtest::readWholeFile(out.path()).empty());
    }
}

TEST(SaveDriver, PrepareResultsBelowOneAreReturnedAfterReleaseWithoutAFile) {
    struct Case {
        int32_t prepareResult, status;
        bool fileWritten;
    };
    // A result below 1 comes back unchanged as the status, 0 included, and the host is still told
    // to release. A result of 3 counts as success but is not passed on: the status is FLT_OK.
    const Case cases[] = {{-1, -1, false}, {0, 0, false}, {-27, -27, false}, {3, FLT_OK, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "prepare result " << c.prepareResult);
        HostBehaviour behaviour;
        behaviour.prepareResult = c.prepareResult;
        OutputPath out("prepare.xwd");
        SaveHost host(xwdtest::patternImage(4, 2, 8), 0, behaviour);
        EXPECT_EQ(host.save(out.path(), FMT_XWD_X11, 8), c.status);
        EXPECT_EQ(kindsOf(host), c.fileWritten ? preparedSave(2) : kPrepareRelease);
        EXPECT_EQ(out.exists(), c.fileWritten);
    }
}

TEST(SaveDriver, GetRowResultsOfOneOrMoreKeepGoingAndBelowOneEndTheSave) {
    struct Case {
        int32_t everyRow;
        // One row may answer differently from the rest. In {1, 1, 0, 0, 2, 1} row 0 succeeds and
        // row 1 returns 0, so two rows are asked for, one is written and the status is 0.
        int32_t atRow, atResult; // atRow -1: none
        int32_t status;
        size_t rowsAsked, rowsWritten;
    };
    const Case cases[] = {
        {2, -1, 0, FLT_OK, 4, 4}, {1, 2, 7, FLT_OK, 4, 4}, {1, 1, 0, 0, 2, 1},
        {2, 2, -7, -7, 3, 2},     {1, 0, -1, -1, 1, 0},
    };
    for (const int32_t format : {FMT_XWD_X11, FMT_XWD_X10}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "format " << format << " every row " << c.everyRow
                                              << " row " << c.atRow);
            HostBehaviour behaviour;
            behaviour.getRowResult = c.everyRow;
            if (c.atRow >= 0) {
                behaviour.getRowAt[c.atRow] = c.atResult;
            }
            OutputPath out("rows.xwd");
            SaveHost host(xwdtest::patternImage(5, 4, 8), 0, behaviour);
            EXPECT_EQ(host.save(out.path(), format, 8), c.status);
            EXPECT_EQ(kindsOf(host), preparedSave(c.rowsAsked));
            const Bytes file = xwdtest::readWholeFile(out.path());
            const size_t rowBytes = static_cast<size_t>(host.prepared().rowBytes);
            // Rows written before the failure stay in the file, and nothing of the failing row is
            // added. For the -7 case in X11, with 8-byte rows, that is 3173 + 2 * 8 = 3189 bytes.
            EXPECT_EQ(file.size(), dataStart(format, 8) + c.rowsWritten * rowBytes);
        }
    }
}

TEST(SaveDriver, RowsFollowTheBitmapsRowOrder) {
    struct Case {
        // Only ROW_ORDER_BOTTOM_UP reverses the rows. The values 0, 1 and 3 all start at row 0, so
        // the field is compared for equality with that constant and not tested as true or false.
        int32_t rowOrder;
        std::vector<int32_t> rows;
    };
    const Case cases[] = {
        {ROW_ORDER_BOTTOM_UP, {2, 1, 0}}, {0, {0, 1, 2}}, {1, {0, 1, 2}}, {3, {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row order " << c.rowOrder);
        OutputPath out("order.xwd");
        SaveHost host(xwdtest::patternImage(5, 3, 24), c.rowOrder);
        ASSERT_EQ(host.save(out.path(), FMT_XWD_X11, 24), FLT_OK);
        EXPECT_EQ(rowsAskedFor(host), c.rows);
        const Bytes file = xwdtest::readWholeFile(out.path());
        const size_t rowBytes = static_cast<size_t>(host.prepared().rowBytes);
        ASSERT_EQ(file.size(), 101 + 3 * rowBytes);
        // File rows are compared with the prepared rows in the order they were asked for: in the
        // bottom-up case file row 0 must hold prepared row 2.
        for (size_t fileRow = 0; fileRow < 3; ++fileRow) {
            EXPECT_EQ(xwdtest::fileRow(file, 101, rowBytes, fileRow),
                      host.prepared().rows[static_cast<size_t>(c.rows[fileRow])])
                << "file row " << fileRow;
        }
    }
}

TEST(SaveDriver, FileThatCannotBeCreatedGivesCreateErrorAfterRelease) {
    SaveHost host(xwdtest::patternImage(4, 2, 8));
    // The folder does not exist, so creation fails after prepare has succeeded; the host's
    // prepared bitmap must still be released.
    EXPECT_EQ(host.save("/nonexistent-folder/out.xwd", FMT_XWD_X11, 8), FLT_ERR_CREATE);
    EXPECT_EQ(kindsOf(host), kPrepareRelease);
}

TEST(SaveDriver, WritesToAFullDeviceFail) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (const int32_t format : {FMT_XWD_X11, FMT_XWD_X10}) {
        SaveHost host(xwdtest::patternImage(4, 2, 8));
        // /dev/full can be opened, but writes to it fail for lack of space, so this reaches the
        // write error and not the create error.
        EXPECT_EQ(host.save("/dev/full", format, 8), FLT_ERR_WRITE) << "format " << format;
        // No row is asked for, so the failure must be noticed before the pixel data. If the early
        // writes sat in a buffer until close, GetRow calls would appear here.
        EXPECT_EQ(kindsOf(host), kPrepareRelease);
    }
}

TEST(SaveDriver, RequestWithoutCallbacksIsRefused) {
    BitmapHandle bitmap{};
    bitmap.bitsPerPixel = 8;
    bitmap.height = 1;
    OutputPath out("callbacks.xwd");
    // Value-initialised, so the members not set below stay zero, the callbacks among them. The
    // name, bitmap, depth and format are all filled in, which leaves the callbacks as the reason
    // for the refusal.
    SaveRequest request{};
    request.fileName = out.path().c_str();
    request.bitmap = &bitmap;
    request.requestedBitsPerPixel = 8;
    request.format = FMT_XWD_X11;
    EXPECT_EQ(fltSave(&request), FLT_ERR_ARGUMENT);
    EXPECT_FALSE(out.exists());
    EXPECT_EQ(fltSave(nullptr), FLT_ERR_ARGUMENT);
}

// A file that may grow to `limit` bytes only: each stage's short write must
// be reported, and the file keeps what was written before it.
struct ShortWriteCase {
    const char* stage;
    int32_t format;
    uint64_t limit;
};

// Must run in the child process of EXPECT_EXIT: it does not return, and its outcome travels in the
// exit code.
void saveUnderSizeLimit(const std::string& path, int32_t format, uint64_t limit) {
    const xwdtest::FileSizeLimit sizeLimit(limit); // a write past it then just fails
    // Built after the limit is set, so the limit is in force for the whole save.
    SaveHost host(xwdtest::patternImage(5, 3, 8));
    const int32_t status = host.save(path, format, 8);
    const bool released = !host.calls().empty() && host.calls().back().kind == CallKind::Release;
    // Exit codes cannot be negative, so the error status is negated; 100 stands for a save that
    // did not end with a release. _exit leaves without running destructors, so the caller's
    // OutputPath is not torn down in the child.
    _exit(released ? -status : 100);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the child
// process apart from whatever later tests start.
TEST(SaveShortWriteDeathTest, EveryStageReportsAShortWrite) {
    if (!xwdtest::FileSizeLimit::kAvailable) {
        GTEST_SKIP() << xwdtest::FileSizeLimit::kMissing;
    }
    // Each limit falls inside the stage it names. 60 cuts the 100-byte header, 100 leaves no room
    // for the name's NUL, and 601 lies in the map, which ends at 3173. 3173 + 8 + 3 allows one
    // 8-byte row and 3 bytes of the next. For X10, 340 lies in the map between 40 and 2088, and
    // 2089 allows one byte of the first row.
    const ShortWriteCase cases[] = {
        {"X11 header", FMT_XWD_X11, 60},
        {"X11 window name", FMT_XWD_X11, 100},
        {"X11 colour map", FMT_XWD_X11, 101 + 500},
        {"X11 second row", FMT_XWD_X11, 3173 + 8 + 3},
        {"X10 header", FMT_XWD_X10, 20},
        {"X10 colour map", FMT_XWD_X10, 40 + 300},
        {"X10 first row", FMT_XWD_X10, 2088 + 1},
    };
    for (const ShortWriteCase& c : cases) {
        SCOPED_TRACE(c.stage);
        OutputPath complete("complete.xwd");
        // The same image and format as in saveUnderSizeLimit, saved without a limit, to give the
        // bytes the cut file must begin with.
        SaveHost host(xwdtest::patternImage(5, 3, 8));
        ASSERT_EQ(host.save(complete.path(), c.format, 8), FLT_OK);
        const Bytes whole = xwdtest::readWholeFile(complete.path());
        OutputPath out("short.xwd");
        EXPECT_EXIT(saveUnderSizeLimit(out.path(), c.format, c.limit),
                    ::testing::ExitedWithCode(-FLT_ERR_WRITE), "");
        const Bytes partial = xwdtest::readWholeFile(out.path());
        // An ASSERT, because std::equal below takes no end for `whole`: a partial file longer than
        // the complete one would be compared past its end.
        ASSERT_EQ(partial.size(), c.limit) << "the partly written file stays";
        EXPECT_TRUE(std::equal(partial.begin(), partial.end(), whole.begin()));
    }
}

} // namespace
