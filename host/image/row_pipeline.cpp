#include "image/row_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace xwdhost {

namespace {

constexpr size_t kBlockBytes = 256 * 1024;
constexpr size_t kBlocksQueued = 4;

} // namespace

// Blocks of rows from a producing thread to a consuming one. Either side
// may stop the other: the producer by ending or failing, the consumer by
// cancelling.
class RowQueue {
  public:
    RowQueue(size_t rowBytes, uint32_t rows)
        : rowBytes_(rowBytes), blockRows_(static_cast<uint32_t>(
                                   std::max<size_t>(1, kBlockBytes / std::max<size_t>(1, rowBytes)))),
          rows_(rows) {}

    size_t rowBytes() const { return rowBytes_; }
    uint32_t blockRows() const { return blockRows_; }
    uint32_t rows() const { return rows_; }

    // Producer: a block to fill (rows of rowBytes), reused when possible.
    std::vector<uint8_t> emptyBlock() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            std::vector<uint8_t> block = std::move(spare_.back());
            spare_.pop_back();
            return block;
        }
        return std::vector<uint8_t>(rowBytes_ * blockRows_);
    }
    // Producer: queues a block of `count` rows; false once cancelled.
    bool push(std::vector<uint8_t> block, uint32_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return cancelled_ || full_.size() < kBlocksQueued; });
        if (cancelled_) {
            return false;
        }
        full_.push_back({std::move(block), count});
        changed_.notify_all();
        return true;
    }
    // Producer: no more blocks, with the failure that stopped it if any.
    void end(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        error_ = std::move(error);
        changed_.notify_all();
    }

    // Consumer: the next block and its row count; count 0 when the
    // producer ended or either side cancelled. Rethrows the producer's failure after its last block.
    std::vector<uint8_t> pop(uint32_t& count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ended_ || cancelled_ || !full_.empty(); });
        if (cancelled_) {
            count = 0;
            return {};
        }
        if (full_.empty()) {
            if (error_) {
                std::rethrow_exception(error_);
            }
            count = 0;
            return {};
        }
        Block block = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
        count = block.count;
        return std::move(block.bytes);
    }
    // Consumer: a block it is done with.
    void giveBack(std::vector<uint8_t> block) {
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(block));
    }
    // Either side: stop the producer at its next push.
    void cancel() {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    // The consumer's failure, kept for the producer to see.
    void fail(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        consumerError_ = std::move(error);
        cancelled_ = true;
        changed_.notify_all();
    }
    std::exception_ptr consumerError() {
        std::lock_guard<std::mutex> lock(mutex_);
        return consumerError_;
    }

    std::thread thread;
    // The consumer's block under way.
    std::vector<uint8_t> current;
    uint32_t currentCount = 0;
    uint32_t currentNext = 0;

  private:
    struct Block {
        std::vector<uint8_t> bytes;
        uint32_t count = 0;
    };
    size_t rowBytes_;
    uint32_t blockRows_;
    uint32_t rows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> full_;
    std::vector<std::vector<uint8_t>> spare_;
    bool ended_ = false;
    bool cancelled_ = false;
    std::exception_ptr error_;
    std::exception_ptr consumerError_;
};

namespace {

void stopThread(RowQueue& queue) {
    queue.cancel();
    if (queue.thread.joinable()) {
        queue.thread.join();
    }
}

// Reads every row of `source` into the queue.
void readAll(RowSource& source, RowQueue& queue) {
    try {
        for (uint32_t y = 0; y < queue.rows();) {
            std::vector<uint8_t> block = queue.emptyBlock();
            const uint32_t count = std::min(queue.blockRows(), queue.rows() - y);
            for (uint32_t i = 0; i < count; ++i) {
                source.readRow(block.data() + queue.rowBytes() * i);
            }
            y += count;
            if (!queue.push(std::move(block), count)) {
                break;
            }
        }
        queue.end(nullptr);
    } catch (...) {
        queue.end(std::current_exception());
    }
}

} // namespace

