/*
 * Encodes a header, reads it back through readHeader from an in-memory file and compares the
 * status. The tables start from a valid header and change one field or a small group, so a failing
 * case names the rule that moved; some limits are tested from both sides, such as 256 and 257
 * colours. A last test covers a file that is too short and a header size of neither generation.
 */
#include "load_harness.h"

#include "decode/header_check.h"
#include "xwd_kernel.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using xwdtest::Bytes;

// Returns readHeader's status for the given bytes. The size selects the header layout, 100 for X11
// and 40 for X10, and must not exceed the 100-byte buffer. The file is closed whatever the status.
int32_t checkBytes(const Bytes& bytes, uint32_t size) {
    const FileHandle file = kernelOpenMemory(bytes.data(), bytes.size());
    uint8_t header[100];
    const int32_t status = readHeader(header, size, file);
    hostClose(file);
    return status;
}

struct X11Case {
    const char* name;
    std::function<void(XwdHeaderX11&)> change;
    int32_t status;
};

TEST(HeaderCheck, X11Fields) {
    const X11Case cases[] = {
        {"valid", [](XwdHeaderX11&) {}, FLT_OK},
        {"header_size 99", [](XwdHeaderX11& h) { h.header_size = 99; }, FLT_ERR_FORMAT},
        {"bitmap_pad 64", [](XwdHeaderX11& h) { h.bitmap_pad = 64; }, FLT_ERR_FORMAT},
        {"bitmap_pad 12", [](XwdHeaderX11& h) { h.bitmap_pad = 12; }, FLT_ERR_FORMAT},
        {"bitmap_pad 16", [](XwdHeaderX11& h) { h.bitmap_pad = 16; }, FLT_OK},
        {"ncolors 257", [](XwdHeaderX11& h) { h.ncolors = 257; }, FLT_ERR_FORMAT},
        {"ncolors 256", [](XwdHeaderX11& h) { h.ncolors = 256; }, FLT_OK},
        {"ncolors 1024 at depth 30 (a colour map that is no palette)",
         [](XwdHeaderX11& h) {
             // At 30 bits the map cannot serve as a palette, so the limit that refuses 257 entries
             // at depth 8 does not apply.
             h.pixmap_depth = 30;
             h.bits_per_pixel = 32;
             h.ncolors = 1024;
         },
         FLT_OK},
        {"ncolors 257 at depth 8 TrueColor with masks",
         [](XwdHeaderX11& h) {
             h.visual_class = XWD_TRUE_COLOR;
             // A nonzero mask makes TrueColor pixels colours instead of palette indices, which
             // lifts the limit; the next case sets no mask and is refused.
             h.red_mask = 0xE0;
             h.ncolors = 257;
         },
         FLT_OK},
        {"ncolors 257 at depth 8 TrueColor without masks",
         [](XwdHeaderX11& h) {
             h.visual_class = XWD_TRUE_COLOR;
             h.ncolors = 257;
         },
         FLT_ERR_FORMAT},
        {"bytes_per_line 0", [](XwdHeaderX11& h) { h.bytes_per_line = 0; }, FLT_ERR_FORMAT},
        {"width 0", [](XwdHeaderX11& h) { h.pixmap_width = 0; }, FLT_ERR_FORMAT},
        {"height 0", [](XwdHeaderX11& h) { h.pixmap_height = 0; }, FLT_ERR_FORMAT},
        {"format 3", [](XwdHeaderX11& h) { h.pixmap_format = 3; }, FLT_ERR_FORMAT},
        {"depth 24 passes", [](XwdHeaderX11& h) { h.pixmap_depth = 24; }, FLT_OK},
    };
    for (const X11Case& c : cases) {
        // A fresh header for each case keeps the changes from adding up.
        XwdHeaderX11 header = xwdtest::x11Header(4, 2);
        c.change(header);
        EXPECT_EQ(checkBytes(xwdtest::encodeHeader(header), 100), c.status) << c.name;
    }
}

struct X10Case {
    const char* name;
    // The X10 fields changed here are signed, so negative counts and sizes have to be refused as
    // well as large ones.
    std::function<void(XwdHeaderX10&)> change;
    int32_t status;
};

TEST(HeaderCheck, X10Fields) {
    const X10Case cases[] = {
        {"valid", [](XwdHeaderX10&) {}, FLT_OK},
        {"planes 9", [](XwdHeaderX10& h) { h.display_planes = 9; }, FLT_ERR_FORMAT},
        {"planes 0", [](XwdHeaderX10& h) { h.display_planes = 0; }, FLT_OK},
        {"planes negative", [](XwdHeaderX10& h) { h.display_planes = -1; }, FLT_ERR_FORMAT},
        {"colours 256", [](XwdHeaderX10& h) { h.window_ncolors = 256; }, FLT_OK},
        {"colours 257", [](XwdHeaderX10& h) { h.window_ncolors = 257; }, FLT_ERR_FORMAT},
        {"colours negative", [](XwdHeaderX10& h) { h.window_ncolors = -1; }, FLT_ERR_FORMAT},
        {"width negative", [](XwdHeaderX10& h) { h.pixmap_width = -1; }, FLT_ERR_FORMAT},
        {"height 0", [](XwdHeaderX10& h) { h.pixmap_height = 0; }, FLT_ERR_FORMAT},
        {"format 2", [](XwdHeaderX10& h) { h.pixmap_format = 2; }, FLT_ERR_FORMAT},
        {"header_size 39", [](XwdHeaderX10& h) { h.header_size = 39; }, FLT_ERR_FORMAT},
    };
    for (const X10Case& c : cases) {
        XwdHeaderX10 header = xwdtest::x10Header(4, 2);
        c.change(header);
        EXPECT_EQ(checkBytes(xwdtest::encodeHeader(header), 40), c.status) << c.name;
    }
}

TEST(HeaderCheck, ShortFileAndUnknownSize) {
    const Bytes header = xwdtest::encodeHeader(xwdtest::x11Header(4, 2));
    // One byte short of the 100 asked for is a read error, while a size of 64 is a format error
    // although the file holds that many bytes.
    EXPECT_EQ(checkBytes(Bytes(header.begin(), header.begin() + 99), 100), FLT_ERR_READ);
    EXPECT_EQ(checkBytes(header, 64), FLT_ERR_FORMAT);
}

} // namespace
