// Every failure of the host during a save, one at a time: a clean save
// counts the host calls of each kind; then each create, write and
// allocation in turn fails (and each write moves fewer bytes). The save
// must return the documented status, close its file, release every buffer,
// ask for no row after the failure, give the prepared bitmap back through
// release exactly once, and leave the file as far as it was written: a
// beginning of the clean file, or no file when it could not be created.
#include "fault_plan.h"
#include "load_harness.h"
#include "save_host.h"

#include "xwd_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using xwdtest::Bytes;
using xwdtest::FaultKind;
using xwdtest::FaultPoint;

// One case of the walk: requestedBits goes into the request, while bitmapBits sets the depth of
// both the pattern image and the handle. The depth the rows are made at is a third value, the
// bitsPerPixel that the filter passes to prepareBitmap.
struct SaveCase {
    const char* name;
    int32_t format;
    int32_t requestedBits;
    int32_t bitmapBits;
    int32_t rowOrder;
};

const SaveCase kSaves[] = {
    {"x11 1-bit", FMT_XWD_X11, 1, 1, 0},
    {"x11 4-bit", FMT_XWD_X11, 4, 4, 0},
    {"x11 8-bit bottom-up", FMT_XWD_X11, 8, 8, ROW_ORDER_BOTTOM_UP},
    {"x11 24-bit direct colour", FMT_XWD_X11, 24, 24, 0},
    {"x11 16-bit bitmap at 32 bits", FMT_XWD_X11, 16, 16, 0},
    {"x10 1-bit", FMT_XWD_X10, 1, 1, 0},
    {"x10 24-bit bitmap as 8 planes", FMT_XWD_X10, 24, 24, ROW_ORDER_BOTTOM_UP},
};

// A host with one bitmap, prepared at whatever depth the filter asks for;
// it notes every callback and whether the armed fault had fired by then.
struct WalkHost {
    xwdtest::HostImage image;
    xwdtest::PreparedImage prepared;
    BitmapHandle bitmap{};
    ImageDescriptor descriptor{};
    PaletteBlock paletteBlock{};
    Bytes rowBuffer;
    int prepares = 0;
    int releases = 0;
    int callbacksAfterRelease = 0;
    bool rowAfterFault = false;
    bool releaseGotOtherSlots = false;
};

// Reads back the address that runSave stored in the handle. Both sides copy a void pointer with
// memcpy, so neither relies on the type or alignment of the field.
WalkHost* hostOf(BitmapHandle* bitmap) {
    void* host = nullptr;
    std::memcpy(&host, bitmap->hostBytes0, sizeof host);
    return static_cast<WalkHost*>(host);
}

// Makes the rows at the depth asked for, then points the filter's three slots at storage inside
// the WalkHost, which must outlive the save and stay at its address. It returns FLT_OK in each
// case, so a failing status does not start here.
int32_t prepareBitmap(BitmapHandle* bitmap, ImageDescriptor** descriptor, int32_t bitsPerPixel,
                      uint32_t*, uint8_t** rowBuffer, int32_t, uint32_t, uint32_t,
                      PaletteBlock** paletteBlock) {
    WalkHost* host = hostOf(bitmap);
    ++host->prepares;
    host->prepared = xwdtest::prepareImage(host->image, bitsPerPixel);
    host->descriptor.width = host->image.width;
    host->descriptor.height = host->image.height;
    host->descriptor.rowByteCount = host->prepared.rowBytes;
    // The block takes up to 256 colours, stored blue, green, red; entries past the palette stay
    // zero from the initialisation of WalkHost.
    for (size_t i = 0; i < host->prepared.palette.size() && i < 256; ++i) {
        const xwdtest::Colour& colour = host->prepared.palette[i];
        uint8_t* entry = host->paletteBlock.entries[i];
        entry[0] = colour.blue;
        entry[1] = colour.green;
        entry[2] = colour.red;
    }
    host->rowBuffer.assign(static_cast<size_t>(host->prepared.rowBytes), 0);
    *descriptor = &host->descriptor;
    *rowBuffer = host->rowBuffer.data();
    *paletteBlock = &host->paletteBlock;
    return FLT_OK;
}

