// png_writer.h: host rows written as a PNG as they arrive.
//
// The rows are gathered into strips (png_strips.h) that are filtered and
// compressed on a worker pool while later rows arrive, and written in
// order. At most a few strips per thread are in flight, so memory does
// not grow with the image. Without a pool every strip is compressed on
// the calling thread; the bytes are the same either way. The layout of
// the file is that of png_layout.h.
#ifndef XWD_HOST_PNG_WRITER_H
#define XWD_HOST_PNG_WRITER_H

#include "formats/byte_sink.h"
#include "formats/png_layout.h"
#include "formats/png_strips.h"
#include "image/image.h"
#include "threads/worker_pool.h"

#include <deque>
#include <memory>
#include <string>

namespace xwdhost {

class PngWriter : public RowSink {
  public:
    // Writes to `sink`, which must outlive the writer; `pool` may be null.
    PngWriter(ByteSink& sink, WorkerPool* pool);
    // Waits for strips still being compressed.
    ~PngWriter() override;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void begin(const ImageFormat& format) override;
    void writeRow(const uint8_t* row) override;
    // Writes the rest of the file; the sink is left open.
    void finish() override;

  private:
    void writeHeader();
    std::shared_ptr<PngStrip> newStrip(uint32_t firstRow, const PngStrip* before);
    void submit(const std::shared_ptr<PngStrip>& strip);
    void writeFinishedStrips(size_t keepInFlight);
    void writeStrip(PngStrip& strip);
    void waitForAll() noexcept;

    ByteSink& sink_;
    WorkerPool* pool_;
    ImageFormat format_;
    PngLayout layout_;
    size_t hostRowBytes_ = 0;
    uint32_t stripRows_ = 1;
    uint32_t nextRow_ = 0;
    uint32_t adler_ = 1;
    size_t maxInFlight_ = 1;
    std::shared_ptr<PngStrip> filling_;
    std::deque<std::shared_ptr<PngStrip>> inFlight_;
    std::vector<std::shared_ptr<PngStrip>> spare_;
};

// A PngWriter that owns its sink: a new file at `path`, created when the
// image begins, or a sink it is given (standard output's stream).
class PngFileWriter : public RowSink {
  public:
    PngFileWriter(std::string path, WorkerPool* pool) : path_(std::move(path)), pool_(pool) {}
    PngFileWriter(std::unique_ptr<ByteSink> sink, WorkerPool* pool)
        : pool_(pool), sink_(std::move(sink)) {}

    void begin(const ImageFormat& format) override;
    void writeRow(const uint8_t* row) override { writer_->writeRow(row); }
    void finish() override;

  private:
    std::string path_;
    WorkerPool* pool_;
    // The writer goes first: it may still wait on strips that write nothing.
    std::unique_ptr<ByteSink> sink_;
    std::unique_ptr<PngWriter> writer_;
};

} // namespace xwdhost

#endif // XWD_HOST_PNG_WRITER_H
