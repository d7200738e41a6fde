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

// The filtered bytes of the strip's context rows (the priming) and of its
// own rows, one after the other.
struct FilteredStrip {
    std::vector<uint8_t> priming;
    std::vector<uint8_t> own;
};

FilteredStrip filterStrip(const PngStrip& strip, const ImageFormat& format,
                          const PngLayout& layout) {
    const size_t hostRowBytes = paddedRowBytes(format.width, format.bitsPerPixel);
    const size_t filteredRow = layout.rowBytes + 1;
    const uint32_t primingRows = std::min(strip.firstRow, pngPrimingRows(layout.rowBytes));
    // With rows above the priming, the first context row only predicts.
    const uint32_t aboveOnly = strip.contextRows - primingRows;
    FilteredStrip filtered;
    filtered.priming.resize(filteredRow * primingRows);
    filtered.own.resize(filteredRow * strip.rows);
    PngRowFilter filter(layout.rowBytes, layout.pixelBytes, layout.adaptiveFilters);
    std::vector<uint8_t> above(layout.rowBytes);
    std::vector<uint8_t> current(layout.rowBytes);
    const uint32_t total = strip.contextRows + strip.rows;
    for (uint32_t i = 0; i < total; ++i) {
        hostRowToPng(format, layout, strip.hostRows.data() + hostRowBytes * i, current.data());
        if (i >= aboveOnly) {
            const uint32_t index = i - aboveOnly;
            uint8_t* out = index < primingRows
                               ? filtered.priming.data() + filteredRow * index
                               : filtered.own.data() + filteredRow * (index - primingRows);
            const bool hasAbove = strip.firstRow - strip.contextRows + i > 0;
            filter.filterRow(current.data(), hasAbove ? above.data() : nullptr, out);
        }
        above.swap(current);
    }
    return filtered;
}

// A raw deflate stream with RAII release.
class Deflater {
  public:
    Deflater(int level, int strategy) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
};

// Appends the deflated `input` to `out`.
void deflateInto(const std::vector<uint8_t>& priming, const std::vector<uint8_t>& input,
                 bool last, int level, int strategy, std::vector<uint8_t>& out) {
    Deflater deflater(level, strategy);
    z_stream& stream = deflater.stream();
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
        out.resize(out.size() + 64 * 1024);
    }
    out.resize(produced);
}

} // namespace

void compressPngStrip(PngStrip& strip, const ImageFormat& format, const PngLayout& layout,
                      int level) {
    try {
        const FilteredStrip filtered = filterStrip(strip, format, layout);
        strip.filteredBytes = filtered.own.size();
        strip.adler = static_cast<uint32_t>(
            adler32(1, filtered.own.data(), static_cast<uInt>(filtered.own.size())));
        strip.chunk.assign(kChunkHead, 0);
        std::memcpy(strip.chunk.data() + 4, "IDAT", 4);
        if (strip.first) {
            // zlib header: deflate with a 32 KiB window, default level.
            strip.chunk.push_back(0x78);
            strip.chunk.push_back(0x9C);
        }
        // As libpng does: filtered data favours the filtered strategy.
        const int strategy = layout.adaptiveFilters ? Z_FILTERED : Z_DEFAULT_STRATEGY;
        deflateInto(filtered.priming, filtered.own, strip.last, level, strategy, strip.chunk);
        strip.crc = static_cast<uint32_t>(crc32(0, strip.chunk.data() + 4,
                                                static_cast<uInt>(strip.chunk.size() - 4)));
    } catch (const std::bad_alloc&) {
        strip.error = "out of memory compressing the PNG";
    } catch (const std::exception& error) {
        strip.error = std::string("cannot compress the PNG: ") + error.what();
    }
    strip.hostRows = std::vector<uint8_t>(); // the input is no longer needed
}

} // namespace xwdhost
