// The web module's entry points (xwdWebInfo, xwdWebDecode, xwdWebEncode)
// built natively from the very sources of the WebAssembly build, over
// its in-memory files, with this file in JavaScript's place: it serves
// the input's bytes, takes the decoded rows and checks them.
//
// Every input is described and decoded. A decode either fails with a
// message or hands over every row, in order, once; an X11 dump's pixels
// must equal libX11's reading of the same bytes where that reading names
// a colour (a colour map, or masks above 8 bits). A decoded image is
// encoded at the depth the encoder picks, which holds it exactly, and
// decoded again: the same pixels must come back. After every call no
// kernel file, palette or memory file is left.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "image/image.h"
#include "web_result.h"
#include "x11_oracle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

extern "C" {
int32_t xwdWebInfo(uint32_t size, WebResult* result);
int32_t xwdWebDecode(uint32_t size, WebResult* result);
int32_t xwdWebEncode(uint32_t width, uint32_t height, int32_t bitsPerPixel, int32_t x10,
                     WebResult* result);
WebResult* xwdWebNewResult(void);
void xwdWebFreeResult(WebResult* result);
void xwdWebHoldings(int32_t* counts);
}

namespace {

// What JavaScript holds during a call: the source bytes, the pixels
// decoded and the pixels to encode.
struct Page {
    const uint8_t* source = nullptr;
    size_t sourceSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool begun = false;
    uint32_t rowsTaken = 0;
    std::vector<uint8_t> rgba;
};

Page page;

struct Caller {
    const uint8_t* rgba = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

Caller caller; // the pixels of the encode under way

} // namespace

extern "C" void readSource(double offset, void* target, size_t count) {
    const auto start = static_cast<size_t>(offset);
    xwdfuzz::fuzzCheck(offset >= 0 && start <= page.sourceSize && count <= page.sourceSize - start,
                       "the module reads only inside its source");
    std::memcpy(target, page.source + start, count);
}

extern "C" int beginImage(uint32_t width, uint32_t height) {
    xwdfuzz::fuzzCheck(!page.begun && width > 0 && height > 0, "one image begun, not empty");
    page.begun = true;
    page.width = width;
    page.height = height;
    page.rgba.assign(size_t{width} * height * 4, 0);
    return 1;
}

extern "C" void deliverRow(uint32_t rowIndex, const uint8_t* pixels, uint32_t byteCount) {
    xwdfuzz::fuzzCheck(page.begun && rowIndex == page.rowsTaken && rowIndex < page.height,
                       "rows in order, each once, after the image begins");
    xwdfuzz::fuzzCheck(byteCount == page.width * 4, "a row is four bytes a pixel");
    std::memcpy(page.rgba.data() + size_t{rowIndex} * byteCount, pixels, byteCount);
    ++page.rowsTaken;
}

extern "C" void copyCallerRow(uint32_t y, uint8_t* row) {
    xwdfuzz::fuzzCheck(caller.rgba != nullptr && y < caller.height,
                       "the module asks only for rows of the image it encodes");
    std::memcpy(row, caller.rgba + size_t{y} * caller.width * 4, size_t{caller.width} * 4);
}

// The script side's quantiser is JavaScript, with no native build. The
// target encodes only at depths that hold the image exactly, so it is
// never asked; were it asked, it answers as the script side does when it
// cannot go on, which the encoder reports as a failure.
extern "C" int quantiserBegin(uint32_t /*width*/, uint32_t /*height*/, int /*maxColours*/) {
    return 0;
}
extern "C" int quantiserLearnRow(const xwdhost::Colour* /*colours*/) {
    return 0;
}
extern "C" int quantiserChoose(uint8_t* /*palette*/) {
    return 0;
}
extern "C" int quantiserMapRow(const xwdhost::Colour* /*colours*/, uint8_t* /*indices*/) {
    return 0;
}

namespace xwdfuzz {

namespace {

void checkNothingHeld() {
    int32_t counts[4] = {};
    xwdWebHoldings(counts);
    fuzzCheck(counts[0] == 0 && counts[1] == 0 && counts[2] == 0,
              "no file, palette or memory file outlives a call");
}

class Result {
  public:
    Result() : result_(xwdWebNewResult()) { fuzzCheck(result_ != nullptr, "a result record"); }
    ~Result() { xwdWebFreeResult(result_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    WebResult* get() const { return result_; }

    // A failure says why and hands over no bytes.
    bool succeeded() const {
        if (result_->status == 1) {
            return true;
        }
        fuzzCheck(result_->status < 0, "a failure status is negative");
        fuzzCheck(result_->message[0] != '\0', "a failure says why");
        fuzzCheck(result_->bytes == nullptr && result_->size == 0, "a failure hands over nothing");
        return false;
    }

  private:
    WebResult* result_;
};

// Decodes `size` bytes; the pixels are left in `page`.
bool decode(const uint8_t* data, size_t size) {
    page = Page{};
    page.source = data;
    page.sourceSize = size;
    const Result result;
    const int32_t status = xwdWebDecode(static_cast<uint32_t>(size), result.get());
    fuzzCheck(status == result.get()->status, "the status returned is the one recorded");
    checkNothingHeld();
    if (!result.succeeded()) {
        return false;
    }
    fuzzCheck(page.begun && page.rowsTaken == page.height, "a decode hands over every row");
    fuzzCheck(result.get()->width == page.width && result.get()->height == page.height,
              "the result names the decoded size");
    for (size_t i = 3; i < page.rgba.size(); i += 4) {
        fuzzCheck(page.rgba[i] == 0xFF, "every decoded pixel is opaque");
    }
    return true;
}

void describe(const uint8_t* data, size_t size) {
    page = Page{};
    page.source = data;
    page.sourceSize = size;
    const Result result;
    xwdWebInfo(static_cast<uint32_t>(size), result.get());
    checkNothingHeld();
    if (result.succeeded()) {
        fuzzCheck(result.get()->bytes != nullptr && result.get()->bytes[0] == '{',
                  "a description is a JSON object");
    }
}

// A mask of one run of bits, as a visual's masks are.
bool contiguous(uint32_t mask) {
    const uint32_t low = mask & (~mask + 1);
    return mask != 0 && ((mask + low) & mask) == 0;
}

// Deeper than 8 bits, the colour is the masks' wherever the class is one
// X defines and the masks are one run of bits each, apart from each other
// and inside the depth; other headers are the Xlib differential target's
// and the load target's to judge.
bool plainTrueColour(const xwdoracle::DumpHeader& header) {
    constexpr uint32_t kLastVisual = 5; // DirectColor
    const uint64_t depthBits = (uint64_t{1} << std::min<uint32_t>(header.pixmap_depth, 32)) - 1;
    const uint32_t red = header.red_mask;
    const uint32_t green = header.green_mask;
    const uint32_t blue = header.blue_mask;
    return header.visual_class <= kLastVisual && contiguous(red) && contiguous(green) &&
           contiguous(blue) && (red & green) == 0 && (red & blue) == 0 && (green & blue) == 0 &&
           ((uint64_t{red} | green | blue) & ~depthBits) == 0;
}

bool oneOf(uint32_t value, std::initializer_list<uint32_t> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// libX11 reads only layouts a server makes (XGetPixel divides by the unit
// and the pad, and takes any order but LSBFirst for MSBFirst); others are
// the load target's to judge.
bool xlibLayout(const xwdoracle::DumpHeader& header) {
    return header.byte_order <= 1 && header.bitmap_bit_order <= 1 &&
           oneOf(header.bitmap_unit, {8, 16, 32}) && oneOf(header.bitmap_pad, {8, 16, 32}) &&
           oneOf(header.bits_per_pixel, {1, 4, 8, 16, 24, 32}) && header.pixmap_depth >= 1 &&
           header.pixmap_depth <= 32 &&
           (header.pixmap_format != xwdoracle::kZPixmap ||
            header.bits_per_pixel >= header.pixmap_depth);
}

// libX11's colour of each pixel, where the dump's layout names one.
void compareWithXlib(const uint8_t* data, size_t size, const std::vector<uint8_t>& rgba,
                     uint32_t width, uint32_t height) {
    xwdoracle::Dump dump;
    const xwdoracle::Bytes bytes(data, data + size);
    xwdoracle::PixelValues pixels;
    // An offset into the row past the file's bytes leaves nothing for
    // the oracle to read (and it would pad its copy by that much).
    if (!xwdoracle::parseDump(bytes, &dump).empty() || !xlibLayout(dump.header) ||
        dump.header.xoffset / 8 > size || !xwdoracle::readPixels(dump, &pixels).empty() ||
        pixels.width != width || pixels.height != height) {
        return;
    }
    // Indexed pixels through the map of a palette visual; bitmaps, true
    // and direct colour of 8 bits or fewer, and grey ramps the host picks
    // are the Xlib differential target's to judge.
    // Bit planes hold pixmap_depth bits a pixel, whatever bits_per_pixel
    // says; deep ones are the Xlib differential target's.
    const bool planes = dump.header.pixmap_format != xwdoracle::kZPixmap;
    const uint32_t bits = planes ? dump.header.pixmap_depth : dump.header.bits_per_pixel;
    if (planes && bits > 8) {
        return;
    }
    constexpr uint32_t kLastPaletteVisual = 3; // PseudoColor
    const bool throughMap = bits <= 8 && dump.header.visual_class <= kLastPaletteVisual &&
                            dump.header.pixmap_format != xwdoracle::kXYBitmap &&
                            !dump.colourMap.empty();
    if (!throughMap && (bits <= 8 || !plainTrueColour(dump.header))) {
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t value = pixels.at(x, y);
            uint8_t expected[3] = {0, 0, 0};
            if (throughMap) {
                if (value < dump.colourMap.size()) {
                    expected[0] = dump.colourMap[value].red;
                    expected[1] = dump.colourMap[value].green;
                    expected[2] = dump.colourMap[value].blue;
                }
            } else {
                const std::array<uint8_t, 3> bgr = xwdoracle::hostColour(dump, value);
                expected[0] = bgr[2];
                expected[1] = bgr[1];
                expected[2] = bgr[0];
            }
            const uint8_t* got = rgba.data() + (size_t{y} * width + x) * 4;
            if (std::memcmp(got, expected, 3) != 0) {
                std::fprintf(stderr,
                             "pixel (%u, %u), value %u: decoded %u %u %u, libX11 %u %u %u\n", x, y,
                             value, got[0], got[1], got[2], expected[0], expected[1], expected[2]);
                fuzzFail("a decoded pixel differs from libX11's reading");
            }
        }
    }
}

// Encodes the decoded pixels and decodes the file again.
void checkRoundTrip(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    const Result encoded;
    caller = Caller{rgba.data(), width, height};
    xwdWebEncode(width, height, 0, 0, encoded.get());
    caller = Caller{};
    checkNothingHeld();
    if (!encoded.succeeded()) {
        return; // an image too large for memory may be refused
    }
    const std::vector<uint8_t> file(encoded.get()->bytes,
                                    encoded.get()->bytes + encoded.get()->size);
    fuzzCheck(decode(file.data(), file.size()), "an encoded image decodes");
    fuzzCheck(page.width == width && page.height == height && page.rgba == rgba,
              "an image encoded at the depth chosen for it decodes to the same pixels");
}

} // namespace

int fuzzWebModule(const uint8_t* data, size_t size) {
    describe(data, size);
    if (!decode(data, size)) {
        return 0;
    }
    const std::vector<uint8_t> rgba = page.rgba;
    const uint32_t width = page.width;
    const uint32_t height = page.height;
    compareWithXlib(data, size, rgba, width, height);
    checkRoundTrip(rgba, width, height);
    return 0;
}

} // namespace xwdfuzz
