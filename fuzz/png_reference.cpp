#include "png_reference.h"

#include "formats/png_guard.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace xwdfuzz {

namespace {

// libpng reads in blocks of its own choosing (a whole IDAT at a time, up
// to its buffer), the host's row-by-row reader what the file holds. Past
// the end of the input, libpng gets `padding` bytes, up to a limit, so
// that it can go as far as the real bytes take it; a picture that the
// padding changed is not the file's (readWithLibpng). Interlaced files
// are read by libpng on the host too, which gets no padding: a file that
// ends inside its image data is refused there.

constexpr size_t kMostPadding = size_t{1} << 16;

struct MemorySource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t next = 0;
    uint8_t padding = 0;
    bool mayPad = false; // set once the header says the rows are not interlaced
    size_t padded = 0;
};

void readFromMemory(png_structp png, png_bytep target, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    const size_t real = std::min(count, source->size - source->next);
    std::memcpy(target, source->data + source->next, real);
    source->next += real;
    if (real < count) {
        source->padded += count - real;
        if (!source->mayPad || source->padded > kMostPadding) {
            png_error(png, "the file ends early");
        }
        std::memset(target + real, source->padding, count - real);
    }
}

// One decoding into `pixels`, which is filled with `fill` first. Returns
// false, with libpng's message, when libpng failed anywhere; `pixels` then
// holds what it wrote before, or is empty when it failed before the rows.
class LibpngRun {
  public:
    // `fill` fills the picture before libpng writes it, and pads the input.
    LibpngRun(const uint8_t* data, size_t size, uint8_t fill)
        : source_{data, size, 0, fill, false, 0} {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors_, xwdhost::recordPngError,
                                      xwdhost::ignorePngWarning);
        info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    }
    ~LibpngRun() { png_destroy_read_struct(&png_, &info_, nullptr); }
    LibpngRun(const LibpngRun&) = delete;
    LibpngRun& operator=(const LibpngRun&) = delete;

    bool decode(RgbPicture& picture) {
        if (info_ == nullptr) {
            return fail("libpng has no memory");
        }
        png_set_read_fn(png_, &source_, readFromMemory);
        // The Adler-32 follows the last pixel: by the rule above it is
        // never judged. zlib would check it in the call that inflates the
        // last row's bytes, before libpng hands that row over.
        png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        // The window a zlib header declares is not enforced (ISA-L, like
        // many decoders, always keeps deflate's 32 KiB): a back-reference
        // past it but inside what was inflated reads as deflate defines.
        png_set_option(png_, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
        if (!xwdhost::guardedReadInfo(png_, info_)) {
            return fail(errors_.message);
        }
        source_.mayPad = png_get_interlace_type(png_, info_) == PNG_INTERLACE_NONE;
        const uint32_t width = png_get_image_width(png_, info_);
        const uint32_t height = png_get_image_height(png_, info_);
        const uint64_t fileRowBytes =
            (uint64_t{width} * png_get_channels(png_, info_) * png_get_bit_depth(png_, info_) + 7) /
            8;
        if ((fileRowBytes + 1) * height > kMostInflation * source_.size + kInflationSlack) {
            return fail("the file is too short to hold its rows");
        }
        png_set_expand(png_);
        png_set_strip_16(png_);
        png_set_strip_alpha(png_);
        png_set_gray_to_rgb(png_);
        png_set_interlace_handling(png_);
        if (!xwdhost::guardedUpdateInfo(png_, info_)) {
            return fail(errors_.message);
        }
        if (png_get_rowbytes(png_, info_) != size_t{width} * 3) {
            return fail("libpng's rows are not 8-bit RGB");
        }
        picture.width = width;
        picture.height = height;
        picture.rgb.assign(size_t{width} * 3 * height, source_.padding);
        std::vector<png_bytep> rows;
        rows.reserve(height);
        for (uint32_t y = 0; y < height; ++y) {
            rows.push_back(picture.rgb.data() + size_t{width} * 3 * y);
        }
        if (!xwdhost::guardedReadImage(png_, rows.data())) {
            return fail(errors_.message);
        }
        picture.read = true;
        return source_.padded == 0;
    }

    const std::string& message() const { return message_; }

  private:
    bool fail(const char* why) {
        message_ = why[0] != '\0' ? why : "libpng failed";
        return false;
    }

    std::string message_;
    MemorySource source_;
    xwdhost::PngErrors errors_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace

// libpng allocates a chunk before IDAT as long as its length says before
// it reads it; the host reads such chunks as a stream and finds the file
// too short. A chunk before the image data that runs past the end of the
// file is refused here first.
bool chunkRunsPastTheEnd(const uint8_t* data, size_t size) {
    constexpr size_t kSignature = 8;
    constexpr size_t kHeadAndCrc = 12;
    for (size_t at = kSignature; at + 8 <= size;) {
        const uint64_t length = (uint64_t{data[at]} << 24) | (uint64_t{data[at + 1]} << 16) |
                                (uint64_t{data[at + 2]} << 8) | data[at + 3];
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
            return false;
        }
        if (length + kHeadAndCrc > size - at) {
            return true;
        }
        at += static_cast<size_t>(length) + kHeadAndCrc;
    }
    return false;
}

