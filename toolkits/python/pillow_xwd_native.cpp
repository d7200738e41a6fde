// libpillow_xwd.so: the native half of the Pillow plug-in (pillow_xwd),
// which calls it through ctypes. It is the host library behind a few C
// functions over plain buffers, so that Python holds no decoding or
// encoding of its own and any CPython can load it without a build of its
// own. Every function reports success with 1 and otherwise 0 with the
// failure's kind in `kind` and its reason in `error`; nothing is thrown
// across.
#include "xwdhost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#define PILLOW_XWD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using xwdhost::FilterLibrary;

// The build says where the filter lies from this module (XWD_FILTER_FROM_MODULE).
const FilterLibrary& theFilter() {
    return xwdhost::installedFilter(XWD_FILTER_FROM_MODULE);
}

// The host's failure kinds as Python is told them (_native.py maps them to
// its exceptions).
enum PythonFailureKind : int32_t { kNotXwd = 0, kBroken = 1, kMemory = 2 };

int32_t pythonKindOf(xwdhost::FailureKind kind) {
    switch (kind) {
    case xwdhost::FailureKind::NotXwd:
        return kNotXwd;
    case xwdhost::FailureKind::Memory:
        return kMemory;
    case xwdhost::FailureKind::Broken:
        break;
    }
    return kBroken;
}

// Runs `work`; on a failure, its kind goes to `kind` and its reason to
// `error` (either may be null).
template <typename Work> int reporting(int32_t* kind, char* error, size_t errorSize, Work&& work) {
    std::string message;
    int32_t failure = kBroken;
    try {
        work();
        return 1;
    } catch (const xwdhost::XwdError& thrown) {
        message = thrown.what();
        failure = pythonKindOf(thrown.kind());
    } catch (const std::bad_alloc&) {
        message = "not enough memory for the image";
        failure = kMemory;
    } catch (const std::exception& thrown) {
        message = thrown.what();
    } catch (...) {
        message = "unknown failure";
    }
    if (kind != nullptr) {
        *kind = failure;
    }
    if (error != nullptr && errorSize > 0) {
        std::snprintf(error, errorSize, "%s", message.c_str());
    }
    return 0;
}

// Rows into Pillow's layout: one byte a pixel (palette index) for palette
// images, R, G, B for the rest; with the palette as R, G, B triples. The
// pixels grow with the rows the filter delivers, so a header that promises
// more than the file holds costs no memory for the rows that never come.
class PillowSink : public xwdhost::RowSink {
  public:
    PillowSink(uint8_t* palette, int32_t* paletteCount)
        : palette_(palette), paletteCount_(paletteCount) {}

    void begin(const xwdhost::ImageFormat& format) override {
        format_ = format;
        indexed_ = xwdhost::isIndexed(format.bitsPerPixel);
        rowBytes_ = size_t{format.width} * (indexed_ ? 1 : 3);
        colours_.resize(format.width);
        *paletteCount_ = 0;
        if (indexed_) {
            // every value of the depth has a colour; past the file's palette, black
            const size_t count = size_t{1} << format.bitsPerPixel;
            std::fill_n(palette_, 3 * count, 0);
            for (size_t i = 0; i < std::min(count, format.palette.size()); ++i) {
                palette_[3 * i] = format.palette[i].red;
                palette_[3 * i + 1] = format.palette[i].green;
                palette_[3 * i + 2] = format.palette[i].blue;
            }
            *paletteCount_ = static_cast<int32_t>(count);
        }
    }

    void writeRow(const uint8_t* row) override {
        if (y_ >= format_.height) {
            throw std::logic_error("a row past the last one");
        }
        ++y_;
        pixels_.resize(pixels_.size() + rowBytes_);
        uint8_t* target = pixels_.data() + pixels_.size() - rowBytes_;
        if (indexed_) {
            for (uint32_t x = 0; x < format_.width; ++x) {
                target[x] = xwdhost::packedValue(row, x, format_.bitsPerPixel);
            }
            return;
        }
        xwdhost::decodeColours(row, format_, colours_.data());
        for (size_t x = 0; x < format_.width; ++x) {
            target[3 * x] = colours_[x].red;
            target[3 * x + 1] = colours_[x].green;
            target[3 * x + 2] = colours_[x].blue;
        }
    }

    void finish() override {}
    const std::vector<uint8_t>& pixels() const { return pixels_; }

  private:
    uint8_t* palette_;
    int32_t* paletteCount_;
    xwdhost::ImageFormat format_;
    bool indexed_ = false;
    size_t rowBytes_ = 0;
    std::vector<xwdhost::Colour> colours_;
    std::vector<uint8_t> pixels_;
    uint32_t y_ = 0;
};

