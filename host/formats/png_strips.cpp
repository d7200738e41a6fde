#include "formats/png_strips.h"

#include "formats/png_filters.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace xwdhost {

uint32_t pngStripRows(size_t rowBytes) {
    return static_cast<uint32_t>(std::max<size_t>(1, kPngStripBytes / (rowBytes + 1)));
}

uint32_t pngPrimingRows(size_t rowBytes) {
    return static_cast<uint32_t>((kDeflateWindow + rowBytes) / (rowBytes + 1));
}

namespace {

// What a thread reuses from strip to strip: the filtered bytes of the
// priming and of the strip's own rows, two PNG rows, and a deflate state.
// Fresh buffers of this size would each be mapped and unmapped anew, and
// the page faults and the address-space lock cost more than the work.
class StripScratch {
  public:
    StripScratch() = default;
    ~StripScratch() {
        if (deflating_) {
            deflateEnd(&stream_);
        }
    }
    StripScratch(const StripScratch&) = delete;
    StripScratch& operator=(const StripScratch&) = delete;

    std::vector<uint8_t> priming;
    std::vector<uint8_t> own;
    std::vector<uint8_t> above;
    std::vector<uint8_t> current;
    std::vector<uint8_t> deflated; // room for the worst case; the strip keeps what is used

    // A raw deflate stream at `level` and `strategy`, ready for a new strip.
    z_stream& deflater(int level, int strategy) {
        if (deflating_ && (level != level_ || strategy != strategy_)) {
            deflateEnd(&stream_);
            deflating_ = false;
        }
        if (!deflating_) {
            stream_ = z_stream{};
            if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
                throw std::bad_alloc();
            }
            deflating_ = true;
            level_ = level;
            strategy_ = strategy;
        } else if (deflateReset(&stream_) != Z_OK) {
            throw std::runtime_error("deflate cannot start again");
        }
        return stream_;
    }

  private:
    z_stream stream_{};
    bool deflating_ = false;
    int level_ = 0;
    int strategy_ = 0;
};

// Fills scratch.priming and scratch.own with the filtered bytes of the
// strip's context rows (the priming) and of its own rows.
void filterStrip(const PngStrip& strip, const ImageFormat& format, const PngLayout& layout,
                 StripScratch& scratch) {
    const size_t hostRowBytes = paddedRowBytes(format.width, format.bitsPerPixel);
    const size_t filteredRow = layout.rowBytes + 1;
    const uint32_t primingRows = std::min(strip.firstRow, pngPrimingRows(layout.rowBytes));
    // With rows above the priming, the first context row only predicts.
    const uint32_t aboveOnly = strip.contextRows - primingRows;
    scratch.priming.resize(filteredRow * primingRows);
    scratch.own.resize(filteredRow * strip.rows);
    scratch.above.resize(layout.rowBytes);
    scratch.current.resize(layout.rowBytes);
    PngRowFilter filter(layout.rowBytes, layout.pixelBytes, layout.adaptiveFilters);
    const uint32_t total = strip.contextRows + strip.rows;
    for (uint32_t i = 0; i < total; ++i) {
        hostRowToPng(format, layout, strip.hostRows.data() + hostRowBytes * i,
                     scratch.current.data());
        if (i >= aboveOnly) {
            const uint32_t index = i - aboveOnly;
            uint8_t* out = index < primingRows
                               ? scratch.priming.data() + filteredRow * index
                               : scratch.own.data() + filteredRow * (index - primingRows);
            const bool hasAbove = strip.firstRow - strip.contextRows + i > 0;
            filter.filterRow(scratch.current.data(), hasAbove ? scratch.above.data() : nullptr,
                             out);
        }
        scratch.above.swap(scratch.current);
    }
}

// Appends scratch.own deflated to `out`, primed with scratch.priming.
void deflateInto(StripScratch& scratch, bool last, int level, int strategy,
                 std::vector<uint8_t>& out) {
    z_stream& stream = scratch.deflater(level, strategy);
    const std::vector<uint8_t>& priming = scratch.priming;
    const std::vector<uint8_t>& input = scratch.own;
    if (!priming.empty()) {
        const size_t keep = std::min(priming.size(), kDeflateWindow);
        if (deflateSetDictionary(&stream, priming.data() + priming.size() - keep,
                                 static_cast<uInt>(keep)) != Z_OK) {
            throw std::runtime_error("deflate refused the priming bytes");
        }
    }
    // Room for the worst case plus the flush marker; grown if ever short.
    const size_t start = out.size();
    out.resize(start + deflateBound(&stream, static_cast<uLong>(input.size())) + 16);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    size_t produced = start;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        const int status = deflate(&stream, flush);
        produced = out.size() - stream.avail_out;
        if (status == Z_STREAM_END || (status == Z_OK && stream.avail_out > 0 && !last)) {
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            throw std::runtime_error("deflate failed");
        }
        out.resize(out.size() + size_t{64} * 1024);
    }
    out.resize(produced);
}

} // namespace

void compressPngStrip(PngStrip& strip, const ImageFormat& format, const PngLayout& layout,
                      int level) {
    try {
        thread_local StripScratch scratch;
        filterStrip(strip, format, layout, scratch);
        strip.filteredBytes = scratch.own.size();
        strip.adler = static_cast<uint32_t>(
            adler32(1, scratch.own.data(), static_cast<uInt>(scratch.own.size())));
        std::vector<uint8_t>& chunk = scratch.deflated;
        chunk.resize(kChunkHead);
        std::memcpy(chunk.data() + 4, "IDAT", 4);
        if (strip.first) {
            // zlib header: deflate with a 32 KiB window, default level.
            chunk.push_back(0x78);
            chunk.push_back(0x9C);
        }
        // As libpng does: filtered data favours the filtered strategy.
        const int strategy = layout.adaptiveFilters ? Z_FILTERED : Z_DEFAULT_STRATEGY;
        deflateInto(scratch, strip.last, level, strategy, chunk);
        // The strip waits to be written holding only what deflate made.
        strip.chunk.assign(chunk.begin(), chunk.end());
        strip.crc = static_cast<uint32_t>(
            crc32(0, strip.chunk.data() + 4, static_cast<uInt>(strip.chunk.size() - 4)));
    } catch (const std::bad_alloc&) {
        strip.error = "out of memory compressing the PNG";
    } catch (const std::exception& error) {
        strip.error = std::string("cannot compress the PNG: ") + error.what();
    }
}

} // namespace xwdhost