// Compares the three slots with the addresses that prepareBitmap handed out. A second release
// would overwrite the flag, but the count in `releases` would show it.
int32_t releaseBitmap(BitmapHandle* bitmap, ImageDescriptor** descriptor, uint32_t*,
                      uint8_t** rowBuffer, PaletteBlock** paletteBlock) {
    WalkHost* host = hostOf(bitmap);
    ++host->releases;
    host->releaseGotOtherSlots = *descriptor != &host->descriptor ||
                                 *rowBuffer != host->rowBuffer.data() ||
                                 *paletteBlock != &host->paletteBlock;
    return FLT_OK;
}

int32_t getBitmapRow(BitmapHandle* bitmap, ImageDescriptor*, uint8_t* rowBuffer, int32_t rowIndex,
                     int32_t, uint32_t, uint32_t, uint32_t, PaletteBlock*) {
    WalkHost* host = hostOf(bitmap);
    host->rowAfterFault = host->rowAfterFault || xwdtest::faultFired();
    // Adds 0 while nothing has been released; after one release each further row adds 1, so a sum
    // above 0 means that a row was asked for too late.
    host->callbacksAfterRelease += host->releases;
    // at() throws for an index outside the image, a negative one included, as the cast turns it
    // into a huge value.
    const Bytes& row = host->prepared.rows.at(static_cast<size_t>(rowIndex));
    std::copy(row.begin(), row.end(), rowBuffer);
    return FLT_OK;
}

// What one save left behind. The handle inside `host` holds the address of that same `host`, so
// runSave fills a SaveRun in place; the handle of a copy would still lead to the first host.
struct SaveRun {
    int32_t status = 0;
    WalkHost host;
    bool fileExists = false;
    Bytes file;
    int32_t openFilesAfter = 0;
    int64_t liveBuffersAfter = 0;
};

void runSave(const SaveCase& save, const std::string& path, SaveRun* run) {
    // A file left by the run before would make fileExists true even when create fails.
    std::remove(path.c_str());
    WalkHost& host = run->host;
    host.image = xwdtest::patternImage(9, 3, save.bitmapBits);
    // The bitmap's host bytes keep the walk host's address, as an untyped pointer.
    void* self = &host;
    std::memcpy(host.bitmap.hostBytes0, &self, sizeof self);
    host.bitmap.height = host.image.height;
    host.bitmap.bitsPerPixel = save.bitmapBits;
    host.bitmap.rowOrder = save.rowOrder;
    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &host.bitmap;
    request.requestedBitsPerPixel = save.requestedBits;
    request.format = save.format;
    request.prepare = prepareBitmap;
    request.release = releaseBitmap;
    request.getRow = getBitmapRow;
    run->status = fltSave(&request);
    run->openFilesAfter = kernelOpenFileCount();
    run->liveBuffersAfter = xwdtest::liveBuffers();
    std::FILE* written = std::fopen(path.c_str(), "rb");
    run->fileExists = written != nullptr;
    if (written != nullptr) {
        std::fclose(written);
        run->file = xwdtest::readWholeFile(path);
    }
}

// Fail and MoveLess on a write share one status. The walk settles Seek before it gets here and
// does not arm Read or Palette, so their 0 is not compared with a result.
int32_t saveStatusFor(FaultPoint point) {
    switch (point) {
    case FaultPoint::Open:
        return FLT_ERR_CREATE;
    case FaultPoint::Write:
        return FLT_ERR_WRITE;
    case FaultPoint::Allocation:
        return FLT_ERR_MEMORY;
    case FaultPoint::Seek:
    case FaultPoint::Read:
    case FaultPoint::Palette:
        break;
    }
    return 0;
}

