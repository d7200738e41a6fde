/*
 * Cuts the host rows into strips, has each compressed here or on the pool, and writes the results
 * to the sink as IDAT chunks between the header chunks and IEND. A full strip first lends its last
 * rows to the next as context, then joins a queue that is emptied only from the front, so chunks
 * come out in image order whichever strip finishes first. The stream's Adler-32 is combined in
 * that same order. Calls go begin, writeRow once for every image row, then finish; a wrong row
 * count throws.
 */
#include "formats/png_writer.h"

#include "formats/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

namespace {

// zlib's default level: the size of the usual converters' files at a
// fraction of the time of the higher levels.
constexpr int kDeflateLevel = 6;
// Each strip in flight holds its rows and its compressed bytes: under 1 MiB.
constexpr size_t kMaxStripsInFlight = 32;

} // namespace

PngWriter::PngWriter(ByteSink& sink, WorkerPool* pool) : sink_(sink), pool_(pool) {}

PngWriter::~PngWriter() {
    waitForAll();
}

// Drops the queued strips unwritten, errors included. The wait matters because pool tasks hold
// pointers to format_ and layout_, which die with the writer.
void PngWriter::waitForAll() noexcept {
    if (pool_ != nullptr && !inFlight_.empty()) {
        pool_->helpUntil([this] {
            return std::all_of(
                inFlight_.begin(), inFlight_.end(),
                [](const std::shared_ptr<PngStrip>& strip) { return strip->done.load(); });
        });
    }
    inFlight_.clear();
}

void PngWriter::begin(const ImageFormat& format) {
    if (format.width == 0 || format.height == 0 || format.width > 0x7FFFFFFFu ||
        format.height > 0x7FFFFFFFu) {
        throw std::runtime_error("a PNG image cannot be " + std::to_string(format.width) + " x " +
                                 std::to_string(format.height));
    }
    format_ = format;
    layout_ = pngLayoutFor(format);
    hostRowBytes_ = paddedRowBytes(format.width, format.bitsPerPixel);
    // With 3000-byte PNG rows this gives 262144 / 3001 = 87 rows; a row longer than a strip's
    // target still gives 1.
    stripRows_ = pngStripRows(layout_.rowBytes);
    // Enough strips queued to keep every thread busy while one is written,
    // and a cap so that a machine with many cores still stays in bounds.
    maxInFlight_ =
        pool_ != nullptr ? std::min<size_t>(size_t{pool_->threads()} + 3, kMaxStripsInFlight) : 1;
    nextRow_ = 0;
    // 1 is the Adler-32 of no bytes, the value the strips' sums are combined onto.
    adler_ = 1;
    writeHeader();
    filling_ = newStrip(0, nullptr);
}

void PngWriter::writeHeader() {
    std::vector<uint8_t> bytes(kPngSignature.begin(), kPngSignature.end());
    appendHeaderChunk(bytes, format_.width, format_.height, layout_.bitDepth,
                      static_cast<uint8_t>(layout_.colourType));
    if (layout_.colourType == PngColourType::Palette) {
        appendPaletteChunk(bytes, layout_.palette);
    }
    sink_.write(bytes.data(), bytes.size());
}

std::shared_ptr<PngStrip> PngWriter::newStrip(uint32_t firstRow, const PngStrip* before) {
    // A written strip's buffers are reused: fresh ones this size would be
    // mapped and faulted in anew for every strip.
    std::shared_ptr<PngStrip> strip;
    if (spare_.empty()) {
        strip = std::make_shared<PngStrip>();
    } else {
        strip = std::move(spare_.back());
        spare_.pop_back();
        strip->error.clear();
        // Still true from the strip's last use; left so, the queue would write it before it is
        // compressed.
        strip->done = false;
    }
    strip->firstRow = firstRow;
    strip->rows = std::min(stripRows_, format_.height - firstRow);
    strip->first = firstRow == 0;
    strip->last = firstRow + strip->rows == format_.height;
    // One row more than the priming needs, because filtering the first priming row looks at the
    // row above it. For 3000-byte rows that is 11 + 1 = 12, fewer near the top of the image.
    strip->contextRows = std::min(firstRow, pngPrimingRows(layout_.rowBytes) + 1);
    strip->hostRows.resize(hostRowBytes_ * (size_t{strip->contextRows} + strip->rows));
    if (before != nullptr) {
        // The context rows end the strip before, which holds them (its own
        // context included) until it is submitted.
        const size_t held = before->contextRows + before->rows;
        if (strip->contextRows > held) {
            throw std::logic_error("a PNG strip lacks the rows that prime it");
        }
        std::memcpy(strip->hostRows.data(),
                    before->hostRows.data() + hostRowBytes_ * (held - strip->contextRows),
                    hostRowBytes_ * strip->contextRows);
    }
    return strip;
}

