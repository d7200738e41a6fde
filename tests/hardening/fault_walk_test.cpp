// Every failure of the host, one at a time: for each file, a clean load
// counts the host calls of each kind; then each call in turn is made to
// fail (and each read to move fewer bytes) and the load must end with the
// documented status, having closed its file, released every buffer, made
// no row callback after the failure, and installed a palette only once the
// colour map was read and the host palette made, before the first row.
#include "fault_plan.h"
#include "hardening_fixtures.h"
#include "load_harness.h"

#include "xwd_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using xwdtest::Bytes;
using xwdtest::FaultKind;
using xwdtest::FaultPoint;

constexpr PaletteHandle kUntouched = 0xA5A5A5A5u;
constexpr uint64_t kLargestRealFile = uint64_t{48} * 1024;

struct LoadRun {
    int32_t status = 0;
    PaletteHandle palette = kUntouched; // as the bitmap holds it after the load
    std::vector<uint8_t> paletteEntries;
    std::vector<Bytes> rows;
    bool rowAfterFault = false;
    bool paletteMissingAtFirstRow = false;
    bool paletteChangedDuringRows = false;
    int32_t openFilesAfter = 0;
    int64_t liveBuffersAfter = 0;
    int32_t palettesAliveAfter = 0; // once the installed one is released
};

struct Watcher {
    uint64_t rowBytes = 0;
    LoadRun* run = nullptr;
    PaletteHandle atFirstRow = 0;
};

int32_t watchRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t, int32_t,
                 int32_t, uint32_t) {
    Watcher* watcher = static_cast<Watcher*>(userData);
    LoadRun& run = *watcher->run;
    run.rowAfterFault = run.rowAfterFault || xwdtest::faultFired();
    if (run.rows.empty()) {
        run.paletteMissingAtFirstRow = bitmap->palette == kUntouched;
        watcher->atFirstRow = bitmap->palette;
    }
    run.paletteChangedDuringRows =
        run.paletteChangedDuringRows || bitmap->palette != watcher->atFirstRow;
    run.rows.emplace_back(row, row + watcher->rowBytes);
    return FLT_OK;
}

LoadRun runLoad(const std::string& path, uint64_t rowBytes) {
    LoadRun run;
    Watcher watcher;
    watcher.rowBytes = rowBytes;
    watcher.run = &run;
    BitmapHandle bitmap{};
    bitmap.palette = kUntouched;
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = watchRow;
    request.userData = &watcher;
    run.status = fltLoad(&request);
    run.palette = bitmap.palette;
    run.openFilesAfter = kernelOpenFileCount();
    run.liveBuffersAfter = xwdtest::liveBuffers();
    if (bitmap.palette != kUntouched && bitmap.palette != 0) {
        run.paletteEntries = xwdtest::paletteEntriesOf(bitmap.palette);
        kernelReleasePalette(bitmap.palette);
    }
    run.palettesAliveAfter = kernelPaletteCount();
    return run;
}

// Bytes of each host row, as fltInfo describes the file.
uint64_t hostRowBytesOf(const Bytes& file) {
    FileInfo info{};
    if (xwdtest::infoOf(file, &info) != FLT_OK) {
        return 0;
    }
    return xwdtest::hostRowBytes(static_cast<uint32_t>(info.width),
                                 static_cast<uint32_t>(info.bitsPerPixel));
}

int32_t statusFor(FaultPoint point) {
    switch (point) {
    case FaultPoint::Open:
        return FLT_ERR_OPEN;
    case FaultPoint::Read:
        return FLT_ERR_READ;
    case FaultPoint::Palette:
        return FLT_ERR_FORMAT; // the filter's word for every palette failure
    case FaultPoint::Allocation:
        return FLT_ERR_MEMORY;
    case FaultPoint::Seek:
    case FaultPoint::Write:
        break;
    }
    return 0;
}

// The place of the first palette request in a clean load's calls, counted
// from 1; 0 when the load asks for none.
uint64_t paletteRequestCall(const std::vector<FaultPoint>& trace) {
    const auto found = std::find(trace.begin(), trace.end(), FaultPoint::Palette);
    return found == trace.end() ? 0 : static_cast<uint64_t>(found - trace.begin()) + 1;
}

