// Headers of saved files, field by field.
#include "load_harness.h"
#include "save_host.h"
#include "written_file.h"

#include <gtest/gtest.h>

namespace {

using xwdtest::Bytes;
using xwdtest::CallKind;
using xwdtest::HostBehaviour;
using xwdtest::OutputPath;
using xwdtest::SaveHost;

// A host whose descriptor reports these sizes whatever the bitmap's.
HostBehaviour describedAs(int32_t width, int32_t height) {
    // Only the sizes are overridden here. The prepare and get-row results keep their FLT_OK
    // defaults, so the host still answers every call with success.
    HostBehaviour behaviour;
    behaviour.overrideDescriptor = true;
    behaviour.descriptorWidth = width;
    behaviour.descriptorHeight = height;
    return behaviour;
}

// header_size 101: the fixed header and an empty window name.
const Bytes kX11Start = {0x00, 0x00, 0x00, 0x65, 0x00, 0x00, 0x00, 0x07};
// Header size 40 and version 6, most significant byte first. X10 files carry no window name here,
// so the palette starts right after the 40 bytes.
const Bytes kX10Start = {0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x06};

// The first four fields are the input: the bitmap's own depth, the depth requested of the filter,
// and the size. The rest are the expected header values, where depth is also the depth the filter
// must ask the host to prepare.
struct X11HeaderCase {
    int32_t bitmapBits, requested, width, height;
    uint32_t depth, visualClass, ncolors, byteOrder, bytesPerLine, bitmapPad;
    uint32_t redMask, greenMask, blueMask, bitsPerRgb;
};

// Each case saves one pattern bitmap and compares the header with the table. The 5-pixel case
// requests 16 bits of a 24-bit bitmap, so the request rather than the bitmap's own depth is what
// the filter works from; both 16 and 24 are expected to become 32. Line lengths are host rows
// padded to 32 bits: 13 pixels of 1 bit need 2 bytes and take 4.
TEST(SaveHeader, X11FieldsFollowTheRequestedDepth) {
    // Rows of 1, 4 and 8 bits keep the first pixel in the high bits:
    // MSBFirst, which with 8-bit units describes the host's bytes as they
    // are. 32-bit pixels are blue, green, red, 0: LSBFirst TrueColor, with
    // a pad of 32 bits, which their rows always are.
    const X11HeaderCase cases[] = {
        {24, 24, 10, 3, 32, 4, 0, 0, 40, 32, 0xFF0000, 0xFF00, 0xFF, 8},
        {8, 8, 7, 2, 8, 3, 256, 1, 8, 8, 0, 0, 0, 0},
        {8, 8, 32, 1, 8, 3, 256, 1, 32, 32, 0, 0, 0, 0},
        {1, 1, 13, 2, 1, 1, 2, 1, 4, 8, 0, 0, 0, 0},
        {1, 1, 64, 1, 1, 1, 2, 1, 8, 32, 0, 0, 0, 0},
        {4, 4, 6, 2, 4, 3, 16, 1, 4, 16, 0, 0, 0, 0},
        {4, 4, 9, 1, 4, 3, 16, 1, 8, 8, 0, 0, 0, 0},
        {24, 16, 5, 1, 32, 4, 0, 0, 20, 32, 0xFF0000, 0xFF00, 0xFF, 8},
        {16, 16, 4, 1, 32, 4, 0, 0, 16, 32, 0xFF0000, 0xFF00, 0xFF, 8},
        {32, 32, 3, 2, 32, 4, 0, 0, 12, 32, 0xFF0000, 0xFF00, 0xFF, 8},
    };
    for (const X11HeaderCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bitmap " << c.bitmapBits << " requested "
                                          << c.requested << " width " << c.width);
        OutputPath out("header.xwd");
        SaveHost host(xwdtest::patternImage(c.width, c.height, c.bitmapBits));
        ASSERT_EQ(host.save(out.path(), FMT_XWD_X11, c.requested), FLT_OK);
        // The first recorded call is the prepare, because save() clears the list before it runs
        // the filter.
        EXPECT_EQ(host.calls().front().depth, static_cast<int32_t>(c.depth));
        const Bytes file = xwdtest::readWholeFile(out.path());
        // A short file must end the test here, since the checks below read fixed offsets of it.
        ASSERT_GE(file.size(), xwdtest::kWrittenHeaderAreaX11);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), kX11Start);
        // The fixed header fills bytes 0 to 99, so the NUL is the last of the 101 bytes counted by
        // the header size.
        EXPECT_EQ(file[100], 0u) << "the empty window name's NUL";
        const XwdHeaderX11 h = xwdtest::headerX11Of(file);
        EXPECT_EQ(h.pixmap_format, XWD_Z_PIXMAP);
        EXPECT_EQ(h.pixmap_depth, c.depth);
        EXPECT_EQ(h.pixmap_width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(h.pixmap_height, static_cast<uint32_t>(c.height));
        EXPECT_EQ(h.xoffset, 0u);
        EXPECT_EQ(h.byte_order, c.byteOrder);
        EXPECT_EQ(h.bitmap_unit, 8u);
        EXPECT_EQ(h.bitmap_bit_order, XWD_MSB_FIRST);
        EXPECT_EQ(h.bitmap_pad, c.bitmapPad);
        EXPECT_EQ(h.bits_per_pixel, c.depth);
        EXPECT_EQ(h.bytes_per_line, c.bytesPerLine);
        EXPECT_EQ(h.visual_class, c.visualClass);
        EXPECT_EQ(h.red_mask, c.redMask);
        EXPECT_EQ(h.green_mask, c.greenMask);
        EXPECT_EQ(h.blue_mask, c.blueMask);
        EXPECT_EQ(h.bits_per_rgb, c.bitsPerRgb);
        EXPECT_EQ(h.colormap_entries, c.ncolors);
        EXPECT_EQ(h.ncolors, c.ncolors);
        EXPECT_EQ(h.window_width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(h.window_height, static_cast<uint32_t>(c.height));
        // The OR is zero only if all three fields are zero, so one check covers them.
        EXPECT_EQ(h.window_x | h.window_y | h.window_bdrwidth, 0u);
        // Header, 12 bytes for each colour, then the rows, with nothing after them. The 7 by 2
        // bitmap of 8 bits gives 101 + 3072 + 16 = 3189 bytes; the 10 by 3 one of 24 bits has no
        // colours and gives 101 + 120 = 221.
        EXPECT_EQ(file.size(), 101u + 12u * c.ncolors + c.height * c.bytesPerLine);
    }
}

