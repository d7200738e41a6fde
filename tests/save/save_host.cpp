/*
 * Plays the host side of a save: it builds pattern bitmaps, converts them to the depth the filter
 * asks for and serves them through three static callbacks. save() fills a request and calls
 * fltSave; prepare then builds the rows, palette, descriptor and row buffer, getRow copies one
 * prepared row into that buffer, and release clears the caller's pointers. The callbacks receive
 * only the bitmap, so its host bytes carry the address of the SaveHost whose state they share.
 * Each callback is recorded before it answers. The prepared image outlives the save, so it can be
 * compared with the written file.
 */
#include "save_host.h"

#include "load_harness.h"
#include "xwd_kernel.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

namespace xwdtest {

namespace {

// Must not exceed 256, or an 8-bit preparation of a deep pattern bitmap could run out of palette
// entries.
constexpr int32_t kDistinctDeepColours = 200;
constexpr uint8_t kUnusedPaletteByte = 0x5A; // the filter must not read it
constexpr uint8_t kHostByte = 0xC3;          // host bytes the filter must not touch

// Pixel (1, 0) gives c = 7 and so red 3, green 10 and blue 62 after the cut to 8 bits. The factor
// 37 is odd, so the red bytes of all 200 values of c differ and no two share a colour.
Colour deepPatternColour(int32_t x, int32_t y) {
    const uint32_t c = static_cast<uint32_t>(x * 7 + y * 13) % kDistinctDeepColours;
    return Colour{static_cast<uint8_t>(c * 37), static_cast<uint8_t>(c * 73 + 11),
                  static_cast<uint8_t>(c * 151 + 29)};
}

std::vector<Colour> patternPalette(int32_t bits) {
    if (bits == 1) {
        return {Colour{0, 0, 0}, Colour{255, 255, 255}};
    }
    const uint32_t size = 1u << bits;
    // At 4 bits the step is 17 and blue falls from 255 to 0; at 8 bits it is 1. Every entry
    // therefore has a blue of its own, which keeps the palette free of duplicates whatever red and
    // green wrap to.
    const uint32_t step = 255 / (size - 1);
    std::vector<Colour> palette(size);
    for (uint32_t i = 0; i < size; ++i) {
        palette[i] = Colour{static_cast<uint8_t>(i * 53 + 17), static_cast<uint8_t>(i * 101 + 5),
                            static_cast<uint8_t>(255 - i * step)};
    }
    return palette;
}

// Drops the low 3, 2 and 3 bits of red, green and blue, so close colours can merge: pure red
// becomes 0xF800, and so does a red of 248.
uint16_t rgb565(const Colour& colour) {
    return static_cast<uint16_t>(((colour.red >> 3) << 11) | ((colour.green >> 2) << 5) |
                                 (colour.blue >> 3));
}

// Writes one pixel in the bitmap's storage layout. The row must already have its full length,
// since nothing here grows it.
void putDeepPixel(Bytes& row, int32_t x, int32_t bits, const Colour& colour) {
    if (bits == 16) {
        const uint16_t value = rgb565(colour);
        const size_t at = static_cast<size_t>(x) * 2;
        row[at] = static_cast<uint8_t>(value);
        row[at + 1] = static_cast<uint8_t>(value >> 8);
        return;
    }
    const size_t at = static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
    row[at] = colour.blue;
    row[at + 1] = colour.green;
    row[at + 2] = colour.red;
    if (bits == 32) {
        row[at + 3] = 0xA5; // the host's own byte; prepared rows carry 0 there
    }
}

// Reads back what putDeepPixel stored. At 16 bits the result can differ from the colour put in,
// because the dropped bits are gone; at 32 bits the fourth byte is ignored.
Colour deepPixel(const Bytes& row, int32_t x, int32_t bits) {
    if (bits == 16) {
        const size_t at = static_cast<size_t>(x) * 2;
        const uint32_t value = row[at] | (row[at + 1] << 8);
        const uint32_t red = value >> 11, green = (value >> 5) & 63, blue = value & 31;
        // Repeating the top bits in the low ones stretches each channel to the full range: 31
        // becomes 248 | 7 = 255 and 0 stays 0. A red of 200 is stored as 25 and comes back as 206.
        return Colour{static_cast<uint8_t>((red << 3) | (red >> 2)),
                      static_cast<uint8_t>((green << 2) | (green >> 4)),
                      static_cast<uint8_t>((blue << 3) | (blue >> 2))};
    }
    const size_t at = static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
    return Colour{row[at + 2], row[at + 1], row[at]};
}

// Indices into the image's distinct colours, in order of first appearance;
// false when there are more than `limit`.
bool indexDistinctColours(const HostImage& image, size_t limit, PreparedImage& prepared) {
    // When this stops early, the rows and colours gathered so far stay in the result, so the
    // caller has to replace both.
    for (int32_t y = 0; y < image.height; ++y) {
        Bytes row(static_cast<size_t>(prepared.rowBytes), 0);
        for (int32_t x = 0; x < image.width; ++x) {
            const Colour colour = colourAt(image, x, y);
            size_t index = 0;
            while (index < prepared.palette.size() && !(prepared.palette[index] == colour)) {
                ++index;
            }
            if (index == prepared.palette.size()) {
                // The test comes before the push, so the palette never outgrows the limit and each
                // index fits the depth. At depth 1 the limit is 2 and the third colour ends the
                // attempt.
                if (index == limit) {
                    return false;
                }
                prepared.palette.push_back(colour);
            }
            setPackedValue(row, x, prepared.depth, static_cast<uint32_t>(index));
        }
        prepared.rows.push_back(std::move(row));
    }
    return true;
}

// Rows start as zeros and the fourth byte of each pixel is never set, so it stays 0 even for a
// 32-bit bitmap whose own fourth byte is not.
void prepareDirect(const HostImage& image, PreparedImage& prepared) {
    for (int32_t y = 0; y < image.height; ++y) {
        Bytes row(static_cast<size_t>(prepared.rowBytes), 0);
        for (int32_t x = 0; x < image.width; ++x) {
            const Colour colour = colourAt(image, x, y);
            const size_t at = static_cast<size_t>(x) * 4;
            row[at] = colour.blue;
            row[at + 1] = colour.green;
            row[at + 2] = colour.red;
        }
        prepared.rows.push_back(std::move(row));
    }
}

} // namespace

// The width must not be negative, as it is converted to an unsigned type first. With padding to 32
// bits, 13 pixels of 4 bits are 52 bits and take 8 bytes.
int32_t hostRowLength(int32_t width, int32_t bits) {
    return static_cast<int32_t>(
        hostRowBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(bits)));
}

