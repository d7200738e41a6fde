/*
 * Feeds stored fuzzer inputs to a body, folder by folder: replayKeptInputs insists on the
 * regressions folder, while replayFolder quietly passes over a missing one, which is what makes
 * the corpus optional.
 */
#include "kept_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace xwdtest {

namespace {

void replayFolder(const std::filesystem::path& folder, FuzzBody body) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // Subfolders and dot files do not count as inputs.
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        // Stream buffer iterators take the raw bytes; formatted reading would drop those that
        // happen to be whitespace.
        const std::vector<uint8_t> input{std::istreambuf_iterator<char>(file),
                                         std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(body(input.data(), input.size()), 0);
    }
}

} // namespace

void replayKeptInputs(const char* fuzzFolder, const char* target, FuzzBody body) {
    const std::filesystem::path fuzz = fuzzFolder;
    ASSERT_TRUE(std::filesystem::is_directory(fuzz / "regressions" / target))
        << "fuzz/regressions/" << target << " is missing";
    replayFolder(fuzz / "regressions" / target, body);
    replayFolder(fuzz / "corpus" / target, body);
}

} // namespace xwdtest