// The bytes handed to Python, to be freed with pillowXwdFree.
uint8_t* handOut(const std::vector<uint8_t>& bytes) {
    auto* copy = static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// Pillow's rows (1: packed bits, 8: indices, 24: R, G, B) as a host image.
xwdhost::MemoryImage hostImageOf(int32_t bits, uint32_t width, uint32_t height,
                                 const uint8_t* pixels, size_t stride, const uint8_t* palette,
                                 int32_t paletteCount) {
    if (bits == 24) {
        return xwdhost::imageFromRgb(pixels, width, height, stride, 3);
    }
    if (bits != 1 && bits != 8) {
        throw std::invalid_argument("rows of 1, 8 or 24 bits only");
    }
    xwdhost::ImageFormat format;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = bits;
    const size_t most = size_t{1} << bits;
    for (size_t i = 0; i < std::min(static_cast<size_t>(std::max(paletteCount, 0)), most); ++i) {
        format.palette.push_back({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
    }
    const size_t rowBytes = xwdhost::paddedRowBytes(width, bits);
    const size_t used = bits == 1 ? (size_t{width} + 7) / 8 : width;
    std::vector<uint8_t> rows(rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(rows.data() + rowBytes * y, pixels + stride * y, used);
    }
    return xwdhost::MemoryImage(std::move(format), std::move(rows));
}

} // namespace

// Whether the first bytes pass the filter's probe.
PILLOW_XWD_EXPORT int pillowXwdProbe(const uint8_t* data, size_t size) {
    int passes = 0;
    reporting(nullptr, nullptr, 0,
              [&] { passes = xwdhost::passesXwdProbe(theFilter(), data, size) ? 1 : 0; });
    return passes;
}

// The most of a file's start that the size and the kind need: the longest
// fixed header of either generation.
PILLOW_XWD_EXPORT size_t pillowXwdHeaderBytes() {
    return xwdlayout::kLongestFixedHeader;
}

// Size and kind (1: palette, 0: true colour) from the fixed header.
PILLOW_XWD_EXPORT int pillowXwdInfo(const uint8_t* data, size_t size, int32_t* width,
                                    int32_t* height, int32_t* indexed, int32_t* kind, char* error,
                                    size_t errorSize) {
    return reporting(kind, error, errorSize, [&] {
        const xwdhost::XwdProbe probe = xwdhost::probeXwd(theFilter(), data, size);
        if (probe.verdict != xwdhost::ProbeVerdict::HeaderComplete) {
            throw probe.failure;
        }
        const xwdhost::XwdInfo& info = probe.info;
        *width = info.width;
        *height = info.height;
        *indexed = xwdhost::isIndexed(info.bitsPerPixel) ? 1 : 0;
    });
}

// Decodes the whole file: `pixels` (width × height bytes for palette
// images, three times that for the rest; freed with pillowXwdFree) and
// `palette` (room for 256 R, G, B triples; `paletteCount` of them are set).
PILLOW_XWD_EXPORT int pillowXwdLoad(const uint8_t* data, size_t size, uint8_t** pixels,
                                    size_t* pixelsSize, uint8_t* palette, int32_t* paletteCount,
                                    int32_t* kind, char* error, size_t errorSize) {
    return reporting(kind, error, errorSize, [&] {
        PillowSink sink(palette, paletteCount);
        xwdhost::loadXwdBytes(theFilter(), data, size, sink);
        *pixels = handOut(sink.pixels());
        *pixelsSize = sink.pixels().size();
    });
}

// Encodes rows of `bits` bits (1, 8 or 24) as an XWD file of `depth` bits
// a pixel (0: the smallest that holds the image exactly), X10 when `x10`.
// The file's bytes are handed out in `out`, to be freed with pillowXwdFree.
PILLOW_XWD_EXPORT int pillowXwdSave(int32_t bits, uint32_t width, uint32_t height,
                                    const uint8_t* pixels, size_t stride, const uint8_t* palette,
                                    int32_t paletteCount, int32_t x10, int32_t depth, uint8_t** out,
                                    size_t* outSize, int32_t* kind, char* error, size_t errorSize) {
    return reporting(kind, error, errorSize, [&] {
        xwdhost::MemoryImage image =
            hostImageOf(bits, width, height, pixels, stride, palette, paletteCount);
        xwdhost::SaveOptions options;
        options.generation = x10 != 0 ? xwdhost::XwdGeneration::X10 : xwdhost::XwdGeneration::X11;
        options.bitsPerPixel = depth;
        xwdhost::CensusCache census;
        const std::vector<uint8_t> bytes =
            xwdhost::saveXwdToBytes(theFilter(), image, census, options);
        *out = handOut(bytes);
        *outSize = bytes.size();
    });
}

PILLOW_XWD_EXPORT void pillowXwdFree(uint8_t* bytes) {
    std::free(bytes);
}