void expectNothingLeft(const LoadRun& run, const std::string& where) {
    EXPECT_EQ(run.openFilesAfter, 0) << where << ": file left open";
    EXPECT_EQ(run.liveBuffersAfter, 0) << where << ": buffer left allocated";
    EXPECT_EQ(run.palettesAliveAfter, 0) << where << ": palette made but not installed";
    EXPECT_FALSE(run.paletteMissingAtFirstRow) << where << ": row before the palette";
    EXPECT_FALSE(run.paletteChangedDuringRows) << where << ": palette changed among rows";
}

struct CleanLoad {
    std::string path;
    uint64_t rowBytes = 0;
    LoadRun run;
    uint64_t calls[xwdtest::kFaultPointCount] = {};
    uint64_t paletteCall = 0;
};

CleanLoad cleanLoad(const xwdtest::NamedFile& file) {
    CleanLoad clean;
    clean.path = xwdtest::writeTempFile(file.bytes);
    clean.rowBytes = hostRowBytesOf(file.bytes);
    xwdtest::resetFaultPlan();
    clean.run = runLoad(clean.path, clean.rowBytes);
    for (int point = 0; point < xwdtest::kFaultPointCount; ++point) {
        clean.calls[point] = xwdtest::callsOf(static_cast<FaultPoint>(point));
    }
    clean.paletteCall = paletteRequestCall(xwdtest::faultTrace());
    return clean;
}

void expectFailStop(const CleanLoad& clean, const LoadRun& run, FaultPoint point,
                    const std::string& where) {
    EXPECT_EQ(run.status, statusFor(point)) << where;
    EXPECT_FALSE(run.rowAfterFault) << where << ": row callback after the failure";
    ASSERT_LE(run.rows.size(), clean.run.rows.size()) << where;
    EXPECT_TRUE(std::equal(run.rows.begin(), run.rows.end(), clean.run.rows.begin()))
        << where << ": rows before the failure differ from a clean load's";
    if (clean.paletteCall == 0) {
        // A file of no palette: the bitmap gets 0 or, before that step, nothing.
        EXPECT_TRUE(run.palette == kUntouched || run.palette == 0) << where;
    } else if (xwdtest::callsWhenFired() <= clean.paletteCall) {
        EXPECT_EQ(run.palette, kUntouched) << where << ": palette installed without being made";
    } else {
        // Made before the failure: installed, and the same as a clean load's.
        EXPECT_NE(run.palette, kUntouched) << where << ": palette made but not installed";
        EXPECT_EQ(run.paletteEntries, clean.run.paletteEntries) << where << ": palette differs";
    }
    expectNothingLeft(run, where);
}

std::string describe(const std::string& file, FaultPoint point, uint64_t k, FaultKind kind) {
    return file + ": " + xwdtest::faultPointName(point) + " " + std::to_string(k) +
           (kind == FaultKind::MoveLess ? " moves less" : " fails");
}

// Walks k over every call of `point` that a clean load makes, and one past.
void walkFailStop(const xwdtest::NamedFile& file, const CleanLoad& clean, FaultPoint point,
                  FaultKind kind) {
    const uint64_t calls = clean.calls[static_cast<int>(point)];
    for (uint64_t k = 1; k <= calls + 1; ++k) {
        const std::string where = describe(file.name, point, k, kind);
        xwdtest::resetFaultPlan();
        xwdtest::armFault(point, k, kind);
        const LoadRun run = runLoad(clean.path, clean.rowBytes);
        if (k > calls) {
            EXPECT_FALSE(xwdtest::faultFired()) << where << ": more calls than a clean load";
            EXPECT_EQ(run.status, FLT_OK) << where;
            EXPECT_EQ(run.rows, clean.run.rows) << where;
            continue;
        }
        ASSERT_TRUE(xwdtest::faultFired()) << where << ": the load took another path";
        expectFailStop(clean, run, point, where);
    }
}