ReadAheadSource::ReadAheadSource(RowSource& source) : source_(source) {}

ReadAheadSource::~ReadAheadSource() {
    if (queue_) {
        stopThread(*queue_);
    }
}

void ReadAheadSource::readRow(uint8_t* row) {
    if (!queue_) {
        const ImageFormat& shape = source_.format();
        queue_ = std::make_unique<RowQueue>(paddedRowBytes(shape.width, shape.bitsPerPixel),
                                            shape.height);
        RowQueue* queue = queue_.get();
        RowSource* source = &source_;
        queue_->thread = std::thread([source, queue] { readAll(*source, *queue); });
    }
    RowQueue& queue = *queue_;
    if (queue.currentNext == queue.currentCount) {
        if (!queue.current.empty()) {
            queue.giveBack(std::move(queue.current));
        }
        queue.current = queue.pop(queue.currentCount);
        queue.currentNext = 0;
        if (queue.currentCount == 0) {
            throw std::logic_error("read past the last row");
        }
    }
    std::memcpy(row, queue.current.data() + queue.rowBytes() * queue.currentNext,
                queue.rowBytes());
    ++queue.currentNext;
}

void ReadAheadSource::restart() {
    if (queue_) {
        stopThread(*queue_);
        queue_.reset();
    }
    source_.restart();
}

namespace {

// Writes every queued row to `sink`, until the producer ends.
void writeAll(RowSink& sink, RowQueue& queue) {
    try {
        for (;;) {
            uint32_t count = 0;
            std::vector<uint8_t> block = queue.pop(count);
            if (count == 0) {
                return;
            }
            for (uint32_t i = 0; i < count; ++i) {
                sink.writeRow(block.data() + queue.rowBytes() * i);
            }
            queue.giveBack(std::move(block));
        }
    } catch (...) {
        queue.fail(std::current_exception());
    }
}

void rethrowConsumerError(RowQueue& queue) {
    if (const std::exception_ptr error = queue.consumerError()) {
        std::rethrow_exception(error);
    }
}

} // namespace

WriteBehindSink::WriteBehindSink(RowSink& sink) : sink_(sink) {}

WriteBehindSink::~WriteBehindSink() {
    if (queue_) {
        // Not finished: the conversion failed, and rows still queued are
        // of no use.
        queue_->cancel();
        if (queue_->thread.joinable()) {
            queue_->thread.join();
        }
    }
}

void WriteBehindSink::begin(const ImageFormat& format) {
    sink_.begin(format);
    queue_ = std::make_unique<RowQueue>(paddedRowBytes(format.width, format.bitsPerPixel),
                                        format.height);
    RowQueue* queue = queue_.get();
    RowSink* sink = &sink_;
    queue_->thread = std::thread([sink, queue] { writeAll(*sink, *queue); });
}

void WriteBehindSink::writeRow(const uint8_t* row) {
    RowQueue& queue = *queue_;
    if (queue.current.empty()) {
        queue.current = queue.emptyBlock();
        queue.currentCount = 0;
    }
    std::memcpy(queue.current.data() + queue.rowBytes() * queue.currentCount, row,
                queue.rowBytes());
    ++queue.currentCount;
    if (queue.currentCount == queue.blockRows()) {
        if (!queue.push(std::move(queue.current), queue.currentCount)) {
            rethrowConsumerError(queue);
        }
        queue.current.clear();
    }
}

void WriteBehindSink::finish() {
    RowQueue& queue = *queue_;
    if (queue.currentCount > 0 && !queue.current.empty()) {
        if (!queue.push(std::move(queue.current), queue.currentCount)) {
            rethrowConsumerError(queue);
        }
        queue.current.clear();
    }
    queue.end(nullptr);
    queue.thread.join();
    rethrowConsumerError(queue);
    sink_.finish();
}

} // namespace xwdhost
