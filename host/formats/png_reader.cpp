#include "formats/png_reader.h"

#include "formats/png_chunks.h"
#include "formats/png_filters.h"
#include "image/checksums.h"
#include "image/pixels.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

namespace {

// libpng's default limits on the size of an image, kept so that a header
// that claims billions of pixels is refused before anything is allocated.
constexpr uint32_t kMaxSide = 1000000;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;
constexpr size_t kReadBytes = size_t{256} * 1024;
constexpr size_t kInflateBytes = size_t{256} * 1024;

[[noreturn]] void notReadable(const std::string& why) {
    throw std::runtime_error("not a readable PNG file: " + why);
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isCritical(const char* type) {
    return (static_cast<unsigned char>(type[0]) & 0x20u) == 0;
}

bool validDepth(int colourType, int depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

int channelsOf(int colourType) {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

} // namespace

// The chunks of a file read in order through one buffer, with their CRCs
// checked.
class PngReader::Chunks {
  public:
    explicit Chunks(const std::string& path) : buffer_(kReadBytes) {
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            throw std::runtime_error("the file cannot be opened: " +
                                     std::string(std::strerror(errno)));
        }
    }
    ~Chunks() { ::close(descriptor_); }
    Chunks(const Chunks&) = delete;
    Chunks& operator=(const Chunks&) = delete;

    // False when the file ends before `size` bytes.
    bool readExactly(uint8_t* out, size_t size) {
        while (size > 0) {
            if (start_ == end_ && !refill()) {
                return false;
            }
            const size_t take = std::min(size, end_ - start_);
            std::memcpy(out, buffer_.data() + start_, take);
            start_ += take;
            out += take;
            size -= take;
        }
        return true;
    }

    // Reads the next chunk's length and type; the data follows.
    void begin() {
        uint8_t head[8];
        if (!readExactly(head, sizeof head)) {
            throw std::runtime_error("the file ends inside a chunk");
        }
        remaining_ = bigEndian32(head);
        if (remaining_ > kMaxChunkLength) {
            throw std::runtime_error("a chunk is longer than a PNG chunk can be");
        }
        std::memcpy(type_, head + 4, 4);
        type_[4] = 0;
        if (!std::all_of(type_, type_ + 4, isAsciiLetter)) {
            throw std::runtime_error("a chunk's type is not four letters");
        }
        crc_ = crc32Continue(0, head + 4, 4);
    }
    const char* type() const { return type_; }
    bool is(const char* type) const { return std::memcmp(type_, type, 4) == 0; }
    uint32_t remaining() const { return remaining_; }

    // Up to `most` bytes of the current chunk's data, in place; none at
    // its end.
    size_t take(const uint8_t** bytes, size_t most) {
        if (remaining_ == 0) {
            return 0;
        }
        if (start_ == end_ && !refill()) {
            throw std::runtime_error("the file ends inside a chunk");
        }
        const size_t size = std::min({most, end_ - start_, size_t{remaining_}});
        *bytes = buffer_.data() + start_;
        crc_ = crc32Continue(crc_, *bytes, size);
        start_ += size;
        remaining_ -= static_cast<uint32_t>(size);
        return size;
    }

    // The rest of the current chunk's data, which must be small.
    std::vector<uint8_t> takeAll() {
        std::vector<uint8_t> data;
        const uint8_t* bytes = nullptr;
        for (size_t size = take(&bytes, remaining_); size > 0; size = take(&bytes, remaining_)) {
            data.insert(data.end(), bytes, bytes + size);
        }
        return data;
    }

    // Skips what is left of the chunk and checks its CRC; a damaged
    // ancillary chunk is only ignored, as other readers do.
    void end() {
        const uint8_t* bytes = nullptr;
        while (take(&bytes, remaining_) > 0) {
        }
        uint8_t stored[4];
        if (!readExactly(stored, sizeof stored)) {
            throw std::runtime_error("the file ends inside a chunk");
        }
        if (bigEndian32(stored) != crc_ && isCritical(type_)) {
            throw std::runtime_error(std::string("the CRC of chunk ") + type_ + " is wrong");
        }
    }

  private:
    bool refill() {
        for (;;) {
            const ssize_t got = ::read(descriptor_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw std::runtime_error(std::string("cannot read the file: ") +
                                         std::strerror(errno));
            }
            start_ = 0;
            end_ = static_cast<size_t>(got);
            return got > 0;
        }
    }

    int descriptor_ = -1;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
    uint32_t remaining_ = 0;
    uint32_t crc_ = 0;
    char type_[5] = {};
};

PngReader::PngReader(std::string path, bool inflateAhead)
    : path_(std::move(path)), inflateAhead_(inflateAhead) {
    open();
}

PngReader::~PngReader() {
    stopInflating();
}

void PngReader::stopInflating() {
    if (ahead_) {
        stopQueueThread(*ahead_);
        ahead_.reset();
    }
}

void PngReader::startInflating() {
    ahead_ = std::make_unique<BlockQueue>(1, static_cast<uint32_t>(kInflateBytes));
    BlockQueue* queue = ahead_.get();
    ahead_->thread = std::thread([this, queue] {
        try {
            for (;;) {
                std::vector<uint8_t> block = queue->emptyBlock();
                const size_t size = inflateSome(block.data(), block.size());
                if (size == 0 || !queue->push(std::move(block), static_cast<uint32_t>(size))) {
                    break;
                }
            }
            queue->end(nullptr);
        } catch (...) {
            queue->end(std::current_exception());
        }
    });
}

const ImageFormat& PngReader::format() const {
    return interlaced_ ? interlaced_->format() : format_;
}

void PngReader::open() {
    stopInflating();
    chunks_.reset();
    interlaced_.reset();
    chunks_ = std::make_unique<Chunks>(path_);
    try {
        readHeaderChunks();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        notReadable(error.what());
    }
    if (header_.interlaced) {
        chunks_.reset();
        interlaced_ = std::make_unique<LibpngReader>(path_);
        return;
    }
    describe();
    if (!inflater_) {
        inflater_ = std::make_unique<Inflater>();
    }
    inflater_->reset();
    inflatedStart_ = 0;
    inflatedEnd_ = 0;
    imageBytesLeft_ = uint64_t{header_.height} * (rowBytes_ + 1);
    streamEnded_ = false;
    inflateNeedsInput_ = true;
    zlibHeaderBytes_ = 0;
    above_.assign(rowBytes_ + 1, 0);
    current_.assign(rowBytes_ + 1, 0);
    nextRow_ = 0;
    if (inflateAhead_) {
        inflated_.clear();
        startInflating();
    } else {
        inflated_.resize(kInflateBytes);
    }
}

void PngReader::readHeaderChunks() {
    uint8_t signature[8];
    if (!chunks_->readExactly(signature, sizeof signature) ||
        !std::equal(signature, signature + 8, kPngSignature.begin())) {
        throw std::runtime_error("no PNG signature");
    }
    chunks_->begin();
    if (!chunks_->is("IHDR") || chunks_->remaining() != 13) {
        throw std::runtime_error("the file does not start with its header");
    }
    const std::vector<uint8_t> ihdr = chunks_->takeAll();
    chunks_->end();
    header_.width = bigEndian32(ihdr.data());
    header_.height = bigEndian32(ihdr.data() + 4);
    header_.bitDepth = ihdr[8];
    header_.colourType = ihdr[9];
    header_.interlaced = ihdr[12] == 1;
    if (header_.width == 0 || header_.height == 0 || header_.width > kMaxSide ||
        header_.height > kMaxSide) {
        throw std::runtime_error("the image cannot be " + std::to_string(header_.width) + " x " +
                                 std::to_string(header_.height));
    }
    if (!validDepth(header_.colourType, header_.bitDepth) || ihdr[10] != 0 || ihdr[11] != 0 ||
        ihdr[12] > 1) {
        throw std::runtime_error("the header names a kind of image PNG does not have");
    }
    palette_.clear();
    bool sawPalette = false;
    for (;;) {
        chunks_->begin();
        if (chunks_->is("IDAT")) {
            break; // left open: the rows read it
        }
        if (chunks_->is("IEND")) {
            throw std::runtime_error("the file has no image data");
        }
        if (chunks_->is("PLTE")) {
            if (sawPalette) {
                throw std::runtime_error("the file has two palettes");
            }
            sawPalette = true;
            // Only a palette image uses its palette; for colour images it
            // is a suggestion and for grey ones meaningless, so there it
            // is passed over (its CRC still checked), as libpng does.
            if (header_.colourType == 3) {
                readPalette();
            }
        } else if (isCritical(chunks_->type())) {
            throw std::runtime_error(std::string("unknown critical chunk ") + chunks_->type());
        }
        chunks_->end();
    }
    if (header_.colourType == 3 && palette_.empty()) {
        throw std::runtime_error("a palette image without its palette");
    }
}

void PngReader::readPalette() {
    if (chunks_->remaining() == 0 || chunks_->remaining() % 3 != 0 ||
        chunks_->remaining() > 3 * 256) {
        throw std::runtime_error("the palette has a length no palette can have");
    }
    const std::vector<uint8_t> entries = chunks_->takeAll();
    for (size_t i = 0; i + 2 < entries.size(); i += 3) {
        palette_.push_back({entries[i], entries[i + 1], entries[i + 2]});
    }
    // Entries past what the bit depth can index are never shown.
    palette_.resize(std::min(palette_.size(), size_t{1} << header_.bitDepth));
}

void PngReader::describe() {
    channels_ = channelsOf(header_.colourType);
    const size_t pixelBits = static_cast<size_t>(channels_) * header_.bitDepth;
    rowBytes_ = (header_.width * pixelBits + 7) / 8;
    pixelBytes_ = std::max<size_t>(1, pixelBits / 8);
    format_ = ImageFormat{};
    format_.width = header_.width;
    format_.height = header_.height;
    const int depth = header_.bitDepth;
    if (header_.colourType == 3) {
        format_.bitsPerPixel = depth == 1 || depth == 4 ? depth : 8;
        format_.palette = palette_;
    } else if (header_.colourType == 0) {
        format_.bitsPerPixel = depth == 1 || depth == 4 ? depth : 8;
        format_.palette = greyRamp(format_.bitsPerPixel);
    } else if (header_.colourType == 4) {
        format_.bitsPerPixel = 8;
        format_.palette = greyRamp(8);
    } else {
        format_.bitsPerPixel = 24;
    }
}

// Inflates into `out` until it is full or the stream ends; returns the
// bytes written, 0 once the stream has ended.
//
// Only the image's own bytes (its rows and their filter bytes) are taken
// from the stream. Nothing after the last row's last byte can change a
// pixel, so damage there is tolerated, as browsers do: the rest of the
// stream and its Adler-32, the CRC of the chunk that holds them, the
// chunks that follow and IEND are never judged. Invalid compressed data
// that the inflater meets while completing the last row is the one
// exception: it cannot tell whether the fault lies before the last byte.
size_t PngReader::inflateSome(uint8_t* out, size_t capacity) {
    const bool endsImage = capacity >= imageBytesLeft_;
    capacity = static_cast<size_t>(std::min<uint64_t>(capacity, imageBytesLeft_));
    Inflater& inflater = *inflater_;
    inflater.setOutput(out, capacity);
    while (inflater.outputLeft() > 0 && !streamEnded_) {
        // A call that filled the output may hold more output inside, even
        // with its input used up: ask for that before feeding more.
        if (inflater.inputLeft() == 0 && inflateNeedsInput_) {
            const uint8_t* bytes = nullptr;
            size_t size = chunks_->take(&bytes, kReadBytes);
            while (size == 0) {
                // The IDAT chunk is used up: the data goes on in the next.
                chunks_->end();
                chunks_->begin();
                if (!chunks_->is("IDAT")) {
                    throw std::runtime_error("the image data ends early");
                }
                size = chunks_->take(&bytes, kReadBytes);
            }
            checkZlibHeader(bytes, size);
            inflater.setInput(bytes, size);
        }
        const Inflater::Step step = inflater.step();
        inflateNeedsInput_ = inflater.outputLeft() > 0;
        // The inflater may have filled the output past invalid data with
        // junk, so invalid data is refused wherever it is met. The
        // checksum follows every byte.
        if (endsImage && inflater.outputLeft() == 0 && step != Inflater::Step::InvalidData) {
            break; // the image is complete: what follows is not judged
        }
        if (step == Inflater::Step::BadChecksum) {
            throw std::runtime_error("the image data fails its checksum");
        }
        if (step == Inflater::Step::InvalidData || step == Inflater::Step::Refused) {
            throw std::runtime_error("the image data is not valid compressed data");
        }
        streamEnded_ = step == Inflater::Step::Ended;
    }
    const size_t produced = capacity - inflater.outputLeft();
    imageBytesLeft_ -= produced;
    return produced;
}

// Judges the zlib header from the stream's first two bytes, which may
// come in separate IDAT chunks. A window size above deflate's 32 KiB
// (CINFO 8 to 15), which the zlib format does not allow, is refused here
// as zlib and the readers built on it refuse it (ISA-L would pass over it). A smaller declared
// window is not enforced: deflate's 32 KiB is always kept.
void PngReader::checkZlibHeader(const uint8_t* bytes, size_t size) {
    if (zlibHeaderBytes_ == sizeof zlibHeader_) {
        return;
    }
    const size_t taken = std::min(size, sizeof zlibHeader_ - zlibHeaderBytes_);
    std::copy(bytes, bytes + taken, zlibHeader_ + zlibHeaderBytes_);
    zlibHeaderBytes_ += taken;
    if (zlibHeaderBytes_ < sizeof zlibHeader_) {
        return;
    }
    const unsigned method = zlibHeader_[0] & 0x0Fu;
    const unsigned windowLog = (zlibHeader_[0] >> 4) + 8u;
    const unsigned check = (unsigned{zlibHeader_[0]} << 8) | zlibHeader_[1];
    if (method != 8 || windowLog > 15 || check % 31 != 0) {
        throw std::runtime_error("the image data does not start with a valid zlib header");
    }
}

// Copies the next `size` inflated bytes to `out`, from this thread's
// buffer or the inflating thread's blocks.
void PngReader::takeInflated(uint8_t* out, size_t size) {
    while (size > 0) {
        if (ahead_) {
            if (!ahead_->take(out, size)) {
                throw std::runtime_error("the image data ends early");
            }
            return;
        }
        if (inflatedStart_ == inflatedEnd_) {
            inflatedStart_ = 0;
            inflatedEnd_ = inflateSome(inflated_.data(), inflated_.size());
            if (inflatedEnd_ == 0) {
                throw std::runtime_error("the image data ends early");
            }
        }
        const size_t take = std::min(size, inflatedEnd_ - inflatedStart_);
        std::memcpy(out, inflated_.data() + inflatedStart_, take);
        inflatedStart_ += take;
        out += take;
        size -= take;
    }
}

void PngReader::readRow(uint8_t* row) {
    if (interlaced_) {
        interlaced_->readRow(row);
        return;
    }
    if (nextRow_ >= format_.height) {
        throw std::logic_error("read past the last PNG row");
    }
    try {
        takeInflated(current_.data(), rowBytes_ + 1);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw std::runtime_error("the PNG file is damaged at row " + std::to_string(nextRow_) +
                                 ": " + error.what());
    }
    const uint8_t filter = current_[0];
    if (!unfilterRow(filter, current_.data() + 1, nextRow_ > 0 ? above_.data() + 1 : nullptr,
                     rowBytes_, pixelBytes_)) {
        throw std::runtime_error("the PNG file is damaged at row " + std::to_string(nextRow_) +
                                 ": unknown filter type " + std::to_string(filter));
    }
    pngRowToHost(current_.data() + 1, row);
    above_.swap(current_);
    ++nextRow_;
}

void PngReader::pngRowToHost(const uint8_t* pngRow, uint8_t* row) const {
    const uint32_t width = format_.width;
    const size_t padded = paddedRowBytes(width, format_.bitsPerPixel);
    const int depth = header_.bitDepth;
    // Sixteen-bit samples are big-endian: their first byte is the high one.
    const size_t sample = depth == 16 ? 2 : 1;
    if (format_.bitsPerPixel == 24 && depth == 8 && channels_ == 3) {
        swapRedAndBlue(pngRow, 3, width, row);
        std::memset(row + 3 * size_t{width}, 0, padded - 3 * size_t{width});
        return;
    }
    if (format_.bitsPerPixel == 24) {
        const size_t step = sample * static_cast<size_t>(channels_);
        for (uint32_t x = 0; x < width; ++x, pngRow += step, row += 3) {
            row[0] = pngRow[2 * sample];
            row[1] = pngRow[sample];
            row[2] = pngRow[0];
        }
        std::memset(row, 0, padded - 3 * size_t{width});
        return;
    }
    if (depth == format_.bitsPerPixel && channels_ == 1) {
        // Packed 1- and 4-bit pixels and 8-bit indices or greys, as stored.
        std::memcpy(row, pngRow, rowBytes_);
        std::memset(row + rowBytes_, 0, padded - rowBytes_);
        return;
    }
    if (depth == 2) {
        // Widened to 8 bits: indices as they are, greys onto the 8-bit ramp.
        const uint8_t scale = header_.colourType == 3 ? 1 : 85;
        for (uint32_t x = 0; x < width; ++x) {
            row[x] = static_cast<uint8_t>(packedValue(pngRow, x, 2) * scale);
        }
    } else {
        // 16-bit grey, and grey with alpha: the first byte of each pixel.
        const size_t step = sample * static_cast<size_t>(channels_);
        for (uint32_t x = 0; x < width; ++x) {
            row[x] = pngRow[step * x];
        }
    }
    std::memset(row + width, 0, padded - width);
}

void PngReader::restart() {
    if (interlaced_) {
        interlaced_->restart();
        return;
    }
    if (nextRow_ == 0) {
        return;
    }
    open();
}

} // namespace xwdhost
