// What a person meets at the command line: help for every command, and a
// clear word when the plug-in is missing or is not the XWD filter.
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

// Checks what the tool prints and returns when it is asked for help or given something it cannot
// use. Two parameterised suites run a table of cases, each looking for a telling piece of text in
// the right stream: help on standard output with exit code 0, filter problems on the error stream
// with exit code 2.
struct HelpCase {
    std::vector<std::string> arguments;
    const char* mentions;
};

class Help : public testing::TestWithParam<HelpCase> {};

TEST_P(Help, IsShownAndSucceeds) {
    const tooltest::ToolRun run = tooltest::runTool(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(GetParam().mentions), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, Help,
                         testing::Values(HelpCase{{"--help"}, "--filter"},
                                         HelpCase{{"info", "--help"}, "--header"},
                                         HelpCase{{"convert", "--help"}, "--out-dir"}));

struct FilterCase {
    const char* path;
    const char* says;
};

class UnusableFilter : public testing::TestWithParam<FilterCase> {};

// The sample is a good input, so the failure comes from the filter alone. Standard output must
// stay empty, so that a reader of the results never mistakes a message for data.
TEST_P(UnusableFilter, IsReportedClearly) {
    const tooltest::ToolRun run =
        tooltest::runTool({"--filter", GetParam().path, "info", XWD_SAMPLE_PATH});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
}

// The cases fail at successive stages: no file at the path, a file that is not a loadable library,
// and a library that loads but lacks the expected export.
INSTANTIATE_TEST_SUITE_P(
    MissingOrForeign, UnusableFilter,
    testing::Values(FilterCase{"/nonexistent/libxwdfilter.so", "no XWD filter at /nonexistent"},
                    FilterCase{XWD_SAMPLE_PATH, "cannot be loaded as a plug-in"},
                    FilterCase{XWD_KERNEL_PATH,
                               "is not an XWD filter: it does not export fltInfo"}));

TEST(ConvertCommand, RefusesXwdOptionsForOtherOutputs) {
    const std::string folder = tooltest::freshFolder("xwd_options");
    const tooltest::ToolRun run =
        tooltest::runTool({"convert", XWD_SAMPLE_PATH, folder + "/out.png", "--depth", "8"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--depth apply to XWD output"), std::string::npos) << run.err;
    // Refusing the option must also leave no output behind.
    EXPECT_FALSE(tooltest::fileExists(folder + "/out.png"));
}

} // namespace