// A value must lie within one byte, as it does at 1, 2, 4 and 8 bits. For x = 3 at 4 bits, bit is
// 12, so the value is in byte 1 with shift 0, the low half.
uint32_t packedValue(const Bytes& row, int32_t x, int32_t bits) {
    const uint32_t bit = static_cast<uint32_t>(x) * static_cast<uint32_t>(bits);
    const uint32_t shift = 8 - bits - bit % 8;
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void setPackedValue(Bytes& row, int32_t x, int32_t bits, uint32_t value) {
    const uint32_t bit = static_cast<uint32_t>(x) * static_cast<uint32_t>(bits);
    const uint32_t shift = 8 - bits - bit % 8;
    const uint32_t mask = ((1u << bits) - 1) << shift;
    // Clears only this pixel's bits, then puts the value in, so the neighbours in the same byte
    // survive. Storing 10 at x = 1 of 4 bits turns 0x30 into 0x3A. Bits of the value above the
    // depth are cut off.
    row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

HostImage patternImage(int32_t width, int32_t height, int32_t bits) {
    HostImage image;
    image.width = width;
    image.height = height;
    image.bits = bits;
    if (bits <= 8) {
        image.palette = patternPalette(bits);
    }
    // Keeps pattern values inside the palette; deep bitmaps never use it.
    const uint32_t valueMask = bits <= 8 ? (1u << bits) - 1 : 0;
    for (int32_t y = 0; y < height; ++y) {
        Bytes row(static_cast<size_t>(hostRowLength(width, bits)), 0);
        for (int32_t x = 0; x < width; ++x) {
            if (bits <= 8) {
                // Pixel (2, 1) gives 6 + 5 + 2 = 13, stored as 13 at 4 bits and as 1 at 1 bit. The
                // x * y term makes the step along a row 3 + y, so it changes from row to row.
                setPackedValue(row, x, bits,
                               static_cast<uint32_t>(x * 3 + y * 5 + x * y) & valueMask);
            } else {
                putDeepPixel(row, x, bits, deepPatternColour(x, y));
            }
        }
        image.rows.push_back(std::move(row));
    }
    return image;
}

// For 8 bits or fewer the palette must hold an entry for each value in the row, because the lookup
// is unchecked.
Colour colourAt(const HostImage& image, int32_t x, int32_t y) {
    const Bytes& row = image.rows[static_cast<size_t>(y)];
    if (image.bits <= 8) {
        return image.palette[packedValue(row, x, image.bits)];
    }
    return deepPixel(row, x, image.bits);
}

PreparedImage prepareImage(const HostImage& image, int32_t depth) {
    PreparedImage prepared;
    prepared.depth = depth;
    prepared.rowBytes = hostRowLength(image.width, depth);
    // A copy keeps the bitmap's own index values and unused palette entries; collecting distinct
    // colours would renumber them. Deep bitmaps are left out, so a 32-bit one still goes through
    // prepareDirect and gets its fourth byte zeroed.
    if (depth == image.bits && depth <= 8) {
        prepared.rows = image.rows;
        prepared.palette = image.palette;
        return prepared;
    }
    if (depth == 32) {
        prepareDirect(image, prepared);
        return prepared;
    }
    // The depth is tested first, so the shift and the conversion run only for 1 to 8 bits.
    if (depth >= 1 && depth <= 8 && indexDistinctColours(image, size_t{1} << depth, prepared)) {
        return prepared;
    }
    // Also reached when the colours did not fit, so assign replaces the rows already added and the
    // next statement replaces the partial palette.
    prepared.rows.assign(static_cast<size_t>(image.height),
                         Bytes(static_cast<size_t>(prepared.rowBytes), 0));
    prepared.palette = image.palette;
    return prepared;
}

// Needs a prepare that succeeded, since the rows come from the last prepared image.
Colour SaveHost::preparedColourAt(int32_t x, int32_t y) const {
    HostImage view;
    view.width = image_.width;
    view.height = image_.height;
    view.bits = prepared_.depth;
    view.palette = prepared_.palette;
    // The prepared palette may hold only the colours in use. Filling it up to 2^depth entries with
    // black matches what prepare hands to the filter and keeps each lookup in range.
    view.palette.resize(prepared_.depth <= 8 ? size_t{1} << prepared_.depth : 0);
    // Only the wanted row is copied, which is why it is then read as row 0.
    view.rows = {prepared_.rows[static_cast<size_t>(y)]};
    return colourAt(view, x, 0);
}

SaveHost::SaveHost(HostImage image, int32_t rowOrder, HostBehaviour behaviour)
    : image_(std::move(image)), behaviour_(std::move(behaviour)) {
    // Fields not set below keep the fill byte. save() compares the whole bitmap afterwards, so a
    // change to any of them shows.
    memset(&bitmap_, kHostByte, sizeof bitmap_);
    // The host's own bytes keep this host's address, as an untyped pointer.
    void* self = this;
    // The stored address ties the bitmap to this very object, so a copied host would lead its
    // callbacks back to the first one; copying is deleted for that reason.
    memcpy(bitmap_.hostBytes0, &self, sizeof self);
    bitmap_.height = image_.height;
    bitmap_.bitsPerPixel = image_.bits;
    bitmap_.palette = 0;
    bitmap_.rowOrder = rowOrder;
}

SaveHost* SaveHost::of(BitmapHandle* bitmap) {
    void* host = nullptr;
    memcpy(&host, bitmap->hostBytes0, sizeof host);
    return static_cast<SaveHost*>(host);
}

// The file's existence and the count of open files are taken at the moment of the callback, which
// lets a test tell what the filter had done before it called.
void SaveHost::record(HostCall call) {
    call.outputExists = access(path_.c_str(), F_OK) == 0;
    call.openFiles = kernelOpenFileCount();
    calls_.push_back(call);
}

int32_t SaveHost::save(const std::string& path, int32_t format, int32_t requestedBits) {
    // The member must hold the path before the call: the request points into its characters and
    // record() looks the file up by it.
    path_ = path;
    calls_.clear();
    // One byte ahead of an aligned start, as a byte-packed host record may lie.
    Bytes storage(sizeof(SaveRequest) + 1, kHostByte);
    SaveRequest* request = reinterpret_cast<SaveRequest*>(storage.data() + 1);
    request->fileName = path_.c_str();
    request->bitmap = &bitmap_;
    request->requestedBitsPerPixel = requestedBits;
    request->format = format;
    request->flags = kHostFlags;
    request->firstWord = kFirstWord;
    request->secondWord = kSecondWord;
    request->prepare = &SaveHost::prepare;
    request->release = &SaveHost::release;
    request->getRow = &SaveHost::getRow;
    const BitmapHandle bitmapBefore = bitmap_;
    const int32_t status = fltSave(request);
    requestFlags_ = request->flags;
    // The flags' place inside the shifted request, to be compared with the address the callbacks
    // were given.
    requestFlagsAddress_ =
        reinterpret_cast<uintptr_t>(storage.data() + 1) + offsetof(SaveRequest, flags);
    bool untouched = memcmp(&bitmapBefore, &bitmap_, sizeof bitmap_) == 0;
    // The storage was filled with the same byte, so any other value here was written during the
    // save.
    for (const uint8_t byte : request->hostBytes) {
        untouched = untouched && byte == kHostByte;
    }
    hostBytesUntouched_ = untouched;
    return status;
}

int32_t SaveHost::prepare(BitmapHandle* bitmap, ImageDescriptor** descriptor, int32_t bitsPerPixel,
                          uint32_t* flags, uint8_t** rowBuffer, int32_t rowCount,
                          uint32_t firstWord, uint32_t secondWord, PaletteBlock** paletteBlock) {
    SaveHost* host = of(bitmap);
    HostCall call;
    call.kind = CallKind::Prepare;
    call.depth = bitsPerPixel;
    call.rowCount = rowCount;
    memcpy(&call.flags, flags, sizeof call.flags); // the word may be unaligned
    call.flagsAddress = reinterpret_cast<uintptr_t>(flags);
    call.firstWord = firstWord;
    call.secondWord = secondWord;
    host->record(call);
    // A refusal returns before the caller's pointers are set and leaves the result of an earlier
    // prepare in place. The call is recorded all the same.
    if (host->behaviour_.prepareResult < 1) {
        return host->behaviour_.prepareResult;
    }
    // Always built from the real bitmap. An override changes only the width and height reported,
    // while the row byte count below stays that of the real rows.
    host->prepared_ = prepareImage(host->image_, bitsPerPixel);
    const bool own = !host->behaviour_.overrideDescriptor;
    memset(&host->descriptor_, kHostByte, sizeof host->descriptor_);
    host->descriptor_.width = own ? host->image_.width : host->behaviour_.descriptorWidth;
    host->descriptor_.height = own ? host->image_.height : host->behaviour_.descriptorHeight;
    host->descriptor_.rowByteCount = host->prepared_.rowBytes;
    // Bytes of the block that the loop does not set keep this value, so one that turned up in a
    // written file would show that the filter had read it.
    memset(&host->paletteBlock_, kUnusedPaletteByte, sizeof host->paletteBlock_);
    for (size_t i = 0; i < XWD_MAX_COLOURS; ++i) {
        // Entries past the prepared palette become black, so the whole table is defined even if
        // the image uses few colours.
        const Colour colour =
            i < host->prepared_.palette.size() ? host->prepared_.palette[i] : Colour{};
        host->paletteBlock_.entries[i][0] = colour.blue;
        host->paletteBlock_.entries[i][1] = colour.green;
        host->paletteBlock_.entries[i][2] = colour.red;
    }
    // One byte longer than a row. getRow copies exactly a row's length, so the last byte keeps its
    // fill.
    host->rowBuffer_.assign(static_cast<size_t>(host->prepared_.rowBytes) + 1, kHostByte);
    *descriptor = &host->descriptor_;
    *rowBuffer = host->rowBuffer_.data();
    *paletteBlock = &host->paletteBlock_;
    return host->behaviour_.prepareResult;
}

int32_t SaveHost::release(BitmapHandle* bitmap, ImageDescriptor** descriptor, uint32_t* flags,
                          uint8_t** rowBuffer, PaletteBlock** paletteBlock) {
    SaveHost* host = of(bitmap);
    HostCall call;
    call.kind = CallKind::Release;
    memcpy(&call.flags, flags, sizeof call.flags);
    call.flagsAddress = reinterpret_cast<uintptr_t>(flags);
    // Has to be worked out before the three pointers are set to null below.
    call.sameSlotsAsPrepare = *descriptor == &host->descriptor_ &&
                              *rowBuffer == host->rowBuffer_.data() &&
                              *paletteBlock == &host->paletteBlock_;
    host->record(call);
    *descriptor = nullptr;
    *rowBuffer = nullptr;
    *paletteBlock = nullptr;
    return FLT_OK;
}

// The parameters are those of GetRowCallback, const or not.
int32_t SaveHost::getRow(BitmapHandle* bitmap,
                         ImageDescriptor* descriptor, // cppcheck-suppress constParameter
                         uint8_t* rowBuffer, int32_t rowIndex, int32_t rowCount, uint32_t flags,
                         uint32_t firstWord, uint32_t secondWord,
                         PaletteBlock* paletteBlock) { // cppcheck-suppress constParameter
    SaveHost* host = of(bitmap);
    HostCall call;
    call.kind = CallKind::GetRow;
    call.rowIndex = rowIndex;
    call.rowCount = rowCount;
    call.flags = flags;
    call.firstWord = firstWord;
    call.secondWord = secondWord;
    call.sameSlotsAsPrepare = descriptor == &host->descriptor_ &&
                              rowBuffer == host->rowBuffer_.data() &&
                              paletteBlock == &host->paletteBlock_;
    host->record(call);
    // A result set for this row wins over the general one, so a test can make a single row fail.
    const auto chosen = host->behaviour_.getRowAt.find(rowIndex);
    const int32_t result =
        chosen != host->behaviour_.getRowAt.end() ? chosen->second : host->behaviour_.getRowResult;
    // The buffer is filled only on success and for a row the bitmap has. Otherwise it keeps its
    // earlier bytes, yet the chosen result is still returned, so a row beyond the bitmap can
    // report success.
    if (result >= 1 && rowIndex >= 0 && rowIndex < host->image_.height) {
        const Bytes& row = host->prepared_.rows[static_cast<size_t>(rowIndex)];
        memcpy(rowBuffer, row.data(), row.size());
    }
    return result;
}

// The helper creates an empty file to obtain the path; removing it at once lets a test see whether
// the filter creates the file.
OutputPath::OutputPath(const std::string& name) : path_(writeTempFile({}, name)) {
    std::remove(path_.c_str());
}

// The result is ignored, as a save that failed may have left nothing to remove.
OutputPath::~OutputPath() {
    std::remove(path_.c_str());
}

bool OutputPath::exists() const {
    return access(path_.c_str(), F_OK) == 0;
}

} // namespace xwdtest
