// Damaged PNG files (damaged/, written by make_damaged_pngs.py) through
// the real xwdconv. Damage before or inside the rows is refused with a
// message that names it, and nothing is written; damage after the last
// row's last byte, or in what cannot change a pixel, is tolerated as
// browsers do, and the picture reads as it would undamaged.
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <sstream>
#include <string>

namespace {

struct DamagedFile {
    const char* name;
    const char* refusal;  // a part of the message, or NULL when read
    const char* expected; // what a read file shows, as a PPM in damaged/
};

const DamagedFile kFiles[] = {
    {"bad-crc-ihdr.png", "the CRC of chunk IHDR is wrong", nullptr},
    {"bad-crc-first-idat.png", "the CRC of chunk IDAT is wrong", nullptr},
    {"truncated-idat.png", "the file ends inside a chunk", nullptr},
    {"chunk-length-past-file.png", "the file ends inside a chunk", nullptr},
    {"chunk-length-past-limit.png", "a chunk is longer than a PNG chunk can be", nullptr},
    {"zlib-ends-before-rows.png", "damaged at row 4: the image data ends early", nullptr},
    {"zlib-window-too-large.png", "does not start with a valid zlib header", nullptr},
    {"ihdr-over-limit.png", "the image cannot be 1000001 x 1", nullptr},
    {"ihdr-zero-height.png", "the image cannot be 12 x 0", nullptr},
    {"plte-duplicated.png", "the file has two palettes", nullptr},
    // After the last row: the last IDAT's CRC, the stream's end and its
    // Adler-32, IEND.
    {"bad-crc-last-idat.png", nullptr, "expected-rgb.ppm"},
    {"zlib-never-ends.png", nullptr, "expected-rgb.ppm"},
    {"zlib-bad-adler.png", nullptr, "expected-rgb.ppm"},
    {"no-iend.png", nullptr, "expected-rgb.ppm"},
// Interlaced files are read by libpng, whose zlib judges the Adler-32 in
// the call that inflates the last row, unless libpng was built able to
// ignore it (Debian 12's is; Debian 13's is not).
#ifdef PNG_IGNORE_ADLER32
    {"zlib-bad-adler-interlaced.png", nullptr, "expected-rgb.ppm"},
#else
    {"zlib-bad-adler-interlaced.png", "incorrect data check", nullptr},
#endif
    // An index past the palette reads as black; transparency is dropped,
    // so a tRNS longer than the palette changes nothing.
    {"palette-index-past-end.png", nullptr, "expected-palette.ppm"},
    {"trns-longer-than-palette.png", nullptr, "expected-palette.ppm"},
};

std::string damaged(const std::string& name) {
    return std::string(XWD_DAMAGED_PNG_DIR) + "/" + name;
}

// The raster of a binary PPM: what follows its three numbers and the one
// white-space character after them.
std::string raster(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    unsigned width = 0;
    unsigned height = 0;
    unsigned maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    return magic == "P6" && maxval == 255 ? ppm.substr(static_cast<size_t>(in.tellg())) : "";
}

class DamagedPng : public testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedPng, RefusedWithTheDamageNamedOrReadByTheRule) {
    const DamagedFile& file = GetParam();
    const std::string folder = tooltest::freshFolder(std::string("damaged-") + file.name);
    const std::string output = folder + "/out.xwd";
    const tooltest::ToolRun run = tooltest::runTool({"convert", damaged(file.name), output});
    if (file.refusal != nullptr) {
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(file.refusal), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(file.name), std::string::npos) << "names the file: " << run.err;
        EXPECT_TRUE(tooltest::folderEntries(folder).empty()) << "nothing is written";
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const tooltest::ToolRun shown = tooltest::runTool({"convert", output, folder + "/out.ppm"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string expected = raster(tooltest::readBytes(damaged(file.expected)));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(raster(tooltest::readBytes(folder + "/out.ppm")), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPng, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<DamagedFile>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

} // namespace
