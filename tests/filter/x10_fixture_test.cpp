// The X10 fixtures in tests/data/x10: dumps laid out by a generator of the
// tests' own (make_x10_fixtures.py) from a known picture, each beside the
// picture it must show. libX11 reads no X10 dump, so these pictures are
// what the filter, the tool and every host are held to.
#include "load_harness.h"
#include "ppm_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

const std::string kFolder = std::string(XWD_TEST_DATA_DIR) + "/x10";

using Rgb = std::array<uint8_t, 3>;

uint32_t packedValue(const xwdtest::Bytes& row, uint32_t x, uint32_t bits) {
    uint32_t value = 0;
    const uint64_t first = uint64_t{x} * bits;
    for (uint64_t bit = first; bit < first + bits; ++bit) {
        value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// The colour the host shows pixel (x, y) with: its value through the
// palette the filter installed (entries of blue, green, red, 0).
Rgb shownColour(const xwdtest::LoadOutcome& outcome, uint32_t x, uint32_t y) {
    const uint32_t bits = static_cast<uint32_t>(outcome.info.bitsPerPixel);
    const uint64_t entry = uint64_t{4} * packedValue(outcome.rows[y].bytes, x, bits);
    if (entry + 3 > outcome.paletteEntries.size()) {
        return {0x01, 0x02, 0x03}; // no such entry: a colour no fixture shows
    }
    return {outcome.paletteEntries[entry + 2], outcome.paletteEntries[entry + 1],
            outcome.paletteEntries[entry]};
}

Rgb expectedColour(const xwdtest::PpmPicture& picture, uint32_t x, uint32_t y) {
    const uint64_t at = (uint64_t{y} * picture.width + x) * 3;
    return {picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
}

std::string describe(const Rgb& colour) {
    return std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
           std::to_string(colour[2]);
}

class X10Fixture : public testing::TestWithParam<std::string> {};

TEST_P(X10Fixture, LoadsToItsExpectedPicture) {
    const xwdtest::PpmPicture picture = xwdtest::readPpm(kFolder + "/" + GetParam() + ".ppm");
    ASSERT_NE(picture.width, 0u) << "no expected picture beside the dump";
    const xwdtest::LoadOutcome outcome = xwdtest::loadPath(kFolder + "/" + GetParam() + ".xwd");
    ASSERT_EQ(outcome.infoStatus, FLT_OK);
    ASSERT_EQ(outcome.status, FLT_OK);
    EXPECT_EQ(outcome.info.format, FMT_XWD_X10);
    ASSERT_EQ(outcome.info.width, static_cast<int32_t>(picture.width));
    ASSERT_EQ(outcome.info.height, static_cast<int32_t>(picture.height));
    ASSERT_EQ(outcome.rows.size(), picture.height);
    uint64_t mismatches = 0;
    std::string first;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const Rgb got = shownColour(outcome, x, y);
            const Rgb want = expectedColour(picture, x, y);
            if (got != want && mismatches++ == 0) {
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        describe(got) + ", want " + describe(want);
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "first: " << first;
}

INSTANTIATE_TEST_SUITE_P(EveryFixture, X10Fixture,
                         testing::ValuesIn(xwdtest::x10FixtureNames(kFolder)),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// A few pixels worked out by hand from the dump form's rules, so that the
// generator itself is checked: the bytes it wrote, the colour it expects,
// and what the filter shows.
struct HandPixel {
    const char* fixture;
    uint32_t x;
    uint32_t y;
    std::vector<std::pair<size_t, uint8_t>> fileBytes; // offset, byte
    Rgb colour;
};

class X10HandPixel : public testing::TestWithParam<HandPixel> {};

TEST_P(X10HandPixel, FileExpectedPictureAndFilterAgree) {
    const HandPixel& pixel = GetParam();
    const std::string base = kFolder + "/" + pixel.fixture;
    const xwdtest::Bytes file = xwdtest::readWholeFile(base + ".xwd");
    for (const auto& [offset, byte] : pixel.fileBytes) {
        ASSERT_LT(offset, file.size());
        EXPECT_EQ(file[offset], byte) << "file byte " << offset;
    }
    const xwdtest::PpmPicture picture = xwdtest::readPpm(base + ".ppm");
    ASSERT_NE(picture.width, 0u);
    EXPECT_EQ(expectedColour(picture, pixel.x, pixel.y), pixel.colour);
    const xwdtest::LoadOutcome outcome = xwdtest::loadPath(base + ".xwd");
    ASSERT_EQ(outcome.status, FLT_OK);
    EXPECT_EQ(shownColour(outcome, pixel.x, pixel.y), pixel.colour);
}

// 37 x 11 pixels each. x10_z1_grey: 1 bit, no colour map, so grey 0 and
// 255; rows of 8 bytes from byte 40. Row 1 starts AD (1010 1101): pixel 5 is
// bit 0x04, set. Row 0's fifth byte 57 ends in three padding ones.
// x10_z8_map256: 256 entries of 8 bytes from 40, pixels from 40 + 2048 =
// 2088 in rows of 40 bytes; pixel (2, 3) at 2088 + 120 + 2 = 2210 is 0C,
// entry 12 at 136 is 000C 0CC3 7380 A47F: red 0C, green 73, blue A4.
// x10_xy4_map16: planes from 40 + 128 = 168, rows of 4 bytes, 11 a plane;
// pixel (6, 2) is bit 0x02 of byte 0 of row 2 in each plane: plane k at
// 168 + (11k + 2) * 4 = 176, 220, 264, 308 holds AD, 1F, 9B, 57, so the
// bits read 0, 1, 1, 1 from the least significant: 14; entry 14 at 152 is
// 000E EEC3 B180 0E7F.
INSTANTIATE_TEST_SUITE_P(
    ByHand, X10HandPixel,
    testing::Values(HandPixel{"x10_z1_grey", 5, 1, {{48, 0xAD}}, {255, 255, 255}},
                    HandPixel{"x10_z1_grey", 1, 1, {{48, 0xAD}}, {0, 0, 0}},
                    HandPixel{"x10_z1_grey", 36, 0, {{44, 0x57}}, {0, 0, 0}},
                    HandPixel{"x10_z8_map256",
                              2,
                              3,
                              {{2210, 0x0C}, {138, 0x0C}, {139, 0xC3}, {140, 0x73}, {142, 0xA4}},
                              {0x0C, 0x73, 0xA4}},
                    HandPixel{"x10_xy4_map16",
                              6,
                              2,
                              {{176, 0xAD},
                               {220, 0x1F},
                               {264, 0x9B},
                               {308, 0x57},
                               {154, 0xEE},
                               {156, 0xB1},
                               {158, 0x0E}},
                              {0xEE, 0xB1, 0x0E}}));

} // namespace
