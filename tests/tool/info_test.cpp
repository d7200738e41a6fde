// `xwdconv info --json --header` reports every header field as the file
// holds it, for both generations, and names the enumerated ones.
#include "tool_runner.h"
#include "xwd_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <fstream>

namespace {

// Builds XWD files with known header fields, runs the tool's info command on them and compares the
// parsed JSON with the values put in. The X11 and X10 tests write their own files through the
// shared helpers, while another reads the committed sample. The last test calls the tool directly,
// because it expects a failing exit code and two results.
void writeFile(const std::string& path, const xwdtest::Bytes& bytes) {
    // The stream closes on return, so the file is complete before the tool opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

nlohmann::json describe(const std::string& path) {
    const tooltest::ToolRun run = tooltest::runTool({"info", "--json", "--header", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The output is an array with one element for each input, hence the first element here. If the
    // tool printed no valid JSON, parse throws and the test fails.
    return nlohmann::json::parse(run.out).at(0);
}

TEST(InfoJson, ListsEveryX11FieldAsStored) {
    // Unusual but loadable values, each different, so that a field read
    // from the wrong place shows.
    XwdHeaderX11 header = xwdtest::x11Header(5, 3, 4, 8);
    // The 100 bytes of fixed fields plus the 8 bytes of window name inserted below.
    header.header_size = 100 + 8;
    header.byte_order = 1;
    header.bitmap_unit = 16;
    header.bitmap_bit_order = 0;
    header.bitmap_pad = 16;
    // Five 8-bit pixels are 40 bits, which the 16-bit pad rounds up to 48, or 6 bytes.
    header.bytes_per_line = 6;
    header.visual_class = 2;
    header.red_mask = 0x30;
    header.green_mask = 0x0C;
    header.blue_mask = 0x03;
    header.bits_per_rgb = 6;
    // Deliberately unlike ncolors: the file stores two colour entries, and both numbers must be
    // reported separately.
    header.colormap_entries = 77;
    header.ncolors = 2;
    header.window_width = 501;
    header.window_height = 302;
    header.window_x = 11;
    header.window_y = 12;
    header.window_bdrwidth = 2;
    xwdtest::Bytes bytes = xwdtest::encodeHeader(header);
    // The explicit length keeps the three trailing zero bytes, which a plain C string conversion
    // would drop.
    const std::string name("shell\0\0\0", 8);
    bytes.insert(bytes.end(), name.begin(), name.begin() + 8);
    const xwdtest::Bytes rest =
        xwdtest::x11File(header, {{0, 0, 0}, {0xFFFF, 0, 0}}, xwdtest::Bytes(18, 0x11));
    // x11File puts its own copy of the header first, so its 100 bytes are skipped. What follows
    // the name is 2 colour entries of 12 bytes and 3 rows of 6, making a file of 108 + 24 + 18 =
    // 150 bytes.
    bytes.insert(bytes.end(), rest.begin() + 100, rest.end());
    const std::string path = tooltest::freshFolder("info_x11") + "/fields.xwd";
    writeFile(path, bytes);

    const nlohmann::json info = describe(path);
    EXPECT_EQ(info.at("generation"), "X11");
    EXPECT_EQ(info.at("width"), 5);
    EXPECT_EQ(info.at("height"), 3);
    // This describes the decoded picture, which follows the depth of 4. The stored value, 8, is
    // checked among the header fields below.
    EXPECT_EQ(info.at("bits_per_pixel"), 4);
    // The decoded rows: 3 rows of five 4-bit pixels, each padded to 32 bits.
    EXPECT_EQ(info.at("decoded_size"), 12);
    const nlohmann::json& fields = info.at("header");
    // The header record is its 25 words in file order.
    std::array<uint32_t, 25> words{};
    static_assert(sizeof words == sizeof header, "25 words");
    std::memcpy(words.data(), &header, sizeof words);
    // The order must match the struct's, since names[i] is compared with words[i]: names[7] is
    // byte_order and words[7] holds 1.
    const char* names[] = {
        "header_size",   "file_version",   "pixmap_format",  "pixmap_depth",     "pixmap_width",
        "pixmap_height", "xoffset",        "byte_order",     "bitmap_unit",      "bitmap_bit_order",
        "bitmap_pad",    "bits_per_pixel", "bytes_per_line", "visual_class",     "red_mask",
        "green_mask",    "blue_mask",      "bits_per_rgb",   "colormap_entries", "ncolors",
        "window_width",  "window_height",  "window_x",       "window_y",         "window_bdrwidth"};
    // With the count fixed at 25 and each name looked up below, an extra or missing field cannot
    // go unnoticed.
    ASSERT_EQ(fields.size(), 25u);
    for (size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(fields.at(names[i]), words[i]) << names[i];
    }
    EXPECT_EQ(info.at("header_names").at("pixmap_format"), "ZPixmap");
    EXPECT_EQ(info.at("header_names").at("byte_order"), "MSBFirst");
    EXPECT_EQ(info.at("header_names").at("bitmap_bit_order"), "LSBFirst");
    EXPECT_EQ(info.at("header_names").at("visual_class"), "StaticColor");
    // The zero bytes that pad the name to 8 are not part of the reported text.
    EXPECT_EQ(info.at("window_name"), "shell");
}

TEST(InfoJson, ListsEveryX10FieldWithItsSign) {
    XwdHeaderX10 header = xwdtest::x10Header(6, 2, 4);
    header.header_size = 40;
    header.display_type = 3;
    header.window_width = 640;
    header.window_height = 480;
    header.window_x = 7;
    header.window_y = 9;
    header.window_bdrwidth = 1;
    header.window_ncolors = 16;
    // Sixteen entries, one for each value that 4 planes can express, in step with window_ncolors.
    const std::vector<xwdtest::Rgb16> colours(16, {0x1000, 0x2000, 0x3000});
    const std::string path = tooltest::freshFolder("info_x10") + "/fields.xwd";
    writeFile(path, xwdtest::x10File(header, colours, xwdtest::Bytes(8, 0x21)));

    const nlohmann::json info = describe(path);
    EXPECT_EQ(info.at("generation"), "X10");
    EXPECT_EQ(info.at("bits_per_pixel"), 4);
    // Six 4-bit pixels are 24 bits, padded to 32: 4 bytes a row, 8 for the two rows.
    EXPECT_EQ(info.at("decoded_size"), 8);
    const nlohmann::json& fields = info.at("header");
    EXPECT_EQ(fields.size(), 13u);
    // The values not set above, such as file_version 6 and pixmap_format 1, come from x10Header.
    // They are held as signed 64-bit numbers because the size fields of this header are signed.
    const std::pair<const char*, int64_t> expected[] = {
        {"header_size", 40},    {"file_version", 6}, {"display_type", 3},  {"display_planes", 4},
        {"pixmap_format", 1},   {"pixmap_width", 6}, {"pixmap_height", 2}, {"window_width", 640},
        {"window_height", 480}, {"window_x", 7},     {"window_y", 9},      {"window_bdrwidth", 1},
        {"window_ncolors", 16}};
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(fields.at(name), value) << name;
    }
    EXPECT_EQ(info.at("header_names").at("display_type"), "PseudoColor");
    EXPECT_EQ(info.at("header_names").at("pixmap_format"), "Z (packed pixels)");
}

TEST(InfoJson, DescribesTheCommittedSample) {
    const nlohmann::json info = describe(XWD_SAMPLE_PATH);
    EXPECT_EQ(info.at("generation"), "X11");
    EXPECT_EQ(info.at("width"), 320);
    EXPECT_EQ(info.at("height"), 200);
    EXPECT_EQ(info.at("bits_per_pixel"), 32);
    // The depth counts the 24 bits that carry colour, while each pixel occupies 32.
    EXPECT_EQ(info.at("header").at("pixmap_depth"), 24);
    EXPECT_EQ(info.at("header_names").at("visual_class"), "TrueColor");
}

TEST(InfoJson, NamesAFileItCannotDescribeAndFails) {
    const std::string folder = tooltest::freshFolder("info_bad");
    writeFile(folder + "/text.xwd", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    const tooltest::ToolRun run =
        tooltest::runTool({"info", "--json", folder + "/text.xwd", XWD_SAMPLE_PATH});
    // A bad input makes the exit code 1 but does not stop the listing: the output is still valid
    // JSON, with one element for each input in the order given, and the error text takes the place
    // of the description.
    EXPECT_EQ(run.exitCode, 1);
    const nlohmann::json all = nlohmann::json::parse(run.out);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(0).at("error"), "not an XWD file, or one whose contents are not supported");
    EXPECT_EQ(all.at(1).at("width"), 320);
}

} // namespace
