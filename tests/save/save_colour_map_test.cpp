// Colour maps of saved files, byte for byte and entry by entry.
#include "load_harness.h"
#include "save_host.h"
#include "written_file.h"

#include <gtest/gtest.h>

namespace {

using xwdtest::Bytes;
using xwdtest::OutputPath;
using xwdtest::SaveHost;

// Saves pattern images through SaveHost, reads the files back and checks the colour maps in them.
// The first test compares the 1-bit maps with literal bytes, using savedFile to make the files and
// slice to cut out the map. The second walks the larger maps entry by entry against the palette
// the host prepared. The third shows, by file size and first row, that X11 files above 8 bits
// carry no map.
Bytes savedFile(int32_t format, int32_t bits, int32_t width = 3, int32_t height = 2) {
    OutputPath out("map.xwd");
    SaveHost host(xwdtest::patternImage(width, height, bits));
    EXPECT_EQ(host.save(out.path(), format, bits), FLT_OK);
    return xwdtest::readWholeFile(out.path());
}

// EXPECT_GE records a short file but does not stop the test, so the size is tested again before
// iterators are formed past the end. The empty result then fails the caller's comparison as well.
Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    EXPECT_GE(bytes.size(), from + count);
    if (bytes.size() < from + count) {
        return {};
    }
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(SaveColourMap, OneBitBlackAndWhiteIsWrittenByteForByte) {
    // Entry i carries pixel i + 1; an intensity v as v * 257; X11 adds
    // flags 7 and a zero pad, after the window name's NUL.
    const Bytes x11 = savedFile(FMT_XWD_X11, 1);
    // The X11 header fills bytes 0 to 99, so byte 100 is the name's NUL and the two 12-byte
    // entries fill 101 to 124.
    EXPECT_EQ(slice(x11, 100, 1), Bytes{0x00});
    EXPECT_EQ(slice(x11, 101, 24),
              (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00,
                     0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00}));
    const Bytes x10 = savedFile(FMT_XWD_X10, 1);
    // X10 entries are 8 bytes, a 16-bit pixel and three 16-bit intensities, and follow the 40-byte
    // header directly: two of them fill bytes 40 to 55.
    EXPECT_EQ(slice(x10, 40, 16), (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

struct MapCase {
    int32_t format;
    int32_t requested;
    // Given per case because it does not follow from the depth alone: X10 at 24 bits still has 256
    // entries, while X11 has none there.
    size_t entries;
};

TEST(SaveColourMap, EveryEntryCarriesItsPaletteColourAndPixelIPlusOne) {
    const MapCase cases[] = {
        {FMT_XWD_X11, 4, 16},  {FMT_XWD_X11, 8, 256},  {FMT_XWD_X10, 4, 16},
        {FMT_XWD_X10, 8, 256}, {FMT_XWD_X10, 24, 256},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " requested " << c.requested);
        OutputPath out("map.xwd");
        SaveHost host(xwdtest::patternImage(5, 4, c.requested));
        ASSERT_EQ(host.save(out.path(), c.format, c.requested), FLT_OK);
        const Bytes file = xwdtest::readWholeFile(out.path());
        const bool x11 = c.format == FMT_XWD_X11;
        const std::vector<xwdtest::WrittenColour> map =
            x11 ? xwdtest::colourMapX11Of(file, c.entries)
                : xwdtest::colourMapX10Of(file, c.entries);
        // The expected colours come from the bitmap the host prepared, not from the source image:
        // for X10 at 24 bits the source is 24 bits deep, yet the file carries a map.
        std::vector<xwdtest::Colour> palette = host.prepared().palette;
        palette.resize(c.entries); // the host leaves unused entries black
        for (size_t i = 0; i < c.entries; ++i) {
            const xwdtest::WrittenColour& e = map[i];
            // X10 pixels are 16 bits: entry 255 carries 256 as 01 00.
            EXPECT_EQ(e.pixel, i + 1) << "entry " << i;
            // v in both bytes: readers that scale all 16 bits get v back.
            EXPECT_EQ(e.red, palette[i].red * 257) << "entry " << i;
            EXPECT_EQ(e.green, palette[i].green * 257) << "entry " << i;
            EXPECT_EQ(e.blue, palette[i].blue * 257) << "entry " << i;
            // Only the 12-byte X11 entries have flags and a pad; the 8 bytes of an X10 entry are
            // used up by pixel and colours.
            if (x11) {
                EXPECT_EQ(e.flags, 7) << "entry " << i;
                EXPECT_EQ(e.pad, 0) << "entry " << i;
            }
        }
    }
}

TEST(SaveColourMap, X11AboveEightBitsHasNoMapAndTheFirstRowAtByte101) {
    for (const int32_t bits : {16, 24, 32}) {
        SCOPED_TRACE(::testing::Message() << "bits " << bits);
        OutputPath out("deep.xwd");
        SaveHost host(xwdtest::patternImage(3, 2, bits));
        ASSERT_EQ(host.save(out.path(), FMT_XWD_X11, bits), FLT_OK);
        const Bytes file = xwdtest::readWholeFile(out.path());
        // Taken from the prepared bitmap so that row padding is counted and the test need not
        // repeat the rule for it.
        const size_t rowBytes = static_cast<size_t>(host.prepared().rowBytes);
        // 101 is the header and the name's NUL. The exact size leaves no room for a map: a single
        // entry would add 12 bytes.
        EXPECT_EQ(file.size(), 101 + 2 * rowBytes);
        EXPECT_EQ(xwdtest::fileRow(file, 101, rowBytes, 0), host.prepared().rows[0]);
    }
}

} // namespace
