// row_pipeline.h: a conversion's reading and writing on two threads.
//
// A conversion is a chain: the reader decodes rows, the writer encodes
// them. On one thread the two take turns; here one of them runs on a
// thread of its own and the rows pass between them in blocks through a
// short queue, so each side waits on the other only when the queue is
// empty or full. Memory stays a few blocks, whatever the image size. A
// failure on the other thread comes back as the same exception at the
// next row or at finish().
#ifndef XWD_HOST_ROW_PIPELINE_H
#define XWD_HOST_ROW_PIPELINE_H

#include "image/image.h"

#include <memory>

namespace xwdhost {

class BlockQueue;

// Reads `source` ahead on its own thread.
class ReadAheadSource : public RowSource {
  public:
    explicit ReadAheadSource(RowSource& source);
    ~ReadAheadSource() override;
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    const ImageFormat& format() const override { return source_.format(); }
    void readRow(uint8_t* row) override;
    void restart() override;

  private:
    RowSource& source_;
    std::unique_ptr<BlockQueue> queue_;
};

// Hands rows to `sink` on its own thread; begin() runs on the caller's.
class WriteBehindSink : public RowSink {
  public:
    explicit WriteBehindSink(RowSink& sink);
    ~WriteBehindSink() override;
    WriteBehindSink(const WriteBehindSink&) = delete;
    WriteBehindSink& operator=(const WriteBehindSink&) = delete;

    void begin(const ImageFormat& format) override;
    void writeRow(const uint8_t* row) override;
    void finish() override;

  private:
    RowSink& sink_;
    std::unique_ptr<BlockQueue> queue_;
};

} // namespace xwdhost

#endif // XWD_HOST_ROW_PIPELINE_H
