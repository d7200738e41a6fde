// xwdconv converts each X10 fixture of tests/data/x10 to a PPM that holds
// exactly the picture its generator stored beside it.
#include "ppm_picture.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kFolder = std::string(XWD_TEST_DATA_DIR) + "/x10";

class X10Convert : public testing::TestWithParam<std::string> {};

TEST_P(X10Convert, ToPpmGivesTheExpectedPicture) {
    // The fixture's name keeps each case's output folder distinct.
    const std::string out = tooltest::freshFolder("x10_" + GetParam()) + "/out.ppm";
    const tooltest::ToolRun run =
        tooltest::runTool({"convert", kFolder + "/" + GetParam() + ".xwd", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const xwdtest::PpmPicture got = xwdtest::readPpm(out);
    const xwdtest::PpmPicture want = xwdtest::readPpm(kFolder + "/" + GetParam() + ".ppm");
    // Two empty pictures would pass the comparisons below, so an empty expected picture stops the
    // test here.
    ASSERT_NE(want.width, 0u);
    ASSERT_EQ(got.width, want.width) << "no 8-bit binary PPM of the fixture's size";
    ASSERT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgb == want.rgb);
}

INSTANTIATE_TEST_SUITE_P(EveryFixture, X10Convert,
                         testing::ValuesIn(xwdtest::x10FixtureNames(kFolder)),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // no duplicates, which limits how fixtures may be named.
                             return info.param;
                         });

} // namespace
