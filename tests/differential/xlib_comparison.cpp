/*
 * Checks the filter against libX11 on one dump. compareWithXlib first asks expectImage what the
 * host should receive; if libX11 accepts the bytes, loadWithFilter runs fltInfo and then fltLoad,
 * gathering description, rows and palette in a Received. compareImages goes from status and bit
 * depth through row count to pixels and returns the first difference as text, with an empty string
 * for none. Images decoded from masks are compared as 32-bit colours, the others as packed palette
 * indexes plus the colour the host would show.
 */
#include "xlib_comparison.h"

#include "served_file.h"
#include "xlib_reference.h"

#include "host_api.h"
#include "xwd_kernel.h"

#include <array>
#include <cstdlib>

namespace xwddiff {

namespace {

struct Received {
    FileInfo info{};
    int32_t infoStatus = 0;
    int32_t status = 0;
    // Must be set before fltLoad runs, since takeRow copies this many bytes for each row.
    uint64_t rowBytes = 0;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> palette; // 4 bytes an entry; empty: none installed
    int32_t paletteCount = 0;
};

// Keeps the rows in order of arrival and ignores rowIndex, so rows[y] is the y-th row delivered.
int32_t takeRow(void* userData, BitmapHandle* bitmap, const uint8_t* row, uint32_t flags,
                int32_t rowIndex, int32_t rowCount, uint32_t callbackWord) {
    (void)bitmap;
    (void)flags;
    (void)rowIndex;
    (void)rowCount;
    (void)callbackWord;
    Received* received = static_cast<Received*>(userData);
    received->rows.emplace_back(row, row + received->rowBytes);
    return FLT_OK;
}

Received loadWithFilter(const std::vector<uint8_t>& file) {
    Received received;
    const char* name = xwdfuzz::serveBytes(file.data(), file.size());
    if (name == nullptr) {
        return received;
    }
    const FileHandle handle = hostOpen(name, HOST_MODE_READ, HOST_PERMISSION_READ);
    FileInfoRequest infoRequest{};
    infoRequest.file = handle;
    infoRequest.info = &received.info;
    received.infoStatus = fltInfo(&infoRequest);
    hostClose(handle);
    if (received.infoStatus != FLT_OK) {
        return received;
    }
    // Rows are padded to 32 bits: 37 pixels of 8 bits are 296 bits, so 10 words or 40 bytes. The
    // product is taken in 64 bits so that a large width cannot wrap it.
    received.rowBytes = (uint64_t{static_cast<uint32_t>(received.info.width)} *
                             static_cast<uint32_t>(received.info.bitsPerPixel) +
                         31) /
                        32 * 4;
    BitmapHandle bitmap{};
    LoadRequest request{};
    request.fileName = name;
    request.bitmap = &bitmap;
    request.rowCallback = takeRow;
    request.userData = &received;
    received.status = fltLoad(&request);
    if (bitmap.palette != 0) {
        // Sized for the largest palette, so paletteCount and not the vector's size tells which
        // entries are real. They are copied out before the palette is released.
        received.palette.resize(size_t{KERNEL_MAX_PALETTE_ENTRIES} * 4);
        kernelPaletteEntries(bitmap.palette, received.palette.data(), &received.paletteCount);
        kernelReleasePalette(bitmap.palette);
    }
    return received;
}

// Takes bits from the most significant end of each byte: x = 3 with 4 bits covers bits 12 to 15,
// the low half of byte 1.
uint32_t packedValue(const std::vector<uint8_t>& row, uint32_t x, uint32_t bits) {
    uint32_t value = 0;
    const uint64_t first = uint64_t{x} * bits;
    for (uint64_t bit = first; bit < first + bits; ++bit) {
        value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// The palette the host shows: the installed one, or without one its own
// grey ramp of the row depth.
std::array<uint8_t, 4> shownColour(const Received& received, uint32_t value) {
    if (received.palette.empty()) {
        // This ramp spans the row's bits, not the dump's depth. A grey dump of depth 3 travels in
        // 4-bit rows, where value 5 would show as 5 * 255 / 15 = 85 instead of the expected 5 *
        // 255 / 7 = 182, so it passes only with an installed palette.
        const uint32_t top = (1u << received.info.bitsPerPixel) - 1;
        const uint8_t grey = top == 0 ? 0 : static_cast<uint8_t>(value * 255 / top);
        return {grey, grey, grey, 0};
    }
    if (value >= static_cast<uint32_t>(received.paletteCount)) {
        // Indexed colours are expected with a fourth byte of 0, so the 4 cannot match.
        return {1, 2, 3, 4}; // no colour at all: never what is expected
    }
    const uint8_t* entry = &received.palette[size_t{4} * value];
    return {entry[0], entry[1], entry[2], entry[3]};
}

std::string describePixel(uint32_t x, uint32_t y, const std::string& what) {
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + what;
}

std::string colourText(const std::array<uint8_t, 4>& c) {
    return std::to_string(c[0]) + "/" + std::to_string(c[1]) + "/" + std::to_string(c[2]) + "/" +
           std::to_string(c[3]);
}

std::string compareColourPixel(const ExpectedImage& want, const std::vector<uint8_t>& row,
                               uint32_t x, uint32_t y) {
    const uint64_t index = uint64_t{y} * want.width + x;
    const std::array<uint8_t, 4>& colour = want.colours[index];
    const size_t first = static_cast<size_t>(x) * 4;
    const std::array<uint8_t, 4> got = {row[first], row[first + 1], row[first + 2], row[first + 3]};
    for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(int{got[channel]} - int{colour[channel]}) > want.tolerance) {
            return describePixel(x, y,
                                 "B/G/R/x " + colourText(got) + ", libX11 gives " +
                                     colourText(colour) + " (value " +
                                     std::to_string(want.values[index]) + ")");
        }
    }
    // The tolerance does not extend to the fourth byte: unless it may come through as stored, it
    // must be exactly 0.
    if (!want.fourthByteAsStored && got[3] != 0) {
        return describePixel(x, y, "fourth byte " + std::to_string(got[3]));
    }
    return "";
}

std::string compareIndexPixel(const ExpectedImage& want, const Received& got,
                              const std::vector<uint8_t>& row, uint32_t x, uint32_t y) {
    const uint64_t index = uint64_t{y} * want.width + x;
    const uint32_t value = packedValue(row, x, want.hostBits);
    // The index itself must agree, even where two palette entries hold the same colour.
    if (value != want.values[index]) {
        return describePixel(x, y,
                             "value " + std::to_string(value) + ", libX11 reads " +
                                 std::to_string(want.values[index]));
    }
    const std::array<uint8_t, 4> shown = shownColour(got, value);
    if (want.coloursKnown && shown != want.colours[index]) {
        return describePixel(
            x, y, "colour " + colourText(shown) + ", want " + colourText(want.colours[index]));
    }
    return "";
}

std::string comparePixel(const ExpectedImage& want, const Received& got, uint32_t x, uint32_t y) {
    const std::vector<uint8_t>& row = got.rows[y];
    return want.fromMasks ? compareColourPixel(want, row, x, y)
                          : compareIndexPixel(want, got, row, x, y);
}

bool bitsClearFrom(const std::vector<uint8_t>& row, uint64_t firstBit) {
    for (uint64_t bit = firstBit; bit < row.size() * 8; ++bit) {
        if (((row[bit / 8] >> (7 - bit % 8)) & 1u) != 0) {
            return false;
        }
    }
    return true;
}

std::string compareImages(const ExpectedImage& want, const Received& got) {
    if (got.infoStatus != FLT_OK) {
        return "fltInfo gives " + std::to_string(got.infoStatus);
    }
    // Pixels are unpacked with want.hostBits, so rows described with another size cannot be
    // compared further.
    if (got.info.bitsPerPixel != static_cast<int32_t>(want.hostBits)) {
        return "described with " + std::to_string(got.info.bitsPerPixel) + " bits, want " +
               std::to_string(want.hostBits);
    }
    if (got.status != FLT_OK) {
        return "fltLoad gives " + std::to_string(got.status);
    }
    // comparePixel indexes rows by y, so the count has to be right before the loop starts.
    if (got.rows.size() != want.height) {
        return std::to_string(got.rows.size()) + " rows delivered";
    }
    for (uint32_t y = 0; y < want.height; ++y) {
        for (uint32_t x = 0; x < want.width; ++x) {
            std::string difference = comparePixel(want, got, x, y);
            if (!difference.empty()) {
                return difference;
            }
        }
        // Index rows can end in padding: 37 one-bit pixels fill bits 0 to 36 of an 8-byte row, and
        // bits 37 to 63 must be 0. Rows of 32-bit pixels have none.
        if (!want.fromMasks && !bitsClearFrom(got.rows[y], uint64_t{want.width} * want.hostBits)) {
            return "row " + std::to_string(y) + " has bits set past its last pixel";
        }
    }
    return "";
}

} // namespace

Comparison compareWithXlib(const std::vector<uint8_t>& file) {
    Comparison comparison;
    // Needs to be fresh for each dump, because expectImage may clear coloursKnown but does not set
    // it again.
    ExpectedImage want;
    const std::string refusal = expectImage(file, &want);
    // A refusal by libX11 ends the case before the filter sees the bytes, so its handling of such
    // dumps is not judged here.
    if (!refusal.empty()) {
        comparison.verdict = Verdict::NotValid;
        comparison.detail = refusal;
        return comparison;
    }
    const std::string difference = compareImages(want, loadWithFilter(file));
    if (!difference.empty()) {
        comparison.verdict = Verdict::Mismatch;
        comparison.detail = want.layout + ": " + difference;
    }
    return comparison;
}

} // namespace xwddiff