// A seek the kernel ignores cannot be noticed by the filter; whatever it
// then reads, it must end the load cleanly with a documented status.
void walkIgnoredSeeks(const xwdtest::NamedFile& file, const CleanLoad& clean) {
    const uint64_t calls = clean.calls[static_cast<int>(FaultPoint::Seek)];
    for (uint64_t k = 1; k <= calls; ++k) {
        const std::string where = describe(file.name, FaultPoint::Seek, k, FaultKind::Fail);
        xwdtest::resetFaultPlan();
        xwdtest::armFault(FaultPoint::Seek, k, FaultKind::Fail);
        const LoadRun run = runLoad(clean.path, clean.rowBytes);
        const int32_t documented[] = {FLT_OK, FLT_ERR_READ, FLT_ERR_FORMAT, FLT_ERR_MEMORY};
        EXPECT_NE(std::find(std::begin(documented), std::end(documented), run.status),
                  std::end(documented))
            << where << ": status " << run.status;
        expectNothingLeft(run, where);
    }
}

std::vector<xwdtest::NamedFile> walkedFiles() {
    std::vector<xwdtest::NamedFile> files = xwdtest::craftedLoadFiles();
    xwdtest::appendRealFiles(&files, XWD_TEST_DATA_DIR, kLargestRealFile);
    return files;
}

TEST(FaultWalk, EveryFailingHostCallDuringALoad) {
    for (const xwdtest::NamedFile& file : walkedFiles()) {
        const CleanLoad clean = cleanLoad(file);
        if (clean.run.status != FLT_OK) {
            std::remove(clean.path.c_str());
            continue; // real fixtures of unsupported kinds are another test's business
        }
        ASSERT_FALSE(clean.run.rows.empty()) << file.name;
        ASSERT_GT(clean.calls[static_cast<int>(FaultPoint::Read)], 0u) << file.name;
        ASSERT_GT(clean.calls[static_cast<int>(FaultPoint::Allocation)], 0u) << file.name;
        for (FaultPoint point :
             {FaultPoint::Open, FaultPoint::Read, FaultPoint::Palette, FaultPoint::Allocation}) {
            walkFailStop(file, clean, point, FaultKind::Fail);
        }
        walkFailStop(file, clean, FaultPoint::Read, FaultKind::MoveLess);
        walkIgnoredSeeks(file, clean);
        std::remove(clean.path.c_str());
    }
}

struct InfoWalk {
    FaultPoint point;
    FaultKind kind;
    uint64_t calls;
    int32_t status;
};

void walkInfo(const std::string& name, const FileInfoRequest& base, const InfoWalk& walk) {
    for (uint64_t k = 1; k <= walk.calls; ++k) {
        const std::string where = describe(name, walk.point, k, walk.kind);
        xwdtest::resetFaultPlan();
        xwdtest::armFault(walk.point, k, walk.kind);
        FileInfo info;
        std::memset(&info, 0x5A, sizeof info);
        const FileInfo untouched = info;
        FileInfoRequest request = base;
        request.info = &info;
        EXPECT_EQ(fltInfo(&request), walk.status) << where;
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0) << where << ": record changed";
        EXPECT_EQ(xwdtest::liveBuffers(), 0) << where << ": buffer left allocated";
    }
}

// fltInfo on a file the host holds open: every failing read or allocation
// gives its status and leaves the record as it was.
TEST(FaultWalk, EveryFailingHostCallDuringInfo) {
    for (const xwdtest::NamedFile& file : walkedFiles()) {
        const FileHandle handle = kernelOpenMemory(file.bytes.data(), file.bytes.size());
        ASSERT_GE(handle, 0);
        FileInfoRequest request{};
        request.file = handle;
        FileInfo clean{};
        request.info = &clean;
        xwdtest::resetFaultPlan();
        EXPECT_EQ(fltInfo(&request), FLT_OK) << file.name;
        const uint64_t reads = xwdtest::callsOf(FaultPoint::Read);
        const uint64_t allocations = xwdtest::callsOf(FaultPoint::Allocation);
        walkInfo(file.name, request, {FaultPoint::Read, FaultKind::Fail, reads, FLT_ERR_READ});
        walkInfo(file.name, request, {FaultPoint::Read, FaultKind::MoveLess, reads, FLT_ERR_READ});
        walkInfo(file.name, request,
                 {FaultPoint::Allocation, FaultKind::Fail, allocations, FLT_ERR_MEMORY});
        EXPECT_EQ(kernelOpenFileCount(), 1) << file.name << ": fltInfo closed the host's file";
        hostClose(handle);
    }
}

} // namespace
