/*
 * Serves an image to the XWD filter through three callbacks: prepareRows builds a converter, a row
 * buffer and a palette, getRow converts one row at a time, and releaseRows frees them. The
 * callbacks get only a bitmap handle, so the session that holds the source and the state is found
 * through an address stored in it. Exceptions raised while preparing or converting are caught, the
 * first is kept in the session, and the filter gets a status instead.
 */
#include "xwd/save_callbacks.h"

#include "xwd/xwd_error.h"

#include <cstring>
#include <new>
#include <string>

namespace xwdhost {

namespace {

// The inverse of the copy in the SaveSession constructor, so the handle must be one that a session
// filled in. Callers check for null first.
SaveSession& sessionOf(const BitmapHandle* bitmap) {
    uintptr_t address = 0;
    std::memcpy(&address, bitmap->hostBytes0, sizeof address);
    return *reinterpret_cast<SaveSession*>(address); // NOLINT(performance-no-int-to-ptr)
}

// Keeps the first failure for the host and turns it into a status below 1
// for the filter, which hands it back unchanged.
int32_t failWith(SaveSession& session, const std::exception_ptr& error) {
    if (!session.error) {
        session.error = error;
    }
    // Rethrowing is how the type behind an exception_ptr is learned.
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return FLT_ERR_MEMORY;
    } catch (...) {
        return 0;
    }
}

std::unique_ptr<PreparedImage> prepare(SaveSession& session, int32_t bitsPerPixel) {
    const ImageFormat& format = session.source.format();
    auto prepared = std::make_unique<PreparedImage>();
    prepared->converter = makeDepthConverter(session.source, session.census, bitsPerPixel);
    prepared->descriptor.width = static_cast<int32_t>(format.width);
    prepared->descriptor.height = static_cast<int32_t>(format.height);
    const size_t rowBytes = paddedRowBytes(format.width, bitsPerPixel);
    // The descriptor holds the row length as int32_t, so a longer row is refused before the cast
    // could change it.
    if (rowBytes > INT32_MAX) {
        throw XwdError("rows of " + std::to_string(rowBytes) + " bytes are too long for XWD");
    }
    prepared->descriptor.rowByteCount = static_cast<int32_t>(rowBytes);
    prepared->row.assign(rowBytes, 0);
    const Palette& palette = prepared->converter->palette();
    // Palette entries are stored blue, green, red; colours past the 256th are left out.
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
        uint8_t* entry = prepared->paletteBlock.entries[i];
        entry[0] = palette[i].blue;
        entry[1] = palette[i].green;
        entry[2] = palette[i].red;
    }
    return prepared;
}

// Rows are converted in order; a request for another row than the next
// (a bottom-up bitmap, or a filter that goes back) restarts or skips ahead.
void convertRow(PreparedImage& prepared, int32_t rowIndex, uint8_t* target) {
    if (rowIndex < 0 || rowIndex >= prepared.descriptor.height) {
        throw XwdError("the filter asked for row " + std::to_string(rowIndex) + " of " +
                       std::to_string(prepared.descriptor.height));
    }
    // With nextRow at 3, a request for row 1 restarts, converts row 0 into target and then row 1
    // over it. Asking for 4 rows bottom-up thus costs 4 + 3 + 2 + 1 = 10 conversions.
    if (rowIndex < prepared.nextRow) {
        prepared.converter->restart();
        prepared.nextRow = 0;
    }
    while (prepared.nextRow < rowIndex) {
        prepared.converter->convertNextRow(target);
        ++prepared.nextRow;
    }
    prepared.converter->convertNextRow(target);
    ++prepared.nextRow;
}

} // namespace

// The handle keeps this object's raw address, so the session must stay where it is for as long as
// the handle is used.
SaveSession::SaveSession(RowSource& image, CensusCache& colours) : source(image), census(colours) {
    const auto address = reinterpret_cast<uintptr_t>(this);
    static_assert(sizeof address <= sizeof bitmap.hostBytes0, "room for the session's address");
    std::memcpy(bitmap.hostBytes0, &address, sizeof address);
    bitmap.height = static_cast<int32_t>(image.format().height);
    bitmap.bitsPerPixel = image.format().bitsPerPixel;
    bitmap.rowOrder = 0; // top row first: sources read forwards
}

int32_t prepareRows(BitmapHandle* bitmap, ImageDescriptor** descriptor, int32_t bitsPerPixel,
                    uint32_t* flags, uint8_t** rowBuffer, int32_t rowCount, uint32_t firstWord,
                    uint32_t secondWord, PaletteBlock** paletteBlock) {
    (void)flags;
    (void)rowCount;
    (void)firstWord;
    (void)secondWord;
    if (bitmap == nullptr || descriptor == nullptr || rowBuffer == nullptr ||
        paletteBlock == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    SaveSession& session = sessionOf(bitmap);
    try {
        // Assigning drops any earlier preparation, and with it the pointers handed out then. If
        // prepare throws, the earlier one stays and the caller's slots are untouched.
        session.prepared = prepare(session, bitsPerPixel);
        *descriptor = &session.prepared->descriptor;
        *rowBuffer = session.prepared->row.data();
        *paletteBlock = &session.prepared->paletteBlock;
        return FLT_OK;
    } catch (...) {
        return failWith(session, std::current_exception());
    }
}

int32_t getRow(BitmapHandle* bitmap, ImageDescriptor* descriptor, uint8_t* rowBuffer,
               int32_t rowIndex, int32_t rowCount, uint32_t flags, uint32_t firstWord,
               uint32_t secondWord, PaletteBlock* paletteBlock) {
    (void)descriptor;
    (void)rowCount;
    (void)flags;
    (void)firstWord;
    (void)secondWord;
    (void)paletteBlock;
    if (bitmap == nullptr || rowBuffer == nullptr) {
        return FLT_ERR_ARGUMENT;
    }
    SaveSession& session = sessionOf(bitmap);
    try {
        if (!session.prepared) {
            throw XwdError("the filter asked for a row before preparing the bitmap");
        }
        convertRow(*session.prepared, rowIndex, rowBuffer);
        // Counts successful requests, so a row asked for twice counts twice.
        ++session.rowsServed;
        return FLT_OK;
    } catch (...) {
        return failWith(session, std::current_exception());
    }
}

int32_t releaseRows(BitmapHandle* bitmap, ImageDescriptor** descriptor, uint32_t* flags,
                    uint8_t** rowBuffer, PaletteBlock** paletteBlock) {
    (void)flags;
    if (bitmap != nullptr) {
        // Frees the converter, row buffer and palette together; a later getRow fails until
        // prepareRows succeeds again.
        sessionOf(bitmap).prepared.reset();
    }
    // The slots no longer point anywhere the filter may read.
    if (descriptor != nullptr) {
        *descriptor = nullptr;
    }
    if (rowBuffer != nullptr) {
        *rowBuffer = nullptr;
    }
    if (paletteBlock != nullptr) {
        *paletteBlock = nullptr;
    }
    return FLT_OK;
}

} // namespace xwdhost
