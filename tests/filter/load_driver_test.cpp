/*
 * Runs whole loads and checks the final status, the palette and what the row callback received.
 * The order of stages matters: name, open, header, colour map, then rows, and a failure at one
 * stage keeps the later ones from delivering anything. The last test declares sizes far beyond the
 * file, which have to end as read errors.
 */
#include "load_harness.h"

#include <gtest/gtest.h>

namespace {

using xwdtest::Bytes;
using xwdtest::LoadOutcome;

// Serves as row callback where no row may arrive: a call fails the test, but FLT_OK lets the load
// run on.
int32_t neverCalled(void*, BitmapHandle*, const uint8_t*, uint32_t, int32_t, int32_t, uint32_t) {
    ADD_FAILURE() << "row callback called";
    return FLT_OK;
}

TEST(LoadDriver, RequestWithoutNameTouchesNoFile) {
    BitmapHandle bitmap{};
    LoadRequest request{};
    request.bitmap = &bitmap;
    request.rowCallback = neverCalled;
    EXPECT_EQ(fltLoad(&request), FLT_ERR_NO_NAME);
    // The same request is used again, so only the name separates the two errors.
    request.fileName = "/nonexistent/file.xwd";
    EXPECT_EQ(fltLoad(&request), FLT_ERR_OPEN);
}

TEST(LoadDriver, RefusesFilesThatAreNotXwd) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    EXPECT_EQ(xwdtest::loadBytes(png).status, FLT_ERR_FORMAT);
}

TEST(LoadDriver, HeaderRejectionComesBeforeAnyPalette) {
    XwdHeaderX11 header = xwdtest::x11Header(4, 2);
    // The grey class would earn a palette by itself, so having none shows that the bad pad was
    // caught first.
    header.bitmap_pad = 12;
    header.visual_class = XWD_STATIC_GRAY;
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(8, 0)));
    EXPECT_EQ(outcome.status, FLT_ERR_FORMAT);
    EXPECT_EQ(outcome.palette, 0u);
    EXPECT_TRUE(outcome.rows.empty());
}

TEST(LoadDriver, RowFlagsIndicesAndPassThroughWords) {
    struct Case {
        uint32_t height;
        std::vector<uint32_t> flags;
    };
    // A row's flags are 0x23, plus 0x04 on the first row and 0x08 on the last. A single row is
    // both: 0x23 + 0x04 + 0x08 = 0x2F.
    const Case cases[] = {{1, {0x2F}}, {2, {0x27, 0x2B}}, {3, {0x27, 0x23, 0x2B}}};
    for (const Case& c : cases) {
        const XwdHeaderX11 header = xwdtest::x11Header(4, c.height);
        const LoadOutcome outcome =
            xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(size_t{4} * c.height, 9)));
        ASSERT_EQ(outcome.status, FLT_OK);
        ASSERT_EQ(outcome.rows.size(), c.flags.size());
        for (size_t i = 0; i < c.flags.size(); ++i) {
            EXPECT_EQ(outcome.rows[i].flags, c.flags[i]) << "height " << c.height << " row " << i;
            EXPECT_EQ(outcome.rows[i].index, static_cast<int32_t>(i));
            EXPECT_EQ(outcome.rows[i].count, 1);
            EXPECT_EQ(outcome.rows[i].callbackWord, 0xC0FFEEu);
            EXPECT_NE(outcome.rows[i].bitmap, nullptr);
        }
    }
}

TEST(LoadDriver, CallbackRefusalEndsTheLoadWithItsValue) {
    // The refusal comes back unchanged, whether zero, positive or negative. Row 5 is the sixth and
    // is itself recorded, hence six rows.
    for (int32_t refusal : {0, 2, -42}) {
        const XwdHeaderX11 header = xwdtest::x11Header(4, 9);
        xwdtest::LoadOptions options;
        options.refuseAtRow = 5;
        options.refusal = refusal;
        const LoadOutcome outcome =
            xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(size_t{4} * 9, 1)), options);
        EXPECT_EQ(outcome.status, refusal);
        EXPECT_EQ(outcome.rows.size(), 6u) << "rows after the refusal were delivered";
    }
}

