// A batch goes on past a bad file, names it with the reason, exits
// non-zero, and never replaces an existing output unless told to.
#include "png_fixtures.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Runs the tool on several inputs at once and checks the exit code, the messages and what is left
// in the output folder. Each test first prepares its own input and output folders, keeping the
// source pictures in memory so that converted files can be compared with them. The shared
// conversion command can then be run more than once on the same folders, which is how existing
// outputs are tested.
struct BatchFolder {
    std::string inputs;
    std::string outputs;
    tooltest::RgbImage first;
    tooltest::RgbImage second;
};

// Two good XWD files made from PNGs by the tool, and one that ends inside
// its header.
BatchFolder prepareBatch(const std::string& name) {
    BatchFolder batch{tooltest::freshFolder(name), tooltest::freshFolder(name + "_out"),
                      tooltest::makeImage(
                          13, 7, [](uint32_t x, uint32_t y) { return x * 0x100000u + y * 0x20u; }),
                      tooltest::makeImage(
                          9, 4, [](uint32_t x, uint32_t) { return x % 2 != 0 ? 0xFFFFFFu : 0u; })};
    tooltest::writePng(batch.inputs + "/first.png", batch.first);
    tooltest::writePng(batch.inputs + "/second.png", batch.second);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(tooltest::runTool({"convert", "--to", "xwd", "--out-dir", batch.inputs,
                                 batch.inputs + "/first.png", batch.inputs + "/second.png"})
                  .exitCode,
              0);
    std::ofstream broken(batch.inputs + "/broken.xwd", std::ios::binary);
    // Three big-endian words: header size 100, version 7, format 2. The file stops after 12 of the
    // 100 bytes it announces. The stream closes when this function returns, so the bytes are on
    // disk before a test runs the tool.
    const char start[] = {0, 0, 0, 100, 0, 0, 0, 7, 0, 0, 0, 2};
    broken.write(start, sizeof start);
    return batch;
}

tooltest::ToolRun convertAll(const BatchFolder& batch, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"convert",     "--to", "png", "--out-dir",
                                       batch.outputs, "-j",   "3"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // The broken file stands between the good ones, so a batch that gave up at the first failure
    // would not reach second.xwd.
    for (const char* name : {"/first.xwd", "/broken.xwd", "/second.xwd"}) {
        arguments.push_back(batch.inputs + name);
    }
    return tooltest::runTool(arguments);
}

TEST(Batch, ConvertsTheGoodFilesAndNamesTheBrokenOne) {
    const BatchFolder batch = prepareBatch("batch_broken");
    const tooltest::ToolRun run = convertAll(batch);

    // One failed input is enough for exit code 1, even though the other two convert.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(tooltest::readPng(batch.outputs + "/first.png") == batch.first);
    EXPECT_TRUE(tooltest::readPng(batch.outputs + "/second.png") == batch.second);
    // Nothing else: no output for the broken file, no partial files.
    EXPECT_EQ(tooltest::folderEntries(batch.outputs),
              (std::vector<std::string>{"first.png", "second.png"}));
    EXPECT_NE(run.err.find(batch.inputs + "/broken.xwd: the file ends before its header, colour "
                                          "map or rows do"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("converted 2 of 3 files"), std::string::npos) << run.err;
}

TEST(Batch, LeavesExistingOutputsAloneUnlessForced) {
    const BatchFolder batch = prepareBatch("batch_existing");
    { std::ofstream(batch.outputs + "/first.png") << "keep me"; }
    const tooltest::ToolRun kept = convertAll(batch);
    EXPECT_EQ(kept.exitCode, 1);
    // The broken file alone would make the exit code 1, so this message and the kept text are what
    // show that the existing file was respected.
    EXPECT_NE(kept.err.find("first.png already exists"), std::string::npos) << kept.err;
    std::ifstream unchanged(batch.outputs + "/first.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unchanged), {}), "keep me");
    EXPECT_TRUE(tooltest::readPng(batch.outputs + "/second.png") == batch.second);

    // By now second.png exists too, from the run above, so --force has two outputs to replace.
    const tooltest::ToolRun forced = convertAll(batch, {"--force"});
    EXPECT_EQ(forced.exitCode, 1); // the broken file still fails
    EXPECT_TRUE(tooltest::readPng(batch.outputs + "/first.png") == batch.first);
}

// Both inputs have the stem "first", so in one output folder both lead to first.png. With --force
// given, the refusal cannot be put down to a file that already exists.
TEST(Batch, RefusesTwoInputsThatWouldWriteOneOutput) {
    const BatchFolder batch = prepareBatch("batch_clash");
    const std::string other = tooltest::freshFolder("batch_clash_other");
    tooltest::writePng(other + "/first.png", batch.second);
    const tooltest::ToolRun run =
        tooltest::runTool({"convert", "--to", "png", "--out-dir", batch.outputs, "--force",
                           batch.inputs + "/first.xwd", other + "/first.png"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("writes the same output"), std::string::npos) << run.err;
    // The input named first keeps the output. The other one holds the second picture, so a swap or
    // an overwrite would show here.
    EXPECT_TRUE(tooltest::readPng(batch.outputs + "/first.png") == batch.first);
}

} // namespace