void PngWriter::writeRow(const uint8_t* row) {
    if (filling_ == nullptr || nextRow_ >= format_.height) {
        throw std::logic_error("PNG row past the image");
    }
    // The context rows come first: with firstRow 87 and 12 of them, image row 90 lands at index
    // 15.
    const uint32_t index = nextRow_ - filling_->firstRow + filling_->contextRows;
    std::memcpy(filling_->hostRows.data() + hostRowBytes_ * index, row, hostRowBytes_);
    ++nextRow_;
    if (nextRow_ == filling_->firstRow + filling_->rows) {
        std::shared_ptr<PngStrip> full = std::move(filling_);
        if (!full->last) {
            // Must precede submit: without a pool, submit already moves the full strip to spare_,
            // and newStrip would pick it as its own predecessor.
            filling_ = newStrip(nextRow_, full.get());
        }
        submit(full);
    }
}

void PngWriter::submit(const std::shared_ptr<PngStrip>& strip) {
    inFlight_.push_back(strip);
    if (pool_ == nullptr) {
        compressPngStrip(*strip, format_, layout_, kDeflateLevel);
        strip->done = true;
    } else {
        WorkerPool* pool = pool_;
        const ImageFormat* format = &format_;
        const PngLayout* layout = &layout_;
        // The writer outlives its tasks: its destructor waits for them.
        pool->submitTask([strip, format, layout, pool] {
            compressPngStrip(*strip, *format, *layout, kDeflateLevel);
            // Set only after the results are stored, so whoever sees it true may read chunk, crc
            // and error.
            strip->done = true;
            pool->notify();
        });
    }
    // Leaves room for one more strip; without a pool the limit is 0 and the strip is written at
    // once.
    writeFinishedStrips(maxInFlight_ - 1);
}

// Writes finished strips in order, waiting while more than
// `keepInFlight` are outstanding.
void PngWriter::writeFinishedStrips(size_t keepInFlight) {
    while (!inFlight_.empty()) {
        PngStrip& head = *inFlight_.front();
        if (!head.done.load()) {
            if (inFlight_.size() <= keepInFlight) {
                return;
            }
            pool_->helpUntil([&head] { return head.done.load(); });
        }
        std::shared_ptr<PngStrip> strip = std::move(inFlight_.front());
        // Popped before the write: should writeStrip throw, waitForAll must not meet the emptied
        // pointer.
        inFlight_.pop_front();
        writeStrip(*strip);
        spare_.push_back(std::move(strip));
    }
}

void PngWriter::writeStrip(PngStrip& strip) {
    // A failure on a worker surfaces here, on the writer's calling thread.
    if (!strip.error.empty()) {
        throw std::runtime_error(strip.error);
    }
    adler_ = static_cast<uint32_t>(
        adler32_combine(adler_, strip.adler, static_cast<z_off_t>(strip.filteredBytes)));
    std::vector<uint8_t>& chunk = strip.chunk;
    uint32_t crc = strip.crc;
    // The zlib stream ends with its Adler-32, complete only now that every earlier strip is
    // combined; the chunk's CRC is extended over it.
    if (strip.last) {
        uint8_t adler[4];
        putBigEndian32(adler, adler_);
        chunk.insert(chunk.end(), adler, adler + 4);
        crc = static_cast<uint32_t>(crc32(crc, adler, 4));
    }
    // Counts the data alone, so it is taken before the CRC is appended. The CRC does not cover the
    // length field, so filling it late is fine.
    putBigEndian32(chunk.data(), static_cast<uint32_t>(chunk.size() - kChunkHead));
    uint8_t tail[kChunkTail];
    putBigEndian32(tail, crc);
    chunk.insert(chunk.end(), tail, tail + kChunkTail);
    sink_.write(chunk.data(), chunk.size());
}

void PngWriter::finish() {
    if (nextRow_ != format_.height) {
        throw std::logic_error("PNG finished before its last row");
    }
    writeFinishedStrips(0);
    std::vector<uint8_t> end;
    appendChunk(end, "IEND", nullptr, 0);
    sink_.write(end.data(), end.size());
}

void PngFileWriter::begin(const ImageFormat& format) {
    if (!sink_) {
        sink_ = std::make_unique<FileByteSink>(path_);
    }
    writer_ = std::make_unique<PngWriter>(*sink_, pool_);
    writer_->begin(format);
}

void PngFileWriter::finish() {
    writer_->finish();
    // The writer holds a reference to the sink, so it goes before the sink is closed.
    writer_.reset();
    sink_->close();
}

} // namespace xwdhost
