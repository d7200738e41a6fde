// Every dump in the test data folder, written by a real X server, image
// converter or encoder, must load to the pixels libX11 itself reads from the
// same bytes, and with the palette its header and colour map call for.
#include "load_harness.h"
#include "x11_oracle.h"
#include "xlib_reference.h"
#include "xwd_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Expected = xwddiff::ExpectedImage;
using xwdoracle::Dump;

// A directory iterator has no set order, so sorting keeps the test order the same from run to run.
std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(XWD_TEST_DATA_DIR)) {
        if (entry.path().extension() == ".xwd") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// googletest wants unique names of letters, digits and underscores. a-b.c.xwd becomes a_b_c, and
// so would a_b.c.xwd, so fixtures must differ in more than punctuation.
std::string testNameOf(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(0, info.param.rfind('.'));
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

// Builds a pixel value from its bits, the highest bit of each byte first. With x = 3 and bits = 4
// it starts at bit 12, the low nibble of byte 1. The result holds at most 32 bits.
uint32_t packedValue(const xwdtest::Bytes& row, uint32_t x, uint32_t bits) {
    uint32_t value = 0;
    const uint64_t first = uint64_t{x} * bits;
    for (uint64_t bit = first; bit < first + bits; ++bit) {
        value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// Tests the padding after the last pixel: for ten 1-bit pixels in a 4-byte row, bits 10 to 31. A
// row without padding passes, as the loop does not run.
bool bitsClearFrom(const xwdtest::Bytes& row, uint64_t firstBit) {
    for (uint64_t bit = firstBit; bit < row.size() * 8; ++bit) {
        if (((row[bit / 8] >> (7 - bit % 8)) & 1u) != 0) {
            return false;
        }
    }
    return true;
}

// 32-bit LSBFirst pixels with the usual masks reach the host as stored,
// their fourth byte included; every converted pixel has a fourth byte of 0.
uint8_t expectedFourthByte(const Dump& dump, const Expected& want, uint32_t x, uint32_t y) {
    if (!want.fourthByteAsStored) {
        return 0;
    }
    // This is a position in the file, so it steps by the dump's bytes_per_line, not by the host's
    // row size.
    const uint64_t pixel =
        dump.dataOffset + uint64_t{y} * dump.header.bytes_per_line + uint64_t{x} * 4;
    return dump.bytes[pixel + 3];
}

// Gathers the differences of a whole image, so that a wrong file gives one message and not one a
// pixel. The count is of notes: a colour pixel can add up to four.
struct Mismatches {
    uint64_t count = 0;
    std::string first;
    void note(uint32_t x, uint32_t y, const std::string& what) {
        if (count++ == 0) {
            first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + what;
        }
    }
};

void compareValueRow(const xwdtest::Bytes& row, const Expected& want, uint32_t y,
                     Mismatches* mismatches) {
    for (uint32_t x = 0; x < want.width; ++x) {
        const uint32_t got = packedValue(row, x, want.hostBits);
        const uint32_t value = want.values[uint64_t{y} * want.width + x];
        if (got != value) {
            mismatches->note(
                x, y, "value " + std::to_string(got) + ", libX11 reads " + std::to_string(value));
        }
    }
}

void compareColourRow(const xwdtest::Bytes& row, const Dump& dump, const Expected& want, uint32_t y,
                      Mismatches* mismatches) {
    for (uint32_t x = 0; x < want.width; ++x) {
        const std::array<uint8_t, 4>& colour = want.colours[uint64_t{y} * want.width + x];
        const uint8_t* got = &row[4 * uint64_t{x}];
        // The three colours may be off by want.tolerance either way; the fourth byte below must
        // match exactly.
        for (int channel = 0; channel < 3; ++channel) {
            if (std::abs(int{got[channel]} - int{colour[channel]}) > want.tolerance) {
                mismatches->note(x, y,
                                 "channel " + std::to_string(channel) + " (B, G, R) is " +
                                     std::to_string(got[channel]) + ", libX11 gives " +
                                     std::to_string(colour[channel]));
            }
        }
        if (got[3] != expectedFourthByte(dump, want, x, y)) {
            mismatches->note(x, y, "fourth byte " + std::to_string(got[3]));
        }
    }
}

// Uses up the handle: the entries are copied out before the release, and the caller must not use
// the palette afterwards.
std::vector<uint8_t> entriesOfHostPalette(PaletteHandle palette) {
    std::vector<uint8_t> entries = xwdtest::paletteEntriesOf(palette);
    kernelReleasePalette(palette);
    return entries;
}

// A grey ramp of 2^depth levels, v * 255 / (2^depth - 1), in a palette of
// `size` entries.
std::vector<uint8_t> greyRamp(uint32_t depth, size_t size) {
    // Entries past the ramp stay zero: depth 2 in a palette of 16 gives greys 0, 85, 170 and 255,
    // then twelve black entries. The depth must be at least 1, or top would be a divisor of 0, and
    // 2^depth must not exceed size.
    std::vector<uint8_t> entries(size * 4, 0);
    const uint32_t top = (1u << depth) - 1;
    for (uint32_t v = 0; v <= top; ++v) {
        const uint8_t grey = static_cast<uint8_t>(v * 255 / top);
        const size_t first = size_t{4} * v;
        entries[first] = entries[first + 1] = entries[first + 2] = grey;
    }
    return entries;
}

// The palette a dump of indexes must bring: its colour map, or the
// standard palette of its visual class and depth (the host's own where
// the rows are of the depth, a ramp of the depth where they are wider).
void expectPalette(const Dump& dump, const Expected& want, const xwdtest::LoadOutcome& outcome) {
    const xwdoracle::DumpHeader& header = dump.header;
    const size_t size = size_t{1} << want.hostBits;
    const int32_t bits = static_cast<int32_t>(want.hostBits);
    // An XYBitmap is expected to bring the 1-bit grey palette whatever its visual class or colour
    // map, so this case comes first.
    if (header.pixmap_format == xwdoracle::kXYBitmap) {
        EXPECT_EQ(outcome.paletteEntries, entriesOfHostPalette(hostGreyPalette(1)));
        return;
    }
    const bool grey = header.visual_class == xwdoracle::kStaticGray ||
                      header.visual_class == xwdoracle::kGrayScale;
    if (dump.colourMap.empty()) {
        // A grey dump of depth 3 in 4-bit rows needs its white at entry 7, not 15, hence a ramp of
        // the depth. For the other visual classes only the palette's size is checked here.
        if (header.pixmap_depth != want.hostBits) {
            ASSERT_EQ(outcome.paletteEntries.size(), size * 4);
            if (grey) {
                EXPECT_EQ(outcome.paletteEntries, greyRamp(header.pixmap_depth, size));
            }
            return;
        }
        EXPECT_EQ(outcome.paletteEntries,
                  entriesOfHostPalette(grey ? hostGreyPalette(bits) : hostColourPalette(bits)));
        return;
    }
    // Has to stop the function on a mismatch, since the loop below steps through the entries by
    // iterator and would run past a shorter palette.
    ASSERT_EQ(outcome.paletteEntries.size(), size * 4);
    // The map may be shorter or longer than the palette; only the entries both have are compared.
    for (size_t i = 0; i < std::min(size, dump.colourMap.size()); ++i) {
        const xwdoracle::Rgb8& colour = dump.colourMap[i];
        const std::vector<uint8_t> want4 = {colour.blue, colour.green, colour.red, 0};
        const auto first = outcome.paletteEntries.begin() + static_cast<std::ptrdiff_t>(4 * i);
        const std::vector<uint8_t> got(first, first + 4);
        EXPECT_EQ(got, want4) << "palette entry " << i;
    }
}

class RealFile : public testing::TestWithParam<std::string> {};

// Sets the loader's outcome against what expectImage makes of the same bytes. parseDump supplies
// the header, map and offsets for the palette and fourth-byte checks. Both return an error text,
// so comparing with an empty string prints the reason.
TEST_P(RealFile, DecodesToTheImageLibX11Reads) {
    const std::string path = std::string(XWD_TEST_DATA_DIR) + "/" + GetParam();
    const xwdtest::Bytes bytes = xwdtest::readWholeFile(path);
    Dump dump;
    ASSERT_EQ(xwdoracle::parseDump(bytes, &dump), "");
    Expected want;
    ASSERT_EQ(xwddiff::expectImage(bytes, &want), "");

    const xwdtest::LoadOutcome outcome = xwdtest::loadPath(path);
    ASSERT_EQ(outcome.infoStatus, FLT_OK);
    ASSERT_EQ(outcome.status, FLT_OK);
    EXPECT_EQ(outcome.info.width, static_cast<int32_t>(want.width));
    EXPECT_EQ(outcome.info.height, static_cast<int32_t>(want.height));
    EXPECT_EQ(outcome.info.bitsPerPixel, static_cast<int32_t>(want.hostBits));
    EXPECT_EQ(outcome.info.imageSize,
              want.height * xwdtest::hostRowBytes(want.width, want.hostBits));
    // The loop below indexes rows by y, so a wrong count must end the test here.
    ASSERT_EQ(outcome.rows.size(), want.height);

    Mismatches mismatches;
    for (uint32_t y = 0; y < want.height; ++y) {
        const xwdtest::Bytes& row = outcome.rows[y].bytes;
        ASSERT_EQ(outcome.rows[y].index, static_cast<int32_t>(y));
        if (want.fromMasks) {
            compareColourRow(row, dump, want, y, &mismatches);
        } else {
            compareValueRow(row, want, y, &mismatches);
        }
        EXPECT_TRUE(bitsClearFrom(row, uint64_t{want.width} * want.hostBits))
            << "row " << y << " has bits set past its last pixel";
    }
    EXPECT_EQ(mismatches.count, 0u) << "first: " << mismatches.first;

    if (want.fromMasks) {
        EXPECT_EQ(outcome.palette, 0u) << "a colour image needs no palette";
    } else {
        expectPalette(dump, want, outcome);
    }
}

// The folder is listed when the tests are registered, at run time.
INSTANTIATE_TEST_SUITE_P(Fixtures, RealFile, testing::ValuesIn(fixtureNames()), testNameOf);

} // namespace
