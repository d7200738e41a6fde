// The extent a header announces, against real files: every fixture of
// tests/data (each format, bitmap unit and pad, rows whose units reach
// past bytes_per_line) and X10 files of both formats is exactly as long as
// its extent says, and the filter loads it whole but not one byte shorter.
#include "xwd/xwd_extent.h"

#include "image/memory_image.h"
#include "xwd/filter_library.h"
#include "xwd/xwd_error.h"
#include "xwd/xwd_header.h"
#include "xwd/xwd_memory.h"
#include "xwd_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const xwdhost::FilterLibrary& filter() {
    static const xwdhost::FilterLibrary library(XWD_FILTER_PATH);
    return library;
}

xwdtest::Bytes readFixture(const std::string& name) {
    std::ifstream file(std::string(XWD_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return xwdtest::Bytes(std::istreambuf_iterator<char>(file), {});
}

bool loads(const xwdtest::Bytes& bytes, size_t size) {
    xwdhost::MemoryImage image;
    try {
        xwdhost::loadXwdBytes(filter(), bytes.data(), size, image);
        return true;
    } catch (const xwdhost::XwdError&) {
        return false;
    }
}

// The extent equals the file's size, the filter loads the file, and the
// file one byte shorter is refused.
void expectExactExtent(const xwdtest::Bytes& bytes, uint64_t expectedReach) {
    const xwdhost::XwdExtent extent = xwdhost::xwdExtent(xwdhost::parseXwdHeader(bytes));
    EXPECT_EQ(extent.total, bytes.size());
    EXPECT_EQ(extent.headerSize + extent.colourMap + extent.pixelData, extent.total);
    EXPECT_EQ(extent.lastRowReach, expectedReach);
    EXPECT_TRUE(loads(bytes, bytes.size()));
    EXPECT_FALSE(loads(bytes, bytes.size() - 1));
}

struct Fixture {
    const char* file;
    uint32_t format; // what the fixture's header says, so that the table
    uint32_t unit;   // shows what it covers
    uint32_t pad;
    uint64_t reach; // bytes the last row's bitmap units reach past the data
};

class FixtureExtent : public testing::TestWithParam<Fixture> {};

TEST_P(FixtureExtent, IsTheFilesSize) {
    const Fixture& fixture = GetParam();
    const xwdtest::Bytes bytes = readFixture(fixture.file);
    ASSERT_GE(bytes.size(), XWD_X11_HEADER_SIZE) << fixture.file;
    const xwdhost::XwdHeader header = xwdhost::parseXwdHeader(bytes);
    ASSERT_EQ(header.generation, xwdhost::XwdGeneration::X11);
    EXPECT_EQ(header.x11.pixmap_format, fixture.format);
    EXPECT_EQ(header.x11.bitmap_unit, fixture.unit);
    EXPECT_EQ(header.x11.bitmap_pad, fixture.pad);
    expectExactExtent(bytes, fixture.reach);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureExtent,
    testing::Values(Fixture{"xlib_xybitmap_msbbytes_lsbbits.xwd", XWD_XY_BITMAP, 32, 32, 0},
                    Fixture{"xlib_xypixmap1_msb_unit16.xwd", XWD_XY_PIXMAP, 16, 16, 0},
                    Fixture{"xlib_xypixmap1_msbbytes_lsbbits_unit16_pad32.xwd", XWD_XY_PIXMAP, 16,
                            32, 0},
                    Fixture{"xlib_xypixmap3_grey.xwd", XWD_XY_PIXMAP, 16, 8, 0},
                    Fixture{"xlib_xypixmap24_unit32_pad8_xoffset8.xwd", XWD_XY_PIXMAP, 32, 8, 3},
                    Fixture{"xvfb_xy_depth24.xwd", XWD_XY_PIXMAP, 32, 32, 0},
                    Fixture{"gm_bilevel.xwd", XWD_Z_PIXMAP, 8, 8, 0},
                    Fixture{"pnm_bilevel.xwd", XWD_Z_PIXMAP, 8, 8, 0},
                    Fixture{"xlib_zpixmap1_xoffset5.xwd", XWD_Z_PIXMAP, 32, 16, 2},
                    Fixture{"xlib_zpixmap6_msb16_grey.xwd", XWD_Z_PIXMAP, 16, 16, 0},
                    Fixture{"xlib_zpixmap8_msb_unit16_pad32.xwd", XWD_Z_PIXMAP, 16, 32, 0},
                    Fixture{"ffmpeg_pal8.xwd", XWD_Z_PIXMAP, 32, 8, 3},
                    Fixture{"ffmpeg_rgb565be.xwd", XWD_Z_PIXMAP, 32, 16, 2},
                    Fixture{"ffmpeg_bgr24.xwd", XWD_Z_PIXMAP, 32, 32, 0},
                    Fixture{"xvfb_depth30.xwd", XWD_Z_PIXMAP, 32, 32, 0}),
    [](const testing::TestParamInfo<Fixture>& info) {
        return std::filesystem::path(info.param.file).stem().string();
    });

// Every other fixture is exactly as long as its extent too.
TEST(FixtureExtent, HoldsForEveryFixture) {
    for (const auto& entry : std::filesystem::directory_iterator(XWD_TEST_DATA_DIR)) {
        if (entry.path().extension() != ".xwd") {
            continue;
        }
        const xwdtest::Bytes bytes = readFixture(entry.path().filename().string());
        const xwdhost::XwdExtent extent = xwdhost::xwdExtent(xwdhost::parseXwdHeader(bytes));
        EXPECT_EQ(extent.total, bytes.size()) << entry.path();
    }
}

struct X10Case {
    const char* name;
    uint32_t format;
    int32_t width;
    int32_t height;
    int32_t planes;
    uint32_t colours;
    size_t rowBytes; // of one stored row (XY: of one plane's row), by hand
};

class X10Extent : public testing::TestWithParam<X10Case> {};

TEST_P(X10Extent, IsTheFilesSize) {
    const X10Case& c = GetParam();
    XwdHeaderX10 header = xwdtest::x10Header(c.width, c.height, c.planes);
    header.pixmap_format = c.format;
    header.window_ncolors = static_cast<int16_t>(c.colours);
    const size_t blocks = c.format == XWD_X10_XY ? static_cast<size_t>(c.planes) : 1;
    const xwdtest::Bytes pixels(c.rowBytes * static_cast<size_t>(c.height) * blocks, 0x5A);
    const std::vector<xwdtest::Rgb16> colours(c.colours, xwdtest::Rgb16{0x1000, 0x2000, 0x3000});
    const xwdtest::Bytes bytes = xwdtest::x10File(header, colours, pixels);
    expectExactExtent(bytes, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, X10Extent,
                         testing::Values(X10Case{"z8", XWD_X10_Z, 5, 3, 8, 4, 8},
                                         X10Case{"z1", XWD_X10_Z, 33, 2, 1, 2, 8},
                                         X10Case{"xy1", XWD_X10_XY, 17, 4, 1, 2, 4},
                                         X10Case{"xy4", XWD_X10_XY, 40, 3, 4, 16, 8}),
                         [](const testing::TestParamInfo<X10Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
