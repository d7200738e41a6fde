// Every dump in the test data folder, written by a real X server, image
// converter or encoder, must load to the pixels libX11 itself reads from the
// same bytes, and with the palette its header and colour map call for.
#include "load_harness.h"
#include "x11_oracle.h"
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

using xwdoracle::Dump;
using xwdoracle::PixelValues;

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

std::string testNameOf(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(0, info.param.rfind('.'));
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

uint32_t packedValue(const xwdtest::Bytes& row, uint32_t x, uint32_t bits) {
    uint32_t value = 0;
    const uint64_t first = uint64_t{x} * bits;
    for (uint64_t bit = first; bit < first + bits; ++bit) {
        value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

bool bitsClearFrom(const xwdtest::Bytes& row, uint64_t firstBit) {
    for (uint64_t bit = firstBit; bit < row.size() * 8; ++bit) {
        if (((row[bit / 8] >> (7 - bit % 8)) & 1u) != 0) {
            return false;
        }
    }
    return true;
}

// 32-bit LSBFirst pixels with the usual masks reach the host as stored,
// their fourth byte included, unless they go through the colour map; every
// converted pixel has a fourth byte of 0.
bool deliveredAsStored(const Dump& dump) {
    const xwdoracle::DumpHeader& header = dump.header;
    return !xwdoracle::mapsThroughColourMap(dump) && header.pixmap_format == xwdoracle::kZPixmap &&
           header.bits_per_pixel == 32 && header.byte_order == xwdoracle::kLsbFirst &&
           header.red_mask == 0xFF0000u && header.green_mask == 0xFF00u &&
           header.blue_mask == 0xFFu;
}

uint8_t expectedFourthByte(const Dump& dump, uint32_t x, uint32_t y) {
    if (!deliveredAsStored(dump)) {
        return 0;
    }
    const uint64_t pixel =
        dump.dataOffset + uint64_t{y} * dump.header.bytes_per_line + uint64_t{x} * 4;
    return dump.bytes[pixel + 3];
}

struct Mismatches {
    uint64_t count = 0;
    std::string first;
    void note(uint32_t x, uint32_t y, const std::string& what) {
        if (count++ == 0) {
            first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + what;
        }
    }
};

void compareValueRow(const xwdtest::Bytes& row, const PixelValues& oracle, uint32_t y,
                     uint32_t depth, Mismatches* mismatches) {
    for (uint32_t x = 0; x < oracle.width; ++x) {
        const uint32_t got = packedValue(row, x, depth);
        if (got != oracle.at(x, y)) {
            mismatches->note(x, y,
                             "value " + std::to_string(got) + ", libX11 reads " +
                                 std::to_string(oracle.at(x, y)));
        }
    }
}

void compareColourRow(const xwdtest::Bytes& row, const Dump& dump, const PixelValues& oracle,
                      uint32_t y, Mismatches* mismatches) {
    // Scaled channels may round either way; a colour map's entry is exact.
    const int tolerance = xwdoracle::mapsThroughColourMap(dump) ? 0 : 1;
    for (uint32_t x = 0; x < oracle.width; ++x) {
        const std::array<uint8_t, 3> want = xwdoracle::hostColour(dump, oracle.at(x, y));
        const uint8_t* got = &row[4 * uint64_t{x}];
        for (int channel = 0; channel < 3; ++channel) {
            if (std::abs(int{got[channel]} - int{want[channel]}) > tolerance) {
                mismatches->note(x, y,
                                 "channel " + std::to_string(channel) + " (B, G, R) is " +
                                     std::to_string(got[channel]) + ", libX11 gives " +
                                     std::to_string(want[channel]));
            }
        }
        if (got[3] != expectedFourthByte(dump, x, y)) {
            mismatches->note(x, y, "fourth byte " + std::to_string(got[3]));
        }
    }
}

std::vector<uint8_t> entriesOfHostPalette(PaletteHandle palette) {
    std::vector<uint8_t> entries = xwdtest::paletteEntriesOf(palette);
    kernelReleasePalette(palette);
    return entries;
}

// The palette a dump of depth 8 or less must bring: its colour map, or the
// host's standard palette for its visual class.
void expectPalette(const Dump& dump, const xwdtest::LoadOutcome& outcome) {
    const xwdoracle::DumpHeader& header = dump.header;
    if (header.pixmap_format == xwdoracle::kXYBitmap) {
        EXPECT_EQ(outcome.paletteEntries, entriesOfHostPalette(hostGreyPalette(1)));
        return;
    }
    if (dump.colourMap.empty()) {
        // host rows carry pixmap_depth bits, so the palette is of that depth
        const int32_t bits = static_cast<int32_t>(header.pixmap_depth);
        const bool grey = header.visual_class == xwdoracle::kStaticGray ||
                          header.visual_class == xwdoracle::kGrayScale;
        EXPECT_EQ(outcome.paletteEntries,
                  entriesOfHostPalette(grey ? hostGreyPalette(bits) : hostColourPalette(bits)));
        return;
    }
    const size_t size = size_t{1} << header.pixmap_depth;
    ASSERT_EQ(outcome.paletteEntries.size(), size * 4);
    for (size_t i = 0; i < std::min(size, dump.colourMap.size()); ++i) {
        const xwdoracle::Rgb8& colour = dump.colourMap[i];
        const std::vector<uint8_t> want = {colour.blue, colour.green, colour.red, 0};
        const auto first = outcome.paletteEntries.begin() + static_cast<std::ptrdiff_t>(4 * i);
        const std::vector<uint8_t> got(first, first + 4);
        EXPECT_EQ(got, want) << "palette entry " << i;
    }
}

class RealFile : public testing::TestWithParam<std::string> {};

TEST_P(RealFile, DecodesToTheImageLibX11Reads) {
    const std::string path = std::string(XWD_TEST_DATA_DIR) + "/" + GetParam();
    Dump dump;
    ASSERT_EQ(xwdoracle::parseDump(xwdtest::readWholeFile(path), &dump), "");
    PixelValues oracle;
    ASSERT_EQ(xwdoracle::readPixels(dump, &oracle), "");

    const xwdtest::LoadOutcome outcome = xwdtest::loadPath(path);
    ASSERT_EQ(outcome.infoStatus, FLT_OK);
    ASSERT_EQ(outcome.status, FLT_OK);
    const uint32_t depth = dump.header.pixmap_depth;
    const uint32_t hostBits = depth <= 8 ? depth : 32;
    EXPECT_EQ(outcome.info.width, static_cast<int32_t>(oracle.width));
    EXPECT_EQ(outcome.info.height, static_cast<int32_t>(oracle.height));
    EXPECT_EQ(outcome.info.bitsPerPixel, static_cast<int32_t>(hostBits));
    EXPECT_EQ(outcome.info.imageSize,
              oracle.height * xwdtest::hostRowBytes(oracle.width, hostBits));
    ASSERT_EQ(outcome.rows.size(), oracle.height);

    Mismatches mismatches;
    for (uint32_t y = 0; y < oracle.height; ++y) {
        const xwdtest::Bytes& row = outcome.rows[y].bytes;
        ASSERT_EQ(outcome.rows[y].index, static_cast<int32_t>(y));
        if (depth <= 8) {
            compareValueRow(row, oracle, y, depth, &mismatches);
        } else {
            compareColourRow(row, dump, oracle, y, &mismatches);
        }
        EXPECT_TRUE(bitsClearFrom(row, uint64_t{oracle.width} * hostBits))
            << "row " << y << " has bits set past its last pixel";
    }
    EXPECT_EQ(mismatches.count, 0u) << "first: " << mismatches.first;

    if (depth <= 8) {
        expectPalette(dump, outcome);
    } else {
        EXPECT_EQ(outcome.palette, 0u) << "a colour image needs no palette";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealFile, testing::ValuesIn(fixtureNames()), testNameOf);

} // namespace
