#include "load_harness.h"
#include "xwd_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ByteOrder, ColourEntryConvertsBothWays) {
    const uint8_t file[12] = {0x00, 0x00, 0x00, 0x05, 0x12, 0x34,
                              0xAB, 0xCD, 0x00, 0xFF, 0x07, 0x00};
    // The host record in this machine's own order, whichever that is.
    XwdColourX11 host;
    memset(&host, 0, sizeof host);
    host.pixel = 5;
    host.red = 0x1234;
    host.green = 0xABCD;
    host.blue = 0x00FF;
    host.flags = 7;
    XwdColourX11 entry;
    memcpy(&entry, file, sizeof entry);
    ASSERT_EQ(swapColourX11(&entry), FLT_OK);
    EXPECT_EQ(memcmp(&entry, &host, sizeof entry), 0);
    EXPECT_EQ(entry.pixel, 5u);
    EXPECT_EQ(entry.red, 0x1234);
    EXPECT_EQ(entry.green, 0xABCD);
    EXPECT_EQ(entry.blue, 0x00FF);
    EXPECT_EQ(entry.flags, 7);
    ASSERT_EQ(swapColourX11(&entry), FLT_OK);
    EXPECT_EQ(memcmp(&entry, file, sizeof entry), 0);
}

TEST(ByteOrder, X10HeaderReadsSixteenBitFields) {
    XwdHeaderX10 header = xwdtest::x10Header(300, 2);
    header.window_ncolors = 256;
    xwdtest::Bytes bytes = xwdtest::encodeHeader(header);
    // 256 is 0x0100, so its high byte comes first in the last two bytes of the 40-byte header.
    EXPECT_EQ(bytes[38], 0x01);
    EXPECT_EQ(bytes[39], 0x00);
    XwdHeaderX10 back;
    memcpy(&back, bytes.data(), sizeof back);
    ASSERT_EQ(swapHeaderX10(&back), FLT_OK);
    EXPECT_EQ(back.window_ncolors, 256);
    EXPECT_EQ(back.window_width, 300);
    EXPECT_EQ(back.pixmap_width, 300);
}

TEST(ByteOrder, X11HeaderWordsAreBigEndian) {
    XwdHeaderX11 header = xwdtest::x11Header(0x01020304, 7);
    XwdHeaderX11 converted;
    const xwdtest::Bytes bytes = xwdtest::encodeHeader(header);
    memcpy(&converted, bytes.data(), sizeof converted);
    ASSERT_EQ(swapHeaderX11(&converted), FLT_OK);
    EXPECT_EQ(memcmp(&converted, &header, sizeof header), 0);
    EXPECT_EQ(bytes[16], 0x01);
    EXPECT_EQ(bytes[19], 0x04);
}

} // namespace
