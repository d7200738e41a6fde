/*
 * Turns a stream of unknown length into picture rows in two phases. Construction reads the fixed
 * header, has the filter judge it, compares what file and picture need with the memory limit, and
 * only then maps a buffer and fills it from the stream. decode() later runs the filter over that
 * buffer and no longer touches the stream. The filter's rows pass through a sink that converts
 * them to grey or RGB and hands them to the caller's target in bands.
 */
#include "xwd_stream.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <new>

namespace xwdglycin {

namespace {

using xwdhost::XwdError;

// What the process needs besides the file and its picture: its code and
// libraries, and the filter's row buffers.
constexpr uint64_t kReserve = uint64_t{128} * 1024 * 1024;
constexpr size_t kChunk = size_t{64} * 1024;

// Sticks at the maximum instead of wrapping: 2^64 - 10 plus 20 would wrap to 10 and pass a memory
// check that it has to fail.
uint64_t saturatingSum(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

} // namespace

// The stream, not asked again once it has ended.
class StreamedXwd::Stream {
  public:
    explicit Stream(const ByteReader& read) : read_(read) {}
    size_t read(uint8_t* target, size_t count) {
        const size_t got = ended_ ? 0 : read_(target, count);
        // A count of 0 is taken as the end, so callers must not ask for 0 bytes; both loops that
        // read ask only while bytes are still wanted.
        ended_ = got == 0;
        return got;
    }

  private:
    // A reference, so the reader has to outlive this object; the only Stream made lives inside the
    // StreamedXwd constructor.
    const ByteReader& read_;
    bool ended_ = false;
};

namespace {

// Bytes from the stream until `wanted` are in `bytes` or the stream ends.
void readUpTo(StreamedXwd::Stream& read, std::vector<uint8_t>& bytes, uint64_t wanted) {
    while (bytes.size() < wanted) {
        const size_t start = bytes.size();
        const size_t asked = static_cast<size_t>(std::min<uint64_t>(kChunk, wanted - start));
        bytes.resize(start + asked);
        const size_t got = read.read(bytes.data() + start, asked);
        // Cut back to what came, so that size() counts only real bytes and the next round
        // continues right behind them.
        bytes.resize(start + got);
        if (got == 0) {
            return;
        }
    }
}

// The filter's description of the first bytes, which must be an XWD header.
xwdhost::XwdInfo judgeHeader(const xwdhost::FilterLibrary& filter,
                             const std::vector<uint8_t>& head) {
    if (head.empty()) {
        throw LoadFailure(FailureKind::Broken, "the file is empty");
    }
    const xwdhost::XwdProbe probe = xwdhost::probeXwd(filter, head.data(), head.size());
    if (probe.verdict == xwdhost::ProbeVerdict::NotXwd) {
        throw LoadFailure(FailureKind::NotXwd, "the file does not start with an XWD header");
    }
    if (probe.verdict == xwdhost::ProbeVerdict::NeedsMoreBytes) {
        throw LoadFailure(FailureKind::Broken, "the file ends after " +
                                                   std::to_string(head.size()) +
                                                   " bytes, inside the XWD header");
    }
    const xwdhost::XwdInfo& info = probe.info;
    // The sizes are signed here, while width() and height() cast them to unsigned: a negative one
    // let through would become a huge one.
    if (info.width <= 0 || info.height <= 0) {
        throw LoadFailure(FailureKind::Broken, "an XWD file without pixels");
    }
    return info;
}

// True for an empty palette as well, so an indexed image without colours goes out as grey.
bool allGrey(const xwdhost::Palette& palette) {
    return std::all_of(palette.begin(), palette.end(), [](const xwdhost::Colour& colour) {
        return colour.red == colour.green && colour.green == colour.blue;
    });
}

// The filter's rows into the target, three bytes a pixel or one, handed on
// in bands of about kBandBytes.
class TargetSink : public xwdhost::RowSink {
  public:
    explicit TargetSink(PixelTarget& target) : target_(target) {}

    void begin(const xwdhost::ImageFormat& format) override {
        format_ = format;
        layout_.width = format.width;
        layout_.height = format.height;
        // The layout must be announced before any row is seen, so only the palette can decide
        // this; a true-colour image goes out as RGB even if its pixels are all grey.
        const bool grey = xwdhost::isIndexed(format.bitsPerPixel) && allGrey(format.palette);
        layout_.kind = grey ? PixelKind::Grey8 : PixelKind::Rgb8;
        layout_.stride = format.width * (grey ? 1 : 3);
        if (grey) {
            colours_.resize(format.width);
        }
        // At 1000 RGB pixels a row the stride is 3000, and 262144 / 3000 gives 87 rows a band. A
        // row longer than a whole band would give 0, hence the minimum of one.
        bandRows_ = std::max<size_t>(1, kBandBytes / layout_.stride);
        band_.resize(bandRows_ * layout_.stride);
        target_.begin(layout_);
    }
    void writeRow(const uint8_t* row) override {
        uint8_t* out = band_.data() + rowsInBand_ * layout_.stride;
        if (layout_.kind == PixelKind::Rgb8) {
            xwdhost::rowToRgb(row, format_, out);
        } else {
            xwdhost::decodeColours(row, format_, colours_.data());
            for (size_t x = 0; x < colours_.size(); ++x) {
                // Red stands for all three channels, which allGrey() found equal throughout the
                // palette.
                out[x] = colours_[x].red;
            }
        }
        if (++rowsInBand_ == bandRows_) {
            flush();
        }
    }
    // Hands on the last, partly filled band: 100 rows at 87 a band leave 13 here. After an exact
    // multiple nothing is left and nothing is written.
    void finish() override { flush(); }

