// PNG -> XWD -> PNG through the built xwdconv: whenever the XWD depth can
// hold every colour of the picture, the picture comes back unchanged, in
// both generations; and the default depth is the smallest of 1, 8 and 24
// that holds it.
#include "png_fixtures.h"
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using tooltest::RgbImage;

namespace {

struct Picture {
    const char* name;
    size_t colours; // the most it has, which decides the depths that hold it
    bool palettePng;
    RgbImage image;
};

// Odd widths, so that rows end inside a byte at every packed depth.
std::vector<Picture> pictures() {
    return {
        {"two_colours", 2, true,
         tooltest::makeImage(37, 9,
                             [](uint32_t x, uint32_t y) {
                                 return ((x / 3 + y) % 2) != 0 ? 0xC01030u : 0x2040F0u;
                             })},
        {"sixteen_colours", 16, true,
         tooltest::makeImage(
             29, 11,
             [](uint32_t x, uint32_t y) { return ((x + 2 * y) % 16) * 0x0F0B07u + 0x100000u; })},
        {"grey_ramp", 256, false,
         tooltest::makeImage(256, 3, [](uint32_t x, uint32_t) { return x * 0x010101u; })},
        {"many_colours", 1000, false,
         tooltest::makeImage(41, 25,
                             [](uint32_t x, uint32_t y) {
                                 return (x * 6u) << 16 | (y * 10u) << 8 | ((x * y) & 0xFFu);
                             })},
    };
}

struct Case {
    size_t picture;
    bool x10;
    int depth; // 0: the default
};

// The depths that hold `colours` exactly: 16, 24 and 32 bits are written as
// 32-bit X11 files and as 8-bit X10 files.
bool holds(int depth, bool x10, size_t colours) {
    const int bits = depth == 0 ? 32 : (x10 && depth > 8 ? 8 : depth);
    return bits >= 24 ? !x10 : colours <= (size_t{1} << bits);
}

// Test names already say which case it is; this keeps gtest from printing
// the raw bytes of the record.
void PrintTo(const Case& c, std::ostream* out) {
    *out << "picture " << c.picture << (c.x10 ? " X10" : " X11") << " depth " << c.depth;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const std::vector<Picture> every = pictures();
    for (size_t p = 0; p < every.size(); ++p) {
        for (const bool x10 : {false, true}) {
            for (const int depth : {0, 1, 4, 8, 16, 24, 32}) {
                if (depth == 0 ? (!x10 || every[p].colours <= 256)
                               : holds(depth, x10, every[p].colours)) {
                    all.push_back({p, x10, depth});
                }
            }
        }
    }
    return all;
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return std::string(pictures()[info.param.picture].name) + (info.param.x10 ? "_X10" : "_X11") +
           "_depth" +
           (info.param.depth == 0 ? std::string("Default") : std::to_string(info.param.depth));
}

// The bits per pixel of the rows of a file written at `depth` for a picture
// of `colours`.
int expectedFileBits(int depth, bool x10, size_t colours) {
    if (depth == 0) {
        return colours <= 2 ? 1 : colours <= 256 ? 8 : 32;
    }
    if (depth > 8) {
        return x10 ? 8 : 32;
    }
    return depth;
}

class RoundTrip : public testing::TestWithParam<Case> {};

TEST_P(RoundTrip, GivesBackThePicture) {
    const Case& c = GetParam();
    const Picture picture = pictures()[c.picture];
    const std::string folder = tooltest::freshFolder(caseName({c, 0}));
    const std::string source = folder + "/source.png";
    const std::string xwd = folder + "/through.xwd";
    const std::string back = folder + "/back.png";
    tooltest::writePng(source, picture.image, picture.palettePng);

    std::vector<std::string> toXwd{"convert", source, xwd};
    if (c.x10) {
        toXwd.push_back("--x10");
    }
    if (c.depth != 0) {
        toXwd.insert(toXwd.end(), {"--depth", std::to_string(c.depth)});
    }
    const tooltest::ToolRun save = tooltest::runTool(toXwd);
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const tooltest::ToolRun load = tooltest::runTool({"convert", xwd, back});
    ASSERT_EQ(load.exitCode, 0) << load.err;

    EXPECT_TRUE(tooltest::readPng(back) == picture.image);
    const tooltest::ToolRun info = tooltest::runTool({"info", "--json", xwd});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json described = nlohmann::json::parse(info.out).at(0);
    EXPECT_EQ(described.at("generation"), c.x10 ? "X10" : "X11");
    EXPECT_EQ(described.at("bits_per_pixel"),
              expectedFileBits(c.depth, c.x10, tooltest::distinctColours(picture.image)));
}

INSTANTIATE_TEST_SUITE_P(EveryDepthThatHoldsThePicture, RoundTrip, testing::ValuesIn(cases()),
                         caseName);

} // namespace
