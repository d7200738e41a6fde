// A 4096 x 4096 picture (64 MiB as a 32-bit XWD file) converts both ways
// in under 32 MiB of resident memory, from files and through pipes: the
// rows stream from reader to writer, a piped XWD file is spooled to disk in
// small chunks, and the whole image is never held. XWD to XWD too, in one
// reading or two; and a file that changes between its two readings is
// refused.
#include "instrumented_memory.h"
#include "png_fixtures.h"
#include "tool_runner.h"
#include "xwd_builder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

constexpr uint32_t kSide = 4096;
constexpr long kLimitKiB = 32L * 1024;

// More than 256 colours, so that PNG to XWD keeps 24 bits by default.
uint32_t pattern(uint32_t x, uint32_t y) {
    return (x & 0xFFu) << 16 | (y & 0xFFu) << 8 | ((x >> 8) * 16 + (y >> 8));
}

// Writes `header` and `colours`, then each row as `fill` makes it.
void writeDump(const std::string& path, const XwdHeaderX11& header,
               const std::vector<xwdtest::Rgb16>& colours,
               const std::function<void(uint32_t, std::vector<uint8_t>&)>& fill) {
    std::ofstream out(path, std::ios::binary);
    const xwdtest::Bytes start = xwdtest::x11File(header, colours, {});
    out.write(reinterpret_cast<const char*>(start.data()),
              static_cast<std::streamsize>(start.size()));
    std::vector<uint8_t> row(header.bytes_per_line);
    for (uint32_t y = 0; y < header.pixmap_height; ++y) {
        fill(y, row);
        out.write(reinterpret_cast<const char*>(row.data()),
                  static_cast<std::streamsize>(row.size()));
    }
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
    writeDump(path, header, {}, [](uint32_t y, std::vector<uint8_t>& row) {
        for (size_t x = 0; x < kSide; ++x) {
            const uint32_t colour = pattern(static_cast<uint32_t>(x), y);
            row[4 * x] = static_cast<uint8_t>(colour);
            row[4 * x + 1] = static_cast<uint8_t>(colour >> 8);
            row[4 * x + 2] = static_cast<uint8_t>(colour >> 16);
            row[4 * x + 3] = 0;
        }
    });
}

// An 8-bit PseudoColor file of 256 colours.
void writeLargePaletteXwd(const std::string& path) {
    XwdHeaderX11 header = xwdtest::x11Header(kSide, kSide, 8, 8);
    std::vector<xwdtest::Rgb16> colours;
    for (uint32_t i = 0; i < 256; ++i) {
        colours.push_back({static_cast<uint16_t>(i * 257), static_cast<uint16_t>((255 - i) * 257),
                           static_cast<uint16_t>((i * 7 % 256) * 257)});
    }
    header.ncolors = 256;
    header.colormap_entries = 256;
    writeDump(path, header, colours, [](uint32_t y, std::vector<uint8_t>& row) {
        for (size_t x = 0; x < kSide; ++x) {
            row[x] = static_cast<uint8_t>((x >> 4) + y);
        }
    });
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

// XWD to XWD: in one reading where the depth is known and needs no census
// (32 bits, a palette kept as it is), in two where it does (the default
// depth, a palette chosen for 8 bits), in three or more where it is
// quantised. Quantising keeps libimagequant's own maps of where the image
// is noisy or has edges, three bytes a pixel for an image of up to 22.4
// million pixels: 48 MiB here, beyond the host's own 32.
TEST(LargeImage, XwdToXwdInBoundedMemory) {
#ifdef XWD_MEMORY_IS_INSTRUMENTED
    GTEST_SKIP() << "resident memory is not the tool's own under a sanitizer";
#endif
    const std::string folder = tooltest::freshFolder("large_xwd");
    const std::string trueColour = folder + "/large.xwd";
    const std::string palette = folder + "/palette.xwd";
    writeLargeXwd(trueColour);
    writeLargePaletteXwd(palette);
    constexpr long kQuantiserMapsKiB = 3L * kSide * kSide / 1024;
    struct Case {
        std::vector<std::string> options;
        std::string input;
        long limitKiB;
        uint64_t bytes; // of the output
    };
    const uint64_t pixels = uint64_t{kSide} * kSide;
    const std::vector<Case> cases = {
        {{"--depth", "32"}, trueColour, kLimitKiB, 101 + pixels * 4},
        {{}, trueColour, kLimitKiB, 101 + pixels * 4},
        {{}, palette, kLimitKiB, 101 + 256 * 12 + pixels},
        {{"--depth", "8"}, palette, kLimitKiB, 101 + 256 * 12 + pixels},
        {{"--depth", "4"}, palette, kLimitKiB + kQuantiserMapsKiB, 101 + 16 * 12 + pixels / 2},
        {{"--depth", "8"}, trueColour, kLimitKiB + kQuantiserMapsKiB, 101 + 256 * 12 + pixels},
    };
    for (const Case& test : cases) {
        std::vector<std::string> arguments = {"convert", "--force"};
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        arguments.push_back(test.input);
        arguments.push_back(folder + "/out.xwd");
        const tooltest::ToolRun run = tooltest::runTool(arguments);
        const std::string name = test.input + (test.options.empty() ? "" : " " + test.options[1]);
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_LT(run.peakKiB, test.limitKiB) << name << " peaked at " << run.peakKiB << " KiB";
        EXPECT_EQ(std::filesystem::file_size(folder + "/out.xwd"), test.bytes) << name;
    }
}

// The default depth reads a true-colour file twice: a census that stops at
// the 257th colour, then the save. The file is cut short while the save
// reads it (the program held still meanwhile): the conversion fails, says
// why, and leaves no output.
TEST(LargeImage, FileCutShortBetweenReadingsIsReported) {
    const std::string folder = tooltest::freshFolder("large_changed");
    const std::string input = folder + "/large.xwd";
    writeLargeXwd(input);
    const uintmax_t size = std::filesystem::file_size(input);
    bool cut = false;
    tooltest::ToolStreams streams;
    streams.whileRunning = [&](int pid) {
        // Well into the second reading: the census reads a few rows, and
        // the save is far from the point the file is cut at.
        long long read = 0;
        while ((read = tooltest::bytesReadBy(pid)) >= 0 && read < 8L * 1024 * 1024) {
        }
        if (read < 0 || kill(pid, SIGSTOP) != 0) {
            return;
        }
        std::filesystem::resize_file(input, size * 3 / 4);
        cut = true;
        kill(pid, SIGCONT);
    };
    const tooltest::ToolRun run =
        tooltest::runTool({"convert", input, folder + "/copy.xwd"}, streams);
    ASSERT_TRUE(cut) << "the program ended before the file was cut";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("changed while it was being converted"), std::string::npos) << run.err;
    EXPECT_EQ(tooltest::folderEntries(folder), std::vector<std::string>{"large.xwd"});
}

} // namespace
