// PNG output through the built xwdconv: a write that fails part-way is
// reported and leaves nothing behind, and a batch, whose files share one
// pool of threads, writes the same bytes as converting each file alone on
// one thread.
#include "file_size_limit.h"
#include "png_fixtures.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Noise: a PNG about as large as its pixels, so any small limit cuts it.
tooltest::RgbImage noise(uint32_t side, uint32_t seed) {
    return tooltest::makeImage(side, side, [seed](uint32_t x, uint32_t y) {
        uint32_t hash = (x + seed) * 0x9E3779B1u ^ (y + 1) * 0x85EBCA77u;
        hash ^= hash >> 15;
        return hash & 0xFFFFFFu;
    });
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// An XWD file of `image`, made by the tool from a PNG.
std::string makeXwd(const std::string& folder, const std::string& name,
                    const tooltest::RgbImage& image) {
    tooltest::writePng(folder + "/" + name + ".png", image);
    std::string xwd = folder + "/" + name + ".xwd";
    EXPECT_EQ(tooltest::runTool({"convert", folder + "/" + name + ".png", xwd}).exitCode, 0);
    return xwd;
}

TEST(PngOutput, AWriteFailingPartWayIsReportedAndLeavesNothing) {
    const std::string folder = tooltest::freshFolder("png_short_write");
    const std::string xwd = makeXwd(folder, "noise", noise(600, 1));
    const std::string outputs = tooltest::freshFolder("png_short_write_out");
    for (const char* threads : {"1", "4"}) {
        tooltest::ToolRun run;
        {
            // The tool inherits the limit: its PNG (about 1 MiB) is cut at
            // 64 KiB, after the first strips are written.
            const xwdtest::FileSizeLimit limit(rlim_t{64} * 1024);
            ASSERT_TRUE(limit.set());
            run = tooltest::runTool({"convert", "-j", threads, xwd, outputs + "/noise.png"});
        }
        EXPECT_EQ(run.exitCode, 1) << threads;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        // Named as the user named it, not as the unnamed file written first.
        EXPECT_NE(run.err.find("cannot write " + outputs + "/noise.png"), std::string::npos)
            << run.err;
        EXPECT_TRUE(tooltest::folderEntries(outputs).empty()) << threads;
    }
}

TEST(PngOutput, ABatchWritesTheBytesOfSingleConversions) {
    const std::string folder = tooltest::freshFolder("png_batch_bytes");
    std::vector<std::string> inputs;
    for (uint32_t i = 0; i < 4; ++i) {
        inputs.push_back(makeXwd(folder, "file" + std::to_string(i), noise(300 + 50 * i, i)));
    }
    const std::string alone = tooltest::freshFolder("png_batch_alone");
    for (size_t i = 0; i < inputs.size(); ++i) {
        ASSERT_EQ(tooltest::runTool({"convert", "-j", "1", inputs[i],
                                     alone + "/file" + std::to_string(i) + ".png"})
                      .exitCode,
                  0);
    }
    const std::string batch = tooltest::freshFolder("png_batch_shared");
    std::vector<std::string> arguments{"convert", "--to", "png", "--out-dir", batch, "-j", "3"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const tooltest::ToolRun run = tooltest::runTool(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = "/file" + std::to_string(i) + ".png";
        EXPECT_EQ(readFile(batch + name), readFile(alone + name)) << name;
        EXPECT_TRUE(tooltest::readPng(batch + name) ==
                    noise(300 + 50 * static_cast<uint32_t>(i), static_cast<uint32_t>(i)));
    }
}

} // namespace