  private:
    static constexpr size_t kBandBytes = size_t{256} * 1024;

    void flush() {
        if (rowsInBand_ > 0) {
            target_.write(band_.data(), rowsInBand_ * layout_.stride);
            rowsInBand_ = 0;
        }
    }

    PixelTarget& target_;
    xwdhost::ImageFormat format_;
    PixelLayout layout_;
    std::vector<xwdhost::Colour> colours_;
    std::vector<uint8_t> band_;
    size_t bandRows_ = 1;
    size_t rowsInBand_ = 0;
};

} // namespace

// Also runs when the StreamedXwd constructor throws after the mapping was made, as bytes_ is a
// finished member by then.
StreamedXwd::Buffer::~Buffer() {
    if (data_ != nullptr) {
        munmap(data_, capacity_);
    }
}

void StreamedXwd::Buffer::make(uint64_t capacity, const std::vector<uint8_t>& head) {
    if (capacity > SIZE_MAX || capacity < head.size()) {
        throw LoadFailure(FailureKind::Memory, "the file does not fit in memory");
    }
    // mmap refuses a length of 0, so even an empty capacity maps one byte.
    capacity_ = std::max<size_t>(1, static_cast<size_t>(capacity));
    void* mapped = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) {
        capacity_ = 0;
        throw LoadFailure(FailureKind::Memory, "not enough memory for the file's " +
                                                   std::to_string(capacity) + " bytes");
    }
    data_ = static_cast<uint8_t*>(mapped);
    std::copy(head.begin(), head.end(), data_);
    size_ = head.size();
}

// `wanted` is a total counted from the start of the buffer, not an addition, so a later call with
// a larger value carries on where the last one stopped. It is capped at the capacity to keep
// writes inside the mapping.
void StreamedXwd::Buffer::fill(Stream& read, size_t wanted) {
    wanted = std::min(wanted, capacity_);
    while (size_ < wanted) {
        const size_t got = read.read(data_ + size_, std::min(kChunk, wanted - size_));
        if (got == 0) {
            return;
        }
        size_ += got;
    }
}

StreamedXwd::StreamedXwd(const xwdhost::FilterLibrary& filter, const ByteReader& read,
                         uint64_t memoryLimit)
    : filter_(filter) {
    Stream stream(read);
    std::vector<uint8_t> head;
    readUpTo(stream, head, xwdlayout::kLongestFixedHeader);
    // Must come before readAnnounced(), which takes the picture's size from info_.
    info_ = judgeHeader(filter, head);
    readAnnounced(stream, std::move(head), memoryLimit);
}

void StreamedXwd::readAnnounced(Stream& read, std::vector<uint8_t> head, uint64_t memoryLimit) {
    xwdhost::XwdExtent extent;
    try {
        extent = xwdhost::xwdExtent(xwdhost::parseXwdHeader(head));
    } catch (const std::exception& failure) {
        throw LoadFailure(FailureKind::Broken, failure.what());
    }
    // The bytes past the announced ones that the last row's bitmap units
    // reach are taken when the stream has them, as a file on disk gives
    // them to the filter.
    const uint64_t reach = std::min(extent.lastRowReach, UINT64_MAX - extent.total);
    // Counted at three bytes a pixel even if the picture turns out grey. For 4000 x 3000 that is
    // 36,000,000 bytes, with the reserve 170,217,728 before the file itself is added.
    const uint64_t picture = uint64_t{width()} * height() * 3;
    const uint64_t needed =
        saturatingSum(saturatingSum(extent.total, reach), saturatingSum(picture, kReserve));
    if (needed > memoryLimit) {
        throw LoadFailure(FailureKind::Memory,
                          "the XWD header announces " + std::to_string(width()) + " x " +
                              std::to_string(height()) + " pixels in " +
                              (extent.total == UINT64_MAX ? std::string("more than 2^64")
                                                          : std::to_string(extent.total)) +
                              " bytes, more than the " + std::to_string(memoryLimit) +
                              " bytes of memory this loader may use");
    }
    if (head.size() > extent.total) {
        head.resize(static_cast<size_t>(extent.total)); // a file shorter than the fixed header
    }
    bytes_.make(extent.total + reach, head);
    bytes_.fill(read, static_cast<size_t>(extent.total));
    // Only the announced bytes are required; the fill after this check may come up short without a
    // failure.
    if (bytes_.size() < extent.total) {
        throw LoadFailure(FailureKind::Broken,
                          "the file ends after " + std::to_string(bytes_.size()) + " of the " +
                              std::to_string(extent.total) + " bytes its XWD header announces");
    }
    bytes_.fill(read, static_cast<size_t>(extent.total + reach));
}

std::string StreamedXwd::formatName() const {
    return std::string("XWD (") + xwdhost::generationName(info_.generation) + ")";
}

void StreamedXwd::decode(PixelTarget& target) const {
    TargetSink sink(target);
    try {
        xwdhost::loadXwdBytes(filter_, bytes_.data(), bytes_.size(), sink);
    } catch (const LoadFailure&) {
        // The target's begin() and write() run inside the load, and a LoadFailure of theirs keeps
        // its own kind and message.
        throw;
    } catch (const XwdError& failure) {
        throw LoadFailure(failure.kind(), failure.what());
    } catch (const std::bad_alloc&) {
        throw LoadFailure(FailureKind::Memory, "not enough memory for the picture");
    }
}

uint64_t addressSpaceLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        // A failed query counts as no limit; the check against the header then refuses nothing,
        // and a file too big is left to the failing mmap.
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

} // namespace xwdglycin
