// A 4096 x 4096 picture (64 MiB as a 32-bit XWD file) converts both ways
// in under 32 MiB of resident memory, from files and through pipes: the
// rows stream from reader to writer, a piped XWD file is spooled to disk in
// small chunks, and the whole image is never held.
#include "instrumented_memory.h"
#include "png_fixtures.h"
#include "tool_runner.h"
#include "xwd_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr uint32_t kSide = 4096;
constexpr long kLimitKiB = 32L * 1024;

// More than 256 colours, so that PNG to XWD keeps 24 bits by default.
uint32_t pattern(uint32_t x, uint32_t y) {
    return (x & 0xFFu) << 16 | (y & 0xFFu) << 8 | ((x >> 8) * 16 + (y >> 8));
}

// A 24-bit TrueColor X11 file as a screen dump has it, written row by row.
void writeLargeXwd(const std::string& path) {
    XwdHeaderX11 header = xwdtest::x11Header(kSide, kSide, 24, 32);
    header.bytes_per_line = kSide * 4;
    header.visual_class = 4;
    header.red_mask = 0xFF0000;
    header.green_mask = 0xFF00;
    header.blue_mask = 0xFF;
    header.bits_per_rgb = 8;
    header.ncolors = 0;
    std::ofstream out(path, std::ios::binary);
    const xwdtest::Bytes start = xwdtest::encodeHeader(header);
    out.write(reinterpret_cast<const char*>(start.data()),
              static_cast<std::streamsize>(start.size()));
    std::vector<uint8_t> row(size_t{kSide} * 4);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (size_t x = 0; x < kSide; ++x) {
            const uint32_t colour = pattern(x, y);
            row[4 * x] = static_cast<uint8_t>(colour);
            row[4 * x + 1] = static_cast<uint8_t>(colour >> 8);
            row[4 * x + 2] = static_cast<uint8_t>(colour >> 16);
            row[4 * x + 3] = 0;
        }
        out.write(reinterpret_cast<const char*>(row.data()),
                  static_cast<std::streamsize>(row.size()));
    }
}

bool matchesPattern(const tooltest::RgbImage& image) {
    if (image.width != kSide || image.height != kSide) {
        return false;
    }
    for (uint32_t y = 0; y < kSide; ++y) {
        for (size_t x = 0; x < kSide; ++x) {
            const uint8_t* pixel = image.pixels.data() + (static_cast<size_t>(y) * kSide + x) * 3;
            const uint32_t colour = pattern(x, y);
            if (pixel[0] != (colour >> 16) || pixel[1] != ((colour >> 8) & 0xFF) ||
                pixel[2] != (colour & 0xFF)) {
                return false;
            }
        }
    }
    return true;
}

TEST(LargeImage, ConvertsBothWaysInBoundedMemory) {
#ifdef XWD_MEMORY_IS_INSTRUMENTED
    GTEST_SKIP() << "resident memory is not the tool's own under a sanitizer";
#endif
    const std::string folder = tooltest::freshFolder("large");
    writeLargeXwd(folder + "/large.xwd");

    const tooltest::ToolRun toPng =
        tooltest::runTool({"convert", folder + "/large.xwd", folder + "/large.png"});
    ASSERT_EQ(toPng.exitCode, 0) << toPng.err;
    EXPECT_LT(toPng.peakKiB, kLimitKiB) << "XWD to PNG peaked at " << toPng.peakKiB << " KiB";
    EXPECT_TRUE(matchesPattern(tooltest::readPng(folder + "/large.png")));

    const tooltest::ToolRun toXwd =
        tooltest::runTool({"convert", folder + "/large.png", folder + "/again.xwd"});
    ASSERT_EQ(toXwd.exitCode, 0) << toXwd.err;
    EXPECT_LT(toXwd.peakKiB, kLimitKiB) << "PNG to XWD peaked at " << toXwd.peakKiB << " KiB";
    EXPECT_EQ(std::filesystem::file_size(folder + "/again.xwd"),
              101u + uint64_t{kSide} * kSide * 4);
}

TEST(LargeImage, ThroughPipesInBoundedMemory) {
#ifdef XWD_MEMORY_IS_INSTRUMENTED
    GTEST_SKIP() << "resident memory is not the tool's own under a sanitizer";
#endif
    const std::string folder = tooltest::freshFolder("large_pipes");
    writeLargeXwd(folder + "/large.xwd");
    tooltest::ToolStreams fromPipe;
    fromPipe.inputPipe = folder + "/large.xwd";

    const tooltest::ToolRun toPng =
        tooltest::runTool({"convert", "-", folder + "/large.png"}, fromPipe);
    ASSERT_EQ(toPng.exitCode, 0) << toPng.err;
    EXPECT_LT(toPng.peakKiB, kLimitKiB) << "XWD pipe to PNG peaked at " << toPng.peakKiB << " KiB";
    EXPECT_TRUE(matchesPattern(tooltest::readPng(folder + "/large.png")));

    // PNG through a pipe to XWD on a pipe: the rows are spooled for the
    // second pass that choosing the depth takes.
    tooltest::ToolStreams pngPipes;
    pngPipes.inputPipe = folder + "/large.png";
    pngPipes.outputPipe = true;
    const tooltest::ToolRun toXwd =
        tooltest::runTool({"convert", "--to", "xwd", "-", "-"}, pngPipes);
    ASSERT_EQ(toXwd.exitCode, 0) << toXwd.err;
    EXPECT_LT(toXwd.peakKiB, kLimitKiB) << "PNG pipe to XWD peaked at " << toXwd.peakKiB << " KiB";
    EXPECT_EQ(toXwd.out.size(), 101u + uint64_t{kSide} * kSide * 4);
}

} // namespace
