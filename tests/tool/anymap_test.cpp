// The anymap formats through the tool: a picture that each can hold comes
// back unchanged through that format and through XWD.
#include "png_fixtures.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

// Takes one small picture from PNG through an anymap format and XWD back to PNG, and requires the
// final pixels to equal the first. Each case pairs a file extension, the only thing that tells the
// tool which format to use, with a pixel rule that stays within what that format can hold.
struct AnymapCase {
    const char* extension;
    tooltest::PixelRule rule;
};

class Anymap : public testing::TestWithParam<AnymapCase> {};

TEST_P(Anymap, KeepsAPictureItCanHold) {
    const AnymapCase& c = GetParam();
    // At one bit a pixel, 19 pixels do not fill whole bytes: a packed pbm row takes 3 bytes with 5
    // bits unused.
    const tooltest::RgbImage picture = tooltest::makeImage(19, 6, c.rule);
    const std::string folder = tooltest::freshFolder(std::string("anymap_") + c.extension);
    const std::string anymap = folder + "/picture." + c.extension;
    tooltest::writePng(folder + "/picture.png", picture);

    ASSERT_EQ(tooltest::runTool({"convert", folder + "/picture.png", anymap}).exitCode, 0);
    ASSERT_EQ(tooltest::runTool({"convert", anymap, folder + "/picture.xwd"}).exitCode, 0);
    const tooltest::ToolRun back =
        tooltest::runTool({"convert", folder + "/picture.xwd", folder + "/back.png"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_TRUE(tooltest::readPng(folder + "/back.png") == picture);
}

uint32_t blackAndWhite(uint32_t x, uint32_t y) {
    return (x * y) % 3 == 0 ? 0xFFFFFFu : 0u;
}
uint32_t greys(uint32_t x, uint32_t y) {
    // The multiplication copies one byte into all three channels: x = 18, y = 5 gives 434, masked
    // to 178, so 0xB2B2B2.
    return ((x * 13 + y * 40) & 0xFFu) * 0x010101u;
}
uint32_t colours(uint32_t x, uint32_t y) {
    // No channel carries into its neighbour at 19 by 6: the peaks are 234 red, 210 green and 23 *
    // 9 = 207 blue.
    return x * 0x0D0000u + y * 0x002A00u + (x ^ y) * 9u;
}

INSTANTIATE_TEST_SUITE_P(EachFormat, Anymap,
                         testing::Values(AnymapCase{"pbm", blackAndWhite}, AnymapCase{"pgm", greys},
                                         AnymapCase{"ppm", colours}, AnymapCase{"pam", colours}),
                         [](const testing::TestParamInfo<AnymapCase>& info) {
                             return std::string(info.param.extension);
                         });

} // namespace
