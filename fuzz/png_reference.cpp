#include "png_reference.h"

#include "formats/png_guard.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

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

// The Adler-32 follows the last pixel: by the rule above it is never
// judged. zlib would check it in the call that inflates the last row's
// bytes, before libpng hands that row over. A libpng built unable to ignore
// it (Debian 13's) judges it, as the host's interlaced path then does too.
void ignoreAdler32(png_structp png) {
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#else
    (void)png;
#endif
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
        ignoreAdler32(png_);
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

constexpr size_t kSignature = 8;
constexpr size_t kChunkHead = 8;   // length and type
constexpr size_t kHeadAndCrc = 12; // and the CRC after the data

uint32_t bigEndianAt(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// Walks the chunks before the image data: where the first IDAT starts,
// or, when there is none, where fewer bytes than a chunk header are left.
// Nothing when a chunk before the image data runs past the end of the
// input: libpng allocates such a chunk as long as its length says before
// it reads it, while the host reads it as a stream and finds the file too
// short, so such a file is refused here first.
std::optional<size_t> firstIdatAt(const uint8_t* data, size_t size) {
    size_t at = kSignature;
    while (at + kChunkHead <= size && std::memcmp(data + at + 4, "IDAT", 4) != 0) {
        const uint64_t length = bigEndianAt(data + at);
        if (length + kHeadAndCrc > size - at) {
            return std::nullopt;
        }
        at += static_cast<size_t>(length) + kHeadAndCrc;
    }
    return at;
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

// How many inflated bytes the image's rows take, filter bytes included:
// by the header's colour type, depth and interlacing (empty passes have
// no rows, libpng's pass geometry). 0 for a header libpng would refuse
// anyway.
uint64_t imageDataBytes(const uint8_t* ihdr) {
    const uint32_t width = bigEndianAt(ihdr);
    const uint32_t height = bigEndianAt(ihdr + 4);
    const unsigned depth = ihdr[8];
    const unsigned channels = ihdr[9] == 0 || ihdr[9] == 3 ? 1
                              : ihdr[9] == 2               ? 3
                              : ihdr[9] == 4               ? 2
                              : ihdr[9] == 6               ? 4
                                                           : 0;
    const auto rowsBytes = [&](uint64_t columns, uint64_t rows) -> uint64_t {
        return columns == 0 || rows == 0 ? 0 : ((columns * channels * depth + 7) / 8 + 1) * rows;
    };
    if (ihdr[12] == 0) {
        return rowsBytes(width, height);
    }
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        total +=
            rowsBytes(PNG_PASS_COLS(uint64_t{width}, pass), PNG_PASS_ROWS(uint64_t{height}, pass));
    }
    return total;
}

// A zlib header that names deflate, passes its check and asks for no
// preset dictionary; its window size is not enforced (png_reference.h).
bool usableZlibHeader(uint8_t method, uint8_t flags) {
    return (method & 0x0F) == 8 && (method >> 4) <= 7 && ((method << 8) | flags) % 31 == 0 &&
           (flags & 0x20) == 0;
}

// Inflates the first run of IDAT chunks of a file whose chunks start at
// `at`, one byte at a time, until the rows' `rows.size()` bytes are out:
// what comes after the byte that completes them (more deflate data, the
// Adler-32, that chunk's CRC, later chunks) is never looked at. Every IDAT
// used up before then must be whole and have its right CRC.
bool inflateUpToTheLastRow(const uint8_t* data, size_t size, size_t at,
                           std::vector<uint8_t>& rows) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) {
        return false;
    }
    stream.next_out = rows.data();
    stream.avail_out = static_cast<uInt>(rows.size());
    uint8_t header[2] = {};
    size_t headerBytes = 0;
    bool damaged = false;
    while (!damaged && stream.avail_out > 0 && at + kChunkHead <= size &&
           std::memcmp(data + at + 4, "IDAT", 4) == 0) {
        const uint64_t length = bigEndianAt(data + at);
        const size_t dataEnd =
            static_cast<size_t>(std::min<uint64_t>(at + kChunkHead + length, size));
        for (size_t byte = at + kChunkHead; byte < dataEnd && stream.avail_out > 0 && !damaged;
             ++byte) {
            if (headerBytes < 2) {
                header[headerBytes++] = data[byte];
                damaged = headerBytes == 2 && !usableZlibHeader(header[0], header[1]);
                continue;
            }
            stream.next_in = const_cast<Bytef*>(data + byte);
            stream.avail_in = 1;
            const int status = inflate(&stream, Z_NO_FLUSH);
            damaged = stream.avail_out > 0 && status != Z_OK && status != Z_BUF_ERROR;
        }
        if (stream.avail_out == 0 || damaged) {
            break;
        }
        const bool whole = length + kHeadAndCrc <= size - at;
        damaged = !whole || bigEndianAt(data + at + kChunkHead + length) !=
                                crc32(0, data + at + 4, static_cast<uInt>(length + 4));
        at += static_cast<size_t>(length) + kHeadAndCrc;
    }
    const bool complete = stream.avail_out == 0;
    inflateEnd(&stream);
    return complete;
}

// The file's image as zlib makes it, up to the last row, decoded by
// libpng from a copy of the file that holds everything before its first
// IDAT (at `firstIdat`), then those rows deflated afresh into one IDAT,
// and IEND.
bool readUpToTheLastRow(const uint8_t* data, size_t size, size_t firstIdat, RgbPicture& picture) {
    constexpr size_t kIhdrBytes = 13;
    if (size < kSignature + kChunkHead + kIhdrBytes ||
        bigEndianAt(data + kSignature) != kIhdrBytes ||
        std::memcmp(data + kSignature + 4, "IHDR", 4) != 0) {
        return false;
    }
    const uint64_t needed = imageDataBytes(data + kSignature + kChunkHead);
    if (firstIdat + kChunkHead > size || needed == 0 ||
        needed > kMostInflation * size + kInflationSlack) {
        return false;
    }
    std::vector<uint8_t> rows(static_cast<size_t>(needed));
    if (!inflateUpToTheLastRow(data, size, firstIdat, rows)) {
        return false;
    }
    std::vector<uint8_t> deflated(compressBound(static_cast<uLong>(rows.size())));
    uLongf deflatedSize = static_cast<uLongf>(deflated.size());
    if (compress2(deflated.data(), &deflatedSize, rows.data(), static_cast<uLong>(rows.size()),
                  1) != Z_OK) {
        return false;
    }
    deflated.resize(deflatedSize);
    std::vector<uint8_t> copy(data, data + firstIdat);
    appendChunk(copy, "IDAT", deflated);
    appendChunk(copy, "IEND", {});
    return LibpngRun(copy.data(), copy.size(), 0x00).decode(picture);
}

} // namespace

RgbPicture readWithLibpng(const uint8_t* data, size_t size) {
    const std::optional<size_t> firstIdat = firstIdatAt(data, size);
    if (!firstIdat) {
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
    RgbPicture upToTheLastRow;
    if (readUpToTheLastRow(data, size, *firstIdat, upToTheLastRow)) {
        upToTheLastRow.damagedAfterLastRow = true;
        return upToTheLastRow;
    }
    RgbPicture refused;
    refused.refusal = first.message().empty() ? "the file ends early" : first.message();
    return refused;
}

} // namespace xwdfuzz