struct X10HeaderCase {
    int32_t requested;
    uint32_t displayType;
    int32_t planes;
    int16_t ncolors;
};

TEST(SaveHeader, X10FieldsFollowTheRequestedDepth) {
    // Deep bitmaps go out as 8 planes with 256 colours.
    const X10HeaderCase cases[] = {
        {1, 1, 1, 2},    {4, 3, 4, 16},   {8, 3, 8, 256},
        {16, 3, 8, 256}, {24, 3, 8, 256}, {32, 3, 8, 256},
    };
    const int32_t width = 11, height = 3;
    for (const X10HeaderCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "requested " << c.requested);
        OutputPath out("header.xwd");
        // The bitmap has the requested depth itself, so the 16, 24 and 32-bit cases make the host
        // reduce real deep pixels to an 8-bit palette.
        SaveHost host(xwdtest::patternImage(width, height, c.requested));
        ASSERT_EQ(host.save(out.path(), FMT_XWD_X10, c.requested), FLT_OK);
        EXPECT_EQ(host.calls().front().depth, c.planes);
        const Bytes file = xwdtest::readWholeFile(out.path());
        ASSERT_GE(file.size(), XWD_X10_HEADER_SIZE);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), kX10Start);
        const XwdHeaderX10 h = xwdtest::headerX10Of(file);
        EXPECT_EQ(h.display_type, c.displayType);
        EXPECT_EQ(h.display_planes, c.planes);
        EXPECT_EQ(h.pixmap_format, XWD_X10_Z);
        EXPECT_EQ(h.pixmap_width, width);
        EXPECT_EQ(h.pixmap_height, height);
        EXPECT_EQ(h.window_width, width);
        EXPECT_EQ(h.window_height, height);
        EXPECT_EQ(h.window_x | h.window_y | h.window_bdrwidth, 0);
        EXPECT_EQ(h.window_ncolors, c.ncolors);
        // Row length follows the planes written, not the depth requested: 11 pixels take 4 bytes
        // at 1 plane, 8 at 4 and 12 at 8. A 24-bit request thus ends at 40 + 2048 + 36 = 2124
        // bytes.
        const size_t rowBytes = static_cast<size_t>(xwdtest::hostRowLength(width, c.planes));
        EXPECT_EQ(file.size(), 40u + 8u * static_cast<size_t>(c.ncolors) + height * rowBytes);
    }
}

