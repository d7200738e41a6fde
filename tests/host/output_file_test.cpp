// Outputs appear whole or not at all, and replace nothing unless allowed.
#include "convert/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test works in a scratch folder of its own: it opens an output for a target path, writes
// text to the path the output hands out, and lets commit put that text under the target name. The
// checks then look at how many entries the folder holds and what the target reads. The target is
// the same out.png throughout, so an old file, a late arrival and a replacement all compete for
// one name.
std::string contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OutputFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. The removal below clears what an earlier process with the same id may have left.
        folder_ = fs::temp_directory_path() / ("output-file-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        target_ = (folder_ / "out.png").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    static void writeText(const std::string& path, const char* text) {
        std::ofstream(path) << text;
    }
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }

    fs::path folder_;
    std::string target_;
};

TEST_F(OutputFileTest, AppearsOnlyWhenCommitted) {
    {
        // The inner block ends the output's life without a commit, so the count after it sees what
        // the destructor leaves.
        xwdhost::OutputFile output(target_, false);
        writeText(output.partialPath(), "half");
        EXPECT_FALSE(fs::exists(target_));
    }
    EXPECT_EQ(entries(), 0u) << "an abandoned output leaves nothing behind";
    xwdhost::OutputFile output(target_, false);
    writeText(output.partialPath(), "whole");
    output.commit();
    EXPECT_EQ(contents(target_), "whole");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFileTest, HasNoNameInTheFolderWhileWritten) {
    xwdhost::OutputFile output(target_, false);
    if (!output.unnamed()) {
        GTEST_SKIP() << "this file system makes no unnamed files";
    }
    writeText(output.partialPath(), "being written");
    EXPECT_EQ(entries(), 0u) << "a kill now would leave nothing";
    output.commit();
    EXPECT_EQ(contents(target_), "being written");
    // The permissions of any new file, not those of a private scratch file.
    const std::string ordinary = (folder_ / "ordinary").string();
    writeText(ordinary, "");
    EXPECT_EQ(fs::status(target_).permissions(), fs::status(ordinary).permissions());
}

TEST_F(OutputFileTest, RefusesATargetThatExistsOrAppears) {
    writeText(target_, "old");
    EXPECT_THROW(xwdhost::OutputFile(target_, false), xwdhost::OutputExistsError);
    fs::remove(target_);
    xwdhost::OutputFile output(target_, false);
    writeText(output.partialPath(), "new");
    // The target was free when the output was constructed, so it falls to commit to notice this
    // file, throw, and leave its text in place.
    writeText(target_, "arrived meanwhile");
    EXPECT_THROW(output.commit(), xwdhost::OutputExistsError);
    EXPECT_EQ(contents(target_), "arrived meanwhile");
}

TEST_F(OutputFileTest, ReplacesWhenAllowed) {
    writeText(target_, "old");
    xwdhost::OutputFile output(target_, true);
    writeText(output.partialPath(), "new");
    output.commit();
    EXPECT_EQ(contents(target_), "new");
    // One entry means that no partial file remains beside the replaced target.
    EXPECT_EQ(entries(), 1u);
}

} // namespace
