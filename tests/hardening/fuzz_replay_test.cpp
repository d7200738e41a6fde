// Every input a fuzzer ever failed on (fuzz/regressions/<target>/), and the
// committed corpus when there is one, run through the same target bodies as
// the fuzzers, so that the test suite of every build keeps them fixed. A
// body aborts on a broken promise; the runner checks files and palettes.
#include "fuzz_targets.h"

#include "load_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct Target {
    const char* name;
    int (*body)(const uint8_t* data, size_t size);
};

const Target kTargets[] = {
    {"info", xwdfuzz::fuzzInfo},
    {"load", xwdfuzz::fuzzLoad},
    {"row_converter", xwdfuzz::fuzzRowConverter},
    {"plane_combine", xwdfuzz::fuzzPlaneCombine},
};

size_t replayFolder(const Target& target, const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return 0;
    }
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') {
            continue;
        }
        const xwdtest::Bytes input = xwdtest::readWholeFile(entry.path().string());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(target.body(input.data(), input.size()), 0);
        ++replayed;
    }
    return replayed;
}

TEST(FuzzReplay, KeptInputsStayFixed) {
    const std::filesystem::path fuzz = XWD_FUZZ_DIR;
    for (const Target& target : kTargets) {
        ASSERT_TRUE(std::filesystem::is_directory(fuzz / "regressions" / target.name))
            << "fuzz/regressions/" << target.name << " is missing";
        replayFolder(target, fuzz / "regressions" / target.name);
        replayFolder(target, fuzz / "corpus" / target.name);
    }
}

} // namespace
