// save_host.h: a host that saves in-memory bitmaps through fltSave.
//
// The host keeps a bitmap at 1, 4, 8, 16, 24 or 32 bits per pixel, prepares
// it at whatever depth the filter asks for, hands out its rows through
// get-row and records every callback, so tests can check what the filter
// asked for, in which order, and what it wrote.
#ifndef XWD_TESTS_SAVE_HOST_H
#define XWD_TESTS_SAVE_HOST_H

#include "host_api.h"
#include "xwd_builder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xwdtest {

struct Colour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Colour& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

// A host bitmap in storage order. Rows are host rows: values of `bits`
// bits, leftmost pixel in the high bits, for 8 bits or fewer; 16 bits are
// little-endian RGB 5-6-5; 24 bits B, G, R; 32 bits B, G, R, unused. Every
// row is padded to 32 bits.
struct HostImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    std::vector<Bytes> rows;
    std::vector<Colour> palette; // 2^bits entries for 8 bits or fewer
};

// A bitmap with a pattern that gives neighbouring pixels different values;
// deep bitmaps use at most 200 distinct colours, so an 8-bit preparation of
// them loses nothing. Indexed bitmaps have a palette of distinct colours;
// 1-bit ones are black and white.
HostImage patternImage(int32_t width, int32_t height, int32_t bits);

// The colour of pixel x of stored row y.
Colour colourAt(const HostImage& image, int32_t x, int32_t y);

// Reading and writing packed values of 8 bits or fewer, leftmost pixel in
// the high bits.
uint32_t packedValue(const Bytes& row, int32_t x, int32_t bits);
void setPackedValue(Bytes& row, int32_t x, int32_t bits, uint32_t value);

enum class CallKind { Prepare, GetRow, Release };

struct HostCall {
    CallKind kind = CallKind::Prepare;
    int32_t depth = 0;          // prepare: the depth asked for
    int32_t rowIndex = -1;      // get-row: the bitmap row asked for
    int32_t rowCount = 0;       // prepare and get-row: the count argument
    uint32_t flags = 0;         // the flags value (read through the pointer when one is passed)
    uintptr_t flagsAddress = 0; // prepare and release: where the flags word was
    uint32_t firstWord = 0, secondWord = 0;
    bool sameSlotsAsPrepare = false; // release: the slots prepare filled
    bool outputExists = false;       // whether the output file existed at the call
    int32_t openFiles = 0;           // kernel files open at the call
};

// How the host answers.
struct HostBehaviour {
    int32_t prepareResult = FLT_OK;
    int32_t getRowResult = FLT_OK;       // for every row not in the map below
    std::map<int32_t, int32_t> getRowAt; // bitmap row -> result
    bool overrideDescriptor = false;     // report these sizes in the descriptor
    int32_t descriptorWidth = 0;
    int32_t descriptorHeight = 0;
};

// What prepare produced, kept after release for the tests to compare with.
struct PreparedImage {
    int32_t depth = 0;
    int32_t rowBytes = 0;
    std::vector<Bytes> rows;     // in bitmap storage order
    std::vector<Colour> palette; // the palette block's entries
};

class SaveHost {
  public:
    explicit SaveHost(HostImage image, int32_t rowOrder = 0, HostBehaviour behaviour = {});
    SaveHost(const SaveHost&) = delete;
    SaveHost& operator=(const SaveHost&) = delete;

    // Runs fltSave on `path`. The request is placed at an odd address, as a
    // byte-packed host record may be; its flags start as kHostFlags.
    int32_t save(const std::string& path, int32_t format, int32_t requestedBits);

    static constexpr uint32_t kHostFlags = 0x25u;
    static constexpr uint32_t kFirstWord = 0x11223344u;
    static constexpr uint32_t kSecondWord = 0x55667788u;

    const HostImage& image() const { return image_; }
    const std::vector<HostCall>& calls() const { return calls_; }
    const PreparedImage& prepared() const { return prepared_; }
    // The flags word of the last request after fltSave returned, and where
    // it lay in memory.
    uint32_t requestFlags() const { return requestFlags_; }
    uintptr_t requestFlagsAddress() const { return requestFlagsAddress_; }
    // Whether the last fltSave left the host's own bytes of the request and
    // every byte of the bitmap as they were.
    bool hostBytesUntouched() const { return hostBytesUntouched_; }
    // The colour of pixel x of the prepared row y, as the prepared depth and
    // palette define it.
    Colour preparedColourAt(int32_t x, int32_t y) const;
    BitmapHandle* bitmap() { return &bitmap_; }

  private:
    static SaveHost* of(BitmapHandle* bitmap);
    static int32_t prepare(BitmapHandle* bitmap, ImageDescriptor** descriptor, int32_t bitsPerPixel,
                           uint32_t* flags, uint8_t** rowBuffer, int32_t rowCount,
                           uint32_t firstWord, uint32_t secondWord, PaletteBlock** paletteBlock);
    static int32_t release(BitmapHandle* bitmap, ImageDescriptor** descriptor, uint32_t* flags,
                           uint8_t** rowBuffer, PaletteBlock** paletteBlock);
    static int32_t getRow(BitmapHandle* bitmap, ImageDescriptor* descriptor, uint8_t* rowBuffer,
                          int32_t rowIndex, int32_t rowCount, uint32_t flags, uint32_t firstWord,
                          uint32_t secondWord, PaletteBlock* paletteBlock);
    void record(HostCall call);

    HostImage image_;
    HostBehaviour behaviour_;
    BitmapHandle bitmap_{};
    ImageDescriptor descriptor_{};
    PaletteBlock paletteBlock_{};
    Bytes rowBuffer_;
    PreparedImage prepared_;
    std::vector<HostCall> calls_;
    std::string path_;
    uint32_t requestFlags_ = 0;
    uintptr_t requestFlagsAddress_ = 0;
    bool hostBytesUntouched_ = false;
};

// The prepared form of `image` at `depth`: the same rows at its own depth,
// B, G, R, 0 at 32 bits, a palette of its distinct colours at 8 bits or
// fewer when they fit, and rows of zeros (with the bitmap's palette, if any)
// for any other depth.
PreparedImage prepareImage(const HostImage& image, int32_t depth);

// Bytes of a host row of `width` pixels of `bits` each.
int32_t hostRowLength(int32_t width, int32_t bits);

// A path in the test folder that does not exist yet; the file is removed
// again when the object goes.
class OutputPath {
  public:
    explicit OutputPath(const std::string& name);
    ~OutputPath();
    OutputPath(const OutputPath&) = delete;
    OutputPath& operator=(const OutputPath&) = delete;
    const std::string& path() const { return path_; }
    bool exists() const;

  private:
    std::string path_;
};

} // namespace xwdtest

#endif // XWD_TESTS_SAVE_HOST_H
