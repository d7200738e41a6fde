// The host's save callbacks, driven as the filter drives them: rows come
// out right in any order asked, and the palette block holds the colours
// the rows index.
#include "image/memory_image.h"
#include "image/pixels.h"
#include "xwd/save_callbacks.h"

#include <gtest/gtest.h>

namespace {

// Three rows of four 8-bit pixels, one colour a row.
xwdhost::MemoryImage threeRows() {
    // Each pixel's index equals its row number and each palette colour sets a different channel,
    // so a row fetched from the wrong place shows as a wrong colour. Four 8-bit pixels fill four
    // bytes exactly, so the pixel bytes below need no padding.
    xwdhost::ImageFormat format;
    format.width = 4;
    format.height = 3;
    format.bitsPerPixel = 8;
    format.palette = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}};
    std::vector<uint8_t> pixels{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
    return xwdhost::MemoryImage(format, pixels);
}

// Collects what prepareRows hands back through its pointer arguments. The same addresses go to
// releaseRows later, so one of these has to live as long as its rows are in use.
struct Prepared {
    ImageDescriptor* descriptor = nullptr;
    uint8_t* row = nullptr;
    PaletteBlock* palette = nullptr;
    uint32_t flags = 0;
};

// ASSERT macros work only in functions that return void, so a failed preparation is recorded here
// and the struct is returned anyway. A test that would read through the descriptor can check it
// for null first.
Prepared prepareAt(xwdhost::SaveSession& session, int32_t bits) {
    Prepared prepared;
    EXPECT_EQ(xwdhost::prepareRows(&session.bitmap, &prepared.descriptor, bits, &prepared.flags,
                                   &prepared.row, 1, 0, 0, &prepared.palette),
              FLT_OK);
    return prepared;
}

// Taken by reference so that the pointers releaseRows resets are the caller's own.
void releaseAll(xwdhost::SaveSession& session, Prepared& prepared) {
    xwdhost::releaseRows(&session.bitmap, &prepared.descriptor, &prepared.flags, &prepared.row,
                         &prepared.palette);
}

TEST(SaveCallbacks, GiveEachRowWhateverTheOrderAsked) {
    xwdhost::MemoryImage image = threeRows();
    xwdhost::CensusCache census;
    xwdhost::SaveSession session(image, census);
    Prepared prepared = prepareAt(session, 32);
    ASSERT_NE(prepared.descriptor, nullptr);
    EXPECT_EQ(prepared.descriptor->width, 4);
    EXPECT_EQ(prepared.descriptor->height, 3);
    EXPECT_EQ(prepared.descriptor->rowByteCount, 16);
    // Bottom-up order, then a jump back: each row must still be its own.
    for (const int32_t index : {2, 1, 0, 2, 0}) {
        ASSERT_EQ(xwdhost::getRow(&session.bitmap, prepared.descriptor, prepared.row, index, 1, 0,
                                  0, 0, prepared.palette),
                  FLT_OK);
        const xwdhost::Colour expected = image.format().palette[static_cast<size_t>(index)];
        // A 32-bit row holds blue first: for row 2, whose colour is {0, 0, 30}, the first three
        // bytes are 30, 0, 0.
        EXPECT_EQ(prepared.row[0], expected.blue) << "row " << index;
        EXPECT_EQ(prepared.row[1], expected.green) << "row " << index;
        EXPECT_EQ(prepared.row[2], expected.red) << "row " << index;
    }
    releaseAll(session, prepared);
    EXPECT_EQ(prepared.descriptor, nullptr);
    // Releasing has to reset the session as well as the caller's pointers.
    EXPECT_FALSE(session.prepared);
}

TEST(SaveCallbacks, FillThePaletteBlockForIndexedRows) {
    xwdhost::MemoryImage image = threeRows();
    xwdhost::CensusCache census;
    xwdhost::SaveSession session(image, census);
    Prepared prepared = prepareAt(session, 4);
    // Four pixels at 4 bits take 2 bytes, and the row is padded to 4.
    EXPECT_EQ(prepared.descriptor->rowByteCount, 4);
    ASSERT_EQ(xwdhost::getRow(&session.bitmap, prepared.descriptor, prepared.row, 1, 1, 0, 0, 0,
                              prepared.palette),
              FLT_OK);
    // The conversion to 4 bits may number the colours in its own way, so the index is read from
    // the row and followed into the palette block instead of being taken as 1.
    const uint8_t index = xwdhost::packedValue(prepared.row, 3, 4);
    EXPECT_EQ(prepared.palette->entries[index][1], 20);
    EXPECT_EQ(prepared.palette->entries[index][0], 0);
    releaseAll(session, prepared);
}

TEST(SaveCallbacks, KeepAFailureForTheHostInsteadOfThrowing) {
    xwdhost::MemoryImage image = threeRows();
    xwdhost::CensusCache census;
    xwdhost::SaveSession session(image, census);
    Prepared prepared = prepareAt(session, 8);
    // Row 3 is the first past the end of a three-row image. The refusal comes back as a result
    // below 1, and its cause is kept in the session.
    EXPECT_LT(xwdhost::getRow(&session.bitmap, prepared.descriptor, prepared.row, 3, 1, 0, 0, 0,
                              prepared.palette),
              1);
    EXPECT_TRUE(session.error);
    releaseAll(session, prepared);

    // A depth of 2 bits has to be refused at preparation. The earlier rows were released first, so
    // the refusal is not about rows still in use.
    Prepared unsupported;
    EXPECT_LT(xwdhost::prepareRows(&session.bitmap, &unsupported.descriptor, 2, &unsupported.flags,
                                   &unsupported.row, 1, 0, 0, &unsupported.palette),
              1);
}

} // namespace