// The pixmap fields are wide enough for the full sizes while the window fields keep only the low
// 16 bits: 70000 becomes 4464 and 65541 becomes 5.
TEST(SaveHeader, X10WindowFieldsAreTheSizesCutTo16Bits) {
    const HostBehaviour behaviour = describedAs(70000, 65541);
    OutputPath out("window.xwd");
    // Only the descriptor claims the large size; the bitmap behind it stays 2 by 2.
    SaveHost host(xwdtest::patternImage(2, 2, 8), 0, behaviour);
    ASSERT_EQ(host.save(out.path(), FMT_XWD_X10, 8), FLT_OK);
    const XwdHeaderX10 h = xwdtest::headerX10Of(xwdtest::readWholeFile(out.path()));
    EXPECT_EQ(h.pixmap_width, 70000);
    EXPECT_EQ(h.pixmap_height, 65541);
    EXPECT_EQ(h.window_width, 70000 & 0xFFFF);
    EXPECT_EQ(h.window_height, 65541 & 0xFFFF);
}

// The expected pads agree with (4 - width % 4) * 8. Width 6 leaves 2 and gives 16; width -1 leaves
// -1 and gives 40; width -4 leaves 0 and gives 32.
TEST(SaveHeader, BitmapPadFollowsTheWidthIncludingNegativeOnes) {
    struct Case {
        int32_t width;
        uint32_t pad;
    };
    // The remainder keeps the width's sign, so negative widths give pads
    // above 32; a remainder of 1 would give 24 and is written as 8.
    const Case cases[] = {{4, 32},  {5, 8},   {6, 16},  {7, 8},  {1, 8},
                          {-1, 40}, {-2, 48}, {-3, 56}, {-4, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width);
        // A negative width can reach the filter only through the descriptor, as the pattern bitmap
        // needs a real size.
        const HostBehaviour behaviour = describedAs(c.width, 1);
        OutputPath out("pad.xwd");
        SaveHost host(xwdtest::patternImage(4, 1, 8), 0, behaviour);
        ASSERT_EQ(host.save(out.path(), FMT_XWD_X11, 8), FLT_OK);
        const XwdHeaderX11 h = xwdtest::headerX11Of(xwdtest::readWholeFile(out.path()));
        EXPECT_EQ(h.bitmap_pad, c.pad);
        // The cast wraps a negative width to its 32-bit pattern, so -1 is expected as 4294967295.
        EXPECT_EQ(h.pixmap_width, static_cast<uint32_t>(c.width));
    }
}

TEST(SaveHeader, X11TrueColourLinesAreTheRowsTheHostPrepared) {
    // A host that pads its 32-bit rows (here 20 bytes for 3 pixels) gets a
    // line length of its row length, so that the file loads back to its
    // pixels; rows of exactly width x 4 bytes state exactly that.
    const HostBehaviour behaviour = describedAs(3, 2);
    OutputPath out("direct.xwd");
    // Rows are prepared from the real width of 5, which makes 5 x 4 = 20 bytes, although the
    // descriptor states 3 pixels.
    SaveHost host(xwdtest::patternImage(5, 2, 24), 0, behaviour);
    ASSERT_EQ(host.save(out.path(), FMT_XWD_X11, 24), FLT_OK);
    const Bytes file = xwdtest::readWholeFile(out.path());
    EXPECT_EQ(xwdtest::headerX11Of(file).bytes_per_line, 20u);
    EXPECT_EQ(file.size(), 101u + 2u * 20u);
    const xwdtest::LoadOutcome loaded = xwdtest::loadPath(out.path());
    ASSERT_EQ(loaded.status, FLT_OK);
    ASSERT_EQ(loaded.rows.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        // Only the first 12 bytes, 3 pixels of 4 bytes, belong to the stated width; the other 8
        // count as padding and must not come back.
        const Bytes& prepared = host.prepared().rows[r];
        EXPECT_EQ(loaded.rows[r].bytes, Bytes(prepared.begin(), prepared.begin() + 12)) << r;
    }

    OutputPath exact("exact.xwd");
    // Without an override the width is 5, so the same 20 bytes are now exactly width x 4.
    SaveHost packed(xwdtest::patternImage(5, 2, 24));
    ASSERT_EQ(packed.save(exact.path(), FMT_XWD_X11, 24), FLT_OK);
    EXPECT_EQ(xwdtest::headerX11Of(xwdtest::readWholeFile(exact.path())).bytes_per_line, 20u);
}

} // namespace