TEST(LoadDriver, ColourMapFollowsTheWholeHeaderArea) {
    XwdHeaderX11 header = xwdtest::x11Header(2, 1);
    // The header structure fills 100 bytes; the 20 extra bytes passed to x11File make up the 120,
    // and the map starts after them.
    header.header_size = 120;
    header.ncolors = 2;
    const Bytes file = xwdtest::x11File(header, {{0xFF00, 0, 0}, {0, 0, 0xFF00}}, Bytes{1, 0}, 20);
    const LoadOutcome outcome = xwdtest::loadBytes(file);
    ASSERT_EQ(outcome.status, FLT_OK);
    ASSERT_EQ(outcome.paletteEntries.size(), 256u * 4);
    EXPECT_EQ(outcome.paletteEntries[2], 0xFF); // entry 0 red
    EXPECT_EQ(outcome.paletteEntries[4], 0xFF); // entry 1 blue
    EXPECT_EQ(outcome.rows.at(0).bytes[0], 1);
}

TEST(LoadDriver, ShortColourMapFailsEvenWhenThePaletteWouldNotUseIt) {
    XwdHeaderX11 header = xwdtest::x11Header(8, 1, 1, 1);
    header.pixmap_format = XWD_XY_BITMAP;
    // Two entries are declared but one is stored. The map is read even for a bitmap, whose palette
    // ignores it.
    header.ncolors = 2;
    Bytes file = xwdtest::x11File(header, {{0, 0, 0}}, {});
    EXPECT_EQ(xwdtest::loadBytes(file).status, FLT_ERR_READ);
}

TEST(LoadDriver, TruncatedRowsFailAfterTheRowsThatExist) {
    const XwdHeaderX11 header = xwdtest::x11Header(4, 3);
    // Rows take 4 bytes, so 10 bytes hold rows 0 and 1 and half of row 2.
    const LoadOutcome outcome = xwdtest::loadBytes(xwdtest::x11File(header, {}, Bytes(10, 0)));
    EXPECT_EQ(outcome.status, FLT_ERR_READ);
    EXPECT_EQ(outcome.rows.size(), 2u);
}

TEST(LoadDriver, HugeDeclaredRowsFailWithoutAllocating) {
    // X10: 2^31 - 1 pixels of 8 planes is a 2 GiB row that 32-bit arithmetic
    // would wrap to nothing; the tiny file cannot hold it.
    XwdHeaderX10 x10 = xwdtest::x10Header(0x7FFFFFFF, 2, 8);
    // A grey display type needs no colour map, so the load gets as far as the rows.
    x10.display_type = XWD_STATIC_GRAY;
    EXPECT_EQ(xwdtest::loadBytes(xwdtest::x10File(x10, {}, Bytes(64, 0))).status, FLT_ERR_READ);

    // X11 planes whose positions overflow 64 bits.
    XwdHeaderX11 x11 = xwdtest::x11Header(0xFFFFFFFF, 0xFFFFFFFF, 24, 32);
    x11.pixmap_format = XWD_XY_PIXMAP;
    // 24 planes of nearly 2^32 rows of nearly 2^32 bytes come to about 24 * 2^64 bytes.
    x11.bytes_per_line = 0xFFFFFFFF;
    EXPECT_EQ(xwdtest::loadBytes(xwdtest::x11File(x11, {}, Bytes(64, 0))).status, FLT_ERR_READ);

    // A ZPixmap row of 4 GiB in a 100-byte file.
    XwdHeaderX11 wide = xwdtest::x11Header(0x3FFFFFFF, 1, 24, 32);
    // 0x3FFFFFFF pixels of 4 bytes need exactly 0xFFFFFFFC bytes, so the row length agrees with
    // the width.
    wide.bytes_per_line = 0xFFFFFFFC;
    EXPECT_EQ(xwdtest::loadBytes(xwdtest::x11File(wide, {}, Bytes(64, 0))).status, FLT_ERR_READ);
}

} // namespace
