/*
 * Checks the description of a file without loading its rows: infoOf reads a header and fills a
 * FileInfo. Two tests prefill the record with 0xA5 to tell written bytes from unwritten ones. A
 * failed probe must leave the whole record as it was, and a successful one writes its fields and
 * leaves the gaps between them alone.
 */
#include "load_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using xwdtest::Bytes;

// Builds just the two leading big-endian words, header size and version, that tell the generations
// apart.
Bytes startBytes(uint32_t headerSize, uint32_t version) {
    Bytes out;
    xwdtest::appendBigEndian32(out, headerSize);
    xwdtest::appendBigEndian32(out, version);
    return out;
}

struct ProbeCase {
    const char* name;
    Bytes bytes;
    int32_t status;
    int32_t format;
};

TEST(Probe, TellsGenerationsApartFromTheFirstEightBytes) {
    Bytes x10As100 = xwdtest::encodeHeader(xwdtest::x10Header(4, 2));
    // Byte 3 is the low byte of the big-endian size, so 40 becomes 100, the X11 size; the version
    // has to decide.
    x10As100[3] = 100; // header_size 100 with version 6 is X10
    Bytes x11Large = xwdtest::encodeHeader(xwdtest::x11Header(4, 2));
    // Bytes 2 and 3 give 1 * 256 + 44 = 300: an X11 header may declare more than its 100 bytes.
    x11Large[2] = 1;
    x11Large[3] = 44; // header_size 300
    // Eight bytes are enough to refuse a file. Once they are accepted as X11 the rest of the
    // header must follow, so size 100 and version 7 alone end as a read error.
    const ProbeCase cases[] = {
        {"seven bytes", Bytes(7, 0), FLT_ERR_READ, 0},
        {"header 99 version 7", startBytes(99, 7), FLT_ERR_FORMAT, 0},
        {"png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, FLT_ERR_FORMAT, 0},
        {"X11 start of 8 bytes", startBytes(100, 7), FLT_ERR_READ, 0},
        {"header 100 version 6", x10As100, FLT_OK, FMT_XWD_X10},
        {"header 300 version 7", x11Large, FLT_OK, FMT_XWD_X11},
    };
    for (const ProbeCase& c : cases) {
        FileInfo info;
        memset(&info, 0xA5, sizeof info);
        EXPECT_EQ(xwdtest::infoOf(c.bytes, &info), c.status) << c.name;
        if (c.status == FLT_OK) {
            EXPECT_EQ(info.format, c.format) << c.name;
        } else {
            FileInfo untouched;
            memset(&untouched, 0xA5, sizeof untouched);
            EXPECT_EQ(memcmp(&info, &untouched, sizeof info), 0) << c.name << ": record touched";
        }
    }
}

TEST(FileInfo, WritesOnlyItsFieldsAndDescribesDeliveredRows) {
    struct Case {
        uint32_t depth, bitsPerPixel, width, height;
        int32_t reportedBits;
        // Height times the row length, with rows padded to 32 bits: 33 one-bit pixels take 64
        // bits, or 8 bytes, while three 32-bit pixels fill 12 bytes exactly.
        uint32_t imageSize;
    };
    const Case cases[] = {
        {24, 32, 10, 3, 32, 10 * 4 * 3}, {4, 4, 10, 3, 4, 8 * 3}, // 40 bits, padded to 64
        {1, 1, 33, 2, 1, 8 * 2},         {8, 8, 5, 7, 8, 8 * 7},
        {16, 16, 3, 1, 32, 12}, // 16-bit pixels arrive as 32-bit colours
    };
    for (const Case& c : cases) {
        XwdHeaderX11 header = xwdtest::x11Header(c.width, c.height, c.depth, c.bitsPerPixel);
        header.pixmap_format = 7; // described all the same; only loading rejects it
        FileInfo info;
        memset(&info, 0xA5, sizeof info);
        ASSERT_EQ(xwdtest::infoOf(xwdtest::encodeHeader(header), &info), FLT_OK);
        EXPECT_EQ(info.format, FMT_XWD_X11);
        EXPECT_EQ(info.width, static_cast<int32_t>(c.width));
        EXPECT_EQ(info.height, static_cast<int32_t>(c.height));
        EXPECT_EQ(info.bitsPerPixel, c.reportedBits) << "depth " << c.depth;
        EXPECT_EQ(info.imageSize, c.imageSize) << "depth " << c.depth;
        EXPECT_STREQ(info.compression, "None");
        EXPECT_EQ(info.firstFixedWord, 0u);
        EXPECT_EQ(info.secondFixedWord, 1u);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&info);
        // These offsets lie outside the fields that get written, so the filler must survive there.
        for (size_t offset : {4u, 19u, 32u, 35u, 45u, 59u}) {
            EXPECT_EQ(raw[offset], 0xA5) << "byte " << offset << " was touched";
        }
    }
}

TEST(FileInfo, DescribesX10AndClampsSizesThatDoNotFit) {
    FileInfo info;
    memset(&info, 0, sizeof info);
    ASSERT_EQ(xwdtest::infoOf(xwdtest::encodeHeader(xwdtest::x10Header(5, 3, 4)), &info), FLT_OK);
    EXPECT_EQ(info.format, FMT_XWD_X10);
    EXPECT_EQ(info.bitsPerPixel, 4);
    // Five 4-bit pixels are 20 bits, padded to 4 bytes a row.
    EXPECT_EQ(info.imageSize, 4u * 3);

    // 2^31 - 1 pixels of 8 planes: 32-bit arithmetic would wrap this row to 0.
    ASSERT_EQ(xwdtest::infoOf(xwdtest::encodeHeader(xwdtest::x10Header(0x7FFFFFFF, 2, 8)), &info),
              FLT_OK);
    // The row pads to 2^31 bytes and two rows make 2^32, one more than the field can hold.
    EXPECT_EQ(info.imageSize, UINT32_MAX);
}

} // namespace
