// The header reader: generations told apart as the filter's probe does,
// signed X10 fields keep their sign, the window name ends at its zero.
#include "xwd/xwd_header.h"

#include "xwd_builder.h"

#include <gtest/gtest.h>

namespace {

// window_ncolors is a signed 16-bit field, so -1 is stored as 0xFFFF and would read as 65535 if
// widened without its sign. Both the x10 struct and the list of fields are checked, since either
// could lose it.
TEST(XwdHeader, KeepsTheSignOfSignedX10Fields) {
    XwdHeaderX10 header = xwdtest::x10Header(3, 2, 8);
    header.display_planes = -1;
    header.window_ncolors = -1;
    const xwdhost::XwdHeader parsed = xwdhost::parseXwdHeader(xwdtest::encodeHeader(header));
    EXPECT_EQ(parsed.generation, xwdhost::XwdGeneration::X10);
    EXPECT_EQ(parsed.x10.display_planes, -1);
    EXPECT_EQ(parsed.x10.window_ncolors, -1);
    ASSERT_EQ(parsed.fields.size(), 13u);
    EXPECT_EQ(parsed.fields[3].name, "display_planes");
    EXPECT_EQ(parsed.fields[3].value, -1);
    EXPECT_EQ(parsed.fields[12].name, "window_ncolors");
    EXPECT_EQ(parsed.fields[12].value, -1);
    EXPECT_EQ(parsed.fields[4].valueName, "Z (packed pixels)");
}

TEST(XwdHeader, ReadsTheWindowNameUpToItsZero) {
    XwdHeaderX11 header = xwdtest::x11Header(3, 2);
    // 100 bytes of fixed header (25 words of 4) and the 10 name bytes appended below.
    header.header_size = 110;
    header.visual_class = 9;
    xwdtest::Bytes bytes = xwdtest::encodeHeader(header);
    const char name[] = "term\0junk!";
    // "term", its zero and "junk!" make 10 bytes; stopping there leaves out the zero that ends the
    // literal itself.
    bytes.insert(bytes.end(), name, name + 10);
    bytes.push_back('x'); // the colour map would start here
    const xwdhost::XwdHeader parsed = xwdhost::parseXwdHeader(bytes);
    EXPECT_EQ(parsed.windowName, "term");
    EXPECT_EQ(parsed.x11.visual_class, 9u);
    ASSERT_EQ(parsed.fields.size(), 25u);
    EXPECT_EQ(parsed.fields[13].name, "visual_class");
    // A class without a name is shown by its number, not refused.
    EXPECT_EQ(parsed.fields[13].valueName, "unknown (9)");
}

struct Start {
    const char* name;
    uint32_t headerSize;
    uint32_t version;
    const char* generation; // nullptr: refused
};

class Generation : public testing::TestWithParam<Start> {};

TEST_P(Generation, IsToldFromTheFirstTwoWords) {
    xwdtest::Bytes bytes;
    xwdtest::appendBigEndian32(bytes, GetParam().headerSize);
    xwdtest::appendBigEndian32(bytes, GetParam().version);
    // Always 100 bytes, whatever size the first word gives: x11_long announces 300 and is still
    // told as X11, so the generation does not wait for the whole window name.
    bytes.resize(100, 0);
    if (GetParam().generation == nullptr) {
        EXPECT_THROW(xwdhost::parseXwdHeader(bytes), xwdhost::HeaderError);
        return;
    }
    EXPECT_STREQ(xwdhost::generationName(xwdhost::parseXwdHeader(bytes).generation),
                 GetParam().generation);
}

// The version decides before the size does: 100 with version 6 is X10. Sizes 99 and 39 each lie
// one byte below the fixed header of their generation, 100 and 40.
INSTANTIATE_TEST_SUITE_P(
    Starts, Generation,
    testing::Values(Start{"x11", 100, 7, "X11"}, Start{"x11_long", 300, 7, "X11"},
                    Start{"x10_in_x11_size", 100, 6, "X10"}, Start{"x11_too_short", 99, 7, nullptr},
                    Start{"x10_too_short", 39, 6, nullptr},
                    Start{"other_version", 100, 8, nullptr}),
    [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

} // namespace