uint32_t bigEndianAt(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// The first run of IDAT chunks: where it ends (0 when it is not whole in
// the file) and whether every IDAT of it but the last has its right CRC.
struct IdatRun {
    size_t end = 0;
    size_t lastStart = 0; // of the last IDAT chunk
    bool earlierCrcsRight = true;
};

IdatRun scanIdatRun(const uint8_t* data, size_t size) {
    constexpr size_t kHeadAndCrc = 12;
    IdatRun run;
    bool inIdat = false;
    size_t at = 8;
    while (at + kHeadAndCrc <= size) {
        const bool idat = std::memcmp(data + at + 4, "IDAT", 4) == 0;
        if (inIdat && !idat) {
            run.end = at;
            return run;
        }
        const uint64_t length = bigEndianAt(data + at);
        if (length + kHeadAndCrc > size - at) {
            return IdatRun{};
        }
        const size_t next = at + static_cast<size_t>(length) + kHeadAndCrc;
        const bool lastOfRun = next + 8 > size || std::memcmp(data + next + 4, "IDAT", 4) != 0;
        if (idat && !lastOfRun &&
            bigEndianAt(data + next - 4) !=
                crc32(0, data + at + 4, static_cast<uInt>(length + 4))) {
            run.earlierCrcsRight = false;
        }
        if (idat) {
            run.lastStart = at;
        }
        inIdat = idat;
        at = next;
    }
    // The run is the file's last whole chunks; bytes after them too few
    // for a chunk header are not part of it.
    run.end = inIdat ? at : 0;
    return run;
}

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, static_cast<uint32_t>(
                             crc32(0, out.data() + start, static_cast<uInt>(4 + data.size()))));
}

// The file up to the end of its image data, with the CRC of its last IDAT
// made right when every earlier one is (it follows the rows), then one more IDAT of `fill` bytes
// and IEND.
std::vector<uint8_t> withDataAppended(const uint8_t* data, const IdatRun& run, uint8_t fill) {
    constexpr size_t kAppended = 64;
    std::vector<uint8_t> copy(data, data + run.end);
    if (run.earlierCrcsRight) {
        const size_t crcAt = run.end - 4;
        const uint32_t crc = static_cast<uint32_t>(crc32(
            0, copy.data() + run.lastStart + 4, static_cast<uInt>(crcAt - run.lastStart - 4)));
        for (int i = 0; i < 4; ++i) {
            copy[crcAt + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        }
    }
    appendChunk(copy, "IDAT", std::vector<uint8_t>(kAppended, fill));
    appendChunk(copy, "IEND", {});
    return copy;
}

// Decodes both copies (png_reference.h); the picture when they agree.
bool readWithDataAppended(const uint8_t* data, size_t size, RgbPicture& picture) {
    const IdatRun run = scanIdatRun(data, size);
    if (run.end == 0) {
        return false;
    }
    const std::vector<uint8_t> zeros = withDataAppended(data, run, 0x00);
    const std::vector<uint8_t> ones = withDataAppended(data, run, 0xFF);
    RgbPicture zeroFilled;
    RgbPicture oneFilled;
    LibpngRun(zeros.data(), zeros.size(), 0x00).decode(zeroFilled);
    LibpngRun(ones.data(), ones.size(), 0xFF).decode(oneFilled);
    if (zeroFilled.rgb.empty() || zeroFilled.rgb != oneFilled.rgb) {
        return false;
    }
    picture = zeroFilled;
    return true;
}

RgbPicture readWithLibpng(const uint8_t* data, size_t size) {
    if (chunkRunsPastTheEnd(data, size)) {
        RgbPicture refused;
        refused.refusal = "a chunk before the image data runs past the end of the file";
        return refused;
    }
    RgbPicture zeroFilled;
    LibpngRun first(data, size, 0x00);
    if (first.decode(zeroFilled)) {
        return zeroFilled; // read to the last row without help
    }
    RgbPicture oneFilled;
    LibpngRun second(data, size, 0xFF);
    second.decode(oneFilled);
    if (!zeroFilled.rgb.empty() && zeroFilled.rgb == oneFilled.rgb) {
        // Neither the failure, after the last pixel, nor any padding
        // changed a pixel.
        zeroFilled.read = true;
        zeroFilled.damagedAfterLastRow = !first.message().empty();
        return zeroFilled;
    }
    RgbPicture appended;
    if (readWithDataAppended(data, size, appended)) {
        appended.read = true;
        appended.damagedAfterLastRow = true;
        return appended;
    }
    RgbPicture refused;
    refused.refusal = first.message().empty() ? "the file ends early" : first.message();
    return refused;
}

} // namespace xwdfuzz
