// What a file can make the filter allocate. The allocator refuses any one
// buffer above FLT_MAX_ALLOCATION; a load allocates nothing for rows its
// file does not hold, and what it keeps live at once is a few of the
// image's real rows (stored, host and pixel-value rows), plus fixed tables
// for pixels of more than 8 bits.
#include "fault_plan.h"
#include "hardening_fixtures.h"
#include "load_harness.h"

#include "allocator.h"

#include <gtest/gtest.h>

namespace {

using xwdtest::Bytes;

// Per load, independent of the file: the 64 Ki-entry colour table of 16-bit
// pixels and its source values, and three channel tables of up to 64 Ki
// levels.
constexpr uint64_t kFixedTables = 1u << 20;
// Header copies, colour map and scratch records: a few kilobytes at most.
constexpr uint64_t kSmallChange = 4096;
// Live row buffers per byte of the largest row the file holds.
constexpr uint64_t kRowFactor = 8;

uint64_t peakOfLoad(const Bytes& file, int32_t* status, size_t* rows) {
    xwdtest::resetFaultPlan();
    xwdtest::resetPeakBytes();
    const xwdtest::LoadOutcome outcome = xwdtest::loadBytes(file);
    *status = outcome.status;
    *rows = outcome.rows.size();
    EXPECT_EQ(xwdtest::liveBuffers(), 0);
    return xwdtest::peakBytes();
}

TEST(BoundedMemory, AllocatorRefusesBuffersAboveTheBound) {
    EXPECT_EQ(fltAllocate(FLT_MAX_ALLOCATION + 1), nullptr);
    EXPECT_EQ(fltAllocate(UINT64_MAX), nullptr);
    void* largest = fltAllocate(FLT_MAX_ALLOCATION);
    EXPECT_NE(largest, nullptr);
    fltRelease(largest);
    void* empty = fltAllocate(0);
    EXPECT_NE(empty, nullptr) << "a zero size still gives a buffer";
    fltRelease(empty);
    fltRelease(nullptr);
    EXPECT_EQ(xwdtest::liveBuffers(), 0);
}

struct HugeClaim {
    const char* name;
    Bytes file;
    int32_t status;
};

// Tiny files whose headers announce rows, planes or colour maps far beyond
// their size.
std::vector<HugeClaim> hugeClaims() {
    std::vector<HugeClaim> claims;
    XwdHeaderX11 wide = xwdtest::x11Header(0x3FFFFFFF, 1, 24, 32);
    wide.bytes_per_line = 0xFFFFFFFC;
    claims.push_back({"x11 row of 4 GiB", xwdtest::x11File(wide, {}, Bytes(64, 1)), FLT_ERR_READ});

    XwdHeaderX11 atBound = xwdtest::x11Header(64u << 20, 2);
    claims.push_back({"x11 rows of exactly the allocator's bound",
                      xwdtest::x11File(atBound, {}, Bytes(64, 1)), FLT_ERR_READ});

    XwdHeaderX11 planes = xwdtest::x11Header(0x80000000u, 1, 32, 32);
    planes.pixmap_format = XWD_XY_PIXMAP;
    planes.bytes_per_line = 0x10000000;
    claims.push_back({"x11 32 planes of 256 MiB rows", xwdtest::x11File(planes, {}, Bytes(64, 1)),
                      FLT_ERR_READ});

    XwdHeaderX11 far = xwdtest::x11Header(4, 2);
    far.header_size = 0xFFFFFFF0u;
    claims.push_back({"x11 colour map 4 GiB into the file", xwdtest::x11File(far, {}, Bytes(8, 1)),
                      FLT_ERR_READ});

    XwdHeaderX11 colours = xwdtest::x11Header(4, 2);
    colours.ncolors = 256;
    claims.push_back({"x11 256 colours announced, 2 present",
                      xwdtest::x11File(colours, {{1, 2, 3}, {4, 5, 6}}, {}), FLT_ERR_READ});

    XwdHeaderX10 x10Rows = xwdtest::x10Header(0x7FFFFFFF, 0x7FFFFFFF, 8);
    x10Rows.display_type = XWD_STATIC_GRAY;
    claims.push_back(
        {"x10 rows of 2 GiB", xwdtest::x10File(x10Rows, {}, Bytes(64, 1)), FLT_ERR_READ});

    XwdHeaderX10 x10Planes = x10Rows;
    x10Planes.pixmap_format = XWD_X10_XY;
    claims.push_back(
        {"x10 8 planes of 2^31 rows", xwdtest::x10File(x10Planes, {}, Bytes(64, 1)), FLT_ERR_READ});
    return claims;
}

TEST(BoundedMemory, TinyFilesClaimingHugeSizesAllocateNoRows) {
    for (const HugeClaim& claim : hugeClaims()) {
        int32_t status = 0;
        size_t rows = 0;
        const uint64_t peak = peakOfLoad(claim.file, &status, &rows);
        EXPECT_EQ(status, claim.status) << claim.name;
        EXPECT_EQ(rows, 0u) << claim.name;
        EXPECT_LE(peak, kSmallChange) << claim.name << ": allocated for rows it does not hold";
    }
}

TEST(BoundedMemory, WorkingStorageFollowsTheRowsTheFileHolds) {
    // A million rows of 100000 pixels announced, one present: one row's
    // storage, then the short read.
    XwdHeaderX11 tall = xwdtest::x11Header(100000, 1000000);
    const Bytes oneRow = xwdtest::x11File(tall, {}, Bytes(100000, 3));
    int32_t status = 0;
    size_t rows = 0;
    uint64_t peak = peakOfLoad(oneRow, &status, &rows);
    EXPECT_EQ(status, FLT_ERR_READ);
    EXPECT_EQ(rows, 1u);
    EXPECT_LE(peak, kRowFactor * 100000 + kSmallChange);

    // Every decoding path: the rows of real images, plus the fixed tables of
    // deep pixels.
    for (const xwdtest::NamedFile& file : xwdtest::craftedLoadFiles()) {
        peak = peakOfLoad(file.bytes, &status, &rows);
        EXPECT_EQ(status, FLT_OK) << file.name;
        EXPECT_LE(peak, kFixedTables + kRowFactor * file.bytes.size()) << file.name;
    }
}

} // namespace