// Holds for clean and failed saves alike: even when the first create or allocation fails, the
// bitmap must have been prepared once and released once.
void expectCleanEnd(const SaveRun& run, const std::string& where) {
    EXPECT_EQ(run.openFilesAfter, 0) << where << ": file left open";
    EXPECT_EQ(run.liveBuffersAfter, 0) << where << ": buffer left allocated";
    EXPECT_EQ(run.host.prepares, 1) << where;
    EXPECT_EQ(run.host.releases, 1) << where << ": prepared bitmap not given back once";
    EXPECT_FALSE(run.host.releaseGotOtherSlots) << where << ": release got other slots";
    EXPECT_EQ(run.host.callbacksAfterRelease, 0) << where << ": row asked for after release";
}

// The length test comes first because std::equal would otherwise read past the end of `whole`. An
// empty part passes, which covers a fault before the first byte was written.
bool isBeginningOf(const Bytes& part, const Bytes& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

void walkSaveFaults(const SaveCase& save, const std::string& path, const SaveRun& clean,
                    FaultPoint point, FaultKind kind, uint64_t calls) {
    // Call numbers start at 1: with 5 writes in the clean save, five saves run, and in the k-th of
    // them write k goes wrong. Each has a reset plan and a new SaveRun, so nothing noted in one
    // reaches the next.
    for (uint64_t k = 1; k <= calls; ++k) {
        const std::string where = std::string(save.name) + ": " + xwdtest::faultPointName(point) +
                                  " " + std::to_string(k) +
                                  (kind == FaultKind::MoveLess ? " moves less" : " fails");
        xwdtest::resetFaultPlan();
        xwdtest::armFault(point, k, kind);
        SaveRun run;
        runSave(save, path, &run);
        // Without this, a save in which the fault never fired would be judged as a failed one by
        // the checks below.
        ASSERT_TRUE(xwdtest::faultFired()) << where << ": the save took another path";
        expectCleanEnd(run, where);
        if (point == FaultPoint::Seek) {
            // Unnoticeable: any documented end, and the same bytes where
            // the file position did not need the seek.
            EXPECT_TRUE(run.status == FLT_OK || run.status == FLT_ERR_WRITE) << where;
            continue;
        }
        EXPECT_EQ(run.status, saveStatusFor(point)) << where;
        EXPECT_FALSE(run.host.rowAfterFault) << where << ": row asked for after the failure";
        if (point == FaultPoint::Open) {
            EXPECT_FALSE(run.fileExists) << where << ": file made although create failed";
        } else {
            EXPECT_TRUE(isBeginningOf(run.file, clean.file))
                << where << ": the file is not the clean file as far as it was written";
        }
    }
}

TEST(FaultWalk, EveryFailingHostCallDuringASave) {
    const std::string path = xwdtest::writeTempFile({}, "walk-save.xwd");
    for (const SaveCase& save : kSaves) {
        xwdtest::resetFaultPlan();
        SaveRun clean;
        runSave(save, path, &clean);
        ASSERT_EQ(clean.status, FLT_OK) << save.name;
        expectCleanEnd(clean, save.name);
        // The counts are copied out before the walks, which reset the plan ahead of each save.
        // They set how many saves each walk makes.
        uint64_t calls[xwdtest::kFaultPointCount];
        for (int point = 0; point < xwdtest::kFaultPointCount; ++point) {
            calls[point] = xwdtest::callsOf(static_cast<FaultPoint>(point));
        }
        // With more than three writes, the walk also hits some that are neither the first nor the
        // last.
        ASSERT_GT(calls[static_cast<int>(FaultPoint::Write)], 3u) << save.name;
        for (FaultPoint point :
             {FaultPoint::Open, FaultPoint::Seek, FaultPoint::Write, FaultPoint::Allocation}) {
            walkSaveFaults(save, path, clean, point, FaultKind::Fail,
                           calls[static_cast<int>(point)]);
        }
        walkSaveFaults(save, path, clean, FaultPoint::Write, FaultKind::MoveLess,
                       calls[static_cast<int>(FaultPoint::Write)]);
    }
    std::remove(path.c_str());
}

} // namespace
