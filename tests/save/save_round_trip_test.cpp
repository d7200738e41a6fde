// Files that fltSave writes, read back through fltLoad, give the host's
// pixels at every depth and in both generations.
#include "load_harness.h"
#include "save_host.h"

#include <gtest/gtest.h>

namespace {

using xwdtest::Colour;
using xwdtest::OutputPath;
using xwdtest::SaveHost;

// Deep files load as 4-byte pixels with blue first; the others go through the loaded palette,
// which also has 4 bytes per entry in that order.
Colour loadedColour(const xwdtest::LoadOutcome& loaded, int32_t x, int32_t y) {
    const xwdtest::Bytes& row = loaded.rows[static_cast<size_t>(y)].bytes;
    const int32_t bits = loaded.info.bitsPerPixel;
    if (bits > 8) {
        const size_t at = 4 * static_cast<size_t>(x);
        return Colour{row[at + 2], row[at + 1], row[at]};
    }
    const size_t at = 4 * static_cast<size_t>(xwdtest::packedValue(row, x, bits));
    // An entry's three colour bytes must all exist: value 15 starts at byte 60 and needs at least
    // 63 bytes.
    if (at + 3 > loaded.paletteEntries.size()) {
        ADD_FAILURE() << "pixel value beyond the palette";
        return Colour{};
    }
    return Colour{loaded.paletteEntries[at + 2], loaded.paletteEntries[at + 1],
                  loaded.paletteEntries[at]};
}

// A failed ASSERT leaves only this helper, so the loops in the tests still go on to the next case.
void expectRoundTrip(int32_t format, int32_t bits, int32_t rowOrder) {
    const int32_t width = 13, height = 5;
    OutputPath out("round.xwd");
    SaveHost host(xwdtest::patternImage(width, height, bits), rowOrder);
    ASSERT_EQ(host.save(out.path(), format, bits), FLT_OK);
    const xwdtest::LoadOutcome loaded = xwdtest::loadPath(out.path());
    ASSERT_EQ(loaded.status, FLT_OK);
    ASSERT_EQ(loaded.info.width, width);
    ASSERT_EQ(loaded.rows.size(), static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        // File rows run from the top, so in a bottom-up bitmap of 5 rows file row 0 is stored row
        // 4.
        const int32_t bitmapRow = rowOrder == ROW_ORDER_BOTTOM_UP ? height - 1 - y : y;
        for (int32_t x = 0; x < width; ++x) {
            // The original bitmap is the reference, not the prepared one, so a loss in the host's
            // conversion would show too.
            const Colour expected = xwdtest::colourAt(host.image(), x, bitmapRow);
            const Colour got = loadedColour(loaded, x, y);
            ASSERT_TRUE(got == expected)
                << "pixel " << x << " of file row " << y << ": got " << int{got.red} << ","
                << int{got.green} << "," << int{got.blue};
        }
        // Equal colours are not enough here: the index values themselves must survive, as the
        // depth and palette were not converted.
        if (bits <= 8) {
            const xwdtest::Bytes& stored = host.image().rows[static_cast<size_t>(bitmapRow)];
            for (int32_t x = 0; x < width; ++x) {
                ASSERT_EQ(xwdtest::packedValue(loaded.rows[static_cast<size_t>(y)].bytes, x, bits),
                          xwdtest::packedValue(stored, x, bits))
                    << "value of pixel " << x << " of file row " << y;
            }
        }
    }
}

TEST(SaveRoundTrip, EveryDepthOfBothGenerationsLoadsBackAsTheHostsPixels) {
    for (const int32_t format : {FMT_XWD_X11, FMT_XWD_X10}) {
        for (const int32_t bits : {1, 4, 8, 16, 24, 32}) {
            SCOPED_TRACE(::testing::Message() << "format " << format << " bits " << bits);
            expectRoundTrip(format, bits, 0);
        }
    }
}

// One indexed and one direct depth in each format cover the reversed row order; the top-down test
// runs all the depths.
TEST(SaveRoundTrip, BottomUpBitmapsLoadBackTheRightWayUp) {
    for (const int32_t format : {FMT_XWD_X11, FMT_XWD_X10}) {
        for (const int32_t bits : {4, 24}) {
            SCOPED_TRACE(::testing::Message() << "format " << format << " bits " << bits);
            expectRoundTrip(format, bits, ROW_ORDER_BOTTOM_UP);
        }
    }
}

} // namespace
