/*
 * Moves one half of a conversion onto its own thread, with rows crossing in blocks through a
 * BlockQueue. When reading ahead, the new thread fills blocks from the source and the caller's
 * readRow copies rows out of them; when writing behind, the caller fills blocks and the new thread
 * feeds them to the sink. Exceptions are parked in the queue and rethrown on the caller's side.
 * The wrapped source or sink is held by reference and must outlive its wrapper.
 */
#include "image/row_pipeline.h"

#include "threads/block_queue.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

namespace {

// Reads every row of `source` into the queue.
void readAll(RowSource& source, BlockQueue& queue) {
    try {
        const uint32_t rows = source.format().height;
        for (uint32_t y = 0; y < rows;) {
            std::vector<uint8_t> block = queue.emptyBlock();
            // The last block may be short: with 87 rows a block, 200 rows go as 87, 87 and 26.
            const uint32_t count = std::min(queue.blockUnits(), rows - y);
            for (uint32_t i = 0; i < count; ++i) {
                source.readRow(block.data() + queue.unitBytes() * i);
            }
            y += count;
            if (!queue.push(std::move(block), count)) {
                break;
            }
        }
        queue.end(nullptr);
    } catch (...) {
        // An exception leaving a thread's function would end the program, so it travels through
        // the queue to the reader.
        queue.end(std::current_exception());
    }
}

} // namespace

ReadAheadSource::ReadAheadSource(RowSource& source) : source_(source) {}

ReadAheadSource::~ReadAheadSource() {
    if (queue_) {
        stopQueueThread(*queue_);
    }
}

void ReadAheadSource::readRow(uint8_t* row) {
    if (!queue_) {
        const ImageFormat& shape = source_.format();
        queue_ = rowQueue(paddedRowBytes(shape.width, shape.bitsPerPixel));
        BlockQueue* queue = queue_.get();
        RowSource* source = &source_;
        queue_->thread = std::thread([source, queue] { readAll(*source, *queue); });
    }
    if (!queue_->take(row, 1)) {
        throw std::logic_error("read past the last row");
    }
}

void ReadAheadSource::restart() {
    if (queue_) {
        // The thread must be gone before the source is restarted, or both threads would use it at
        // once; the next readRow starts a fresh queue.
        stopQueueThread(*queue_);
        queue_.reset();
    }
    source_.restart();
}

namespace {

// Writes every queued row to `sink`, until the producer ends.
void writeAll(RowSink& sink, BlockQueue& queue) {
    try {
        for (;;) {
            uint32_t count = 0;
            std::vector<uint8_t> block = queue.pop(count);
            if (count == 0) {
                return;
            }
            for (uint32_t i = 0; i < count; ++i) {
                sink.writeRow(block.data() + queue.unitBytes() * i);
            }
            queue.giveBack(std::move(block));
        }
    } catch (...) {
        // Failing also cancels the queue, which wakes a producer waiting for room and makes its
        // push return false.
        queue.fail(std::current_exception());
    }
}

void rethrowConsumerError(BlockQueue& queue) {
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
    queue_ = rowQueue(paddedRowBytes(format.width, format.bitsPerPixel));
    BlockQueue* queue = queue_.get();
    RowSink* sink = &sink_;
    queue_->thread = std::thread([sink, queue] { writeAll(*sink, *queue); });
}

void WriteBehindSink::writeRow(const uint8_t* row) {
    BlockQueue& queue = *queue_;
    if (queue.current.empty()) {
        queue.current = queue.emptyBlock();
        queue.currentCount = 0;
    }
    std::memcpy(queue.current.data() + queue.unitBytes() * queue.currentCount, row,
                queue.unitBytes());
    ++queue.currentCount;
    if (queue.currentCount == queue.blockUnits()) {
        if (!queue.push(std::move(queue.current), queue.currentCount)) {
            rethrowConsumerError(queue);
        }
        // A moved-from vector has no promised contents; clearing it makes the empty() test above
        // fetch a new block.
        queue.current.clear();
    }
}

void WriteBehindSink::finish() {
    BlockQueue& queue = *queue_;
    if (queue.currentCount > 0 && !queue.current.empty()) {
        if (!queue.push(std::move(queue.current), queue.currentCount)) {
            rethrowConsumerError(queue);
        }
        queue.current.clear();
    }
    queue.end(nullptr);
    // Joining first lets the last blocks be written, so a failure among them is seen before the
    // sink is finished.
    queue.thread.join();
    rethrowConsumerError(queue);
    sink_.finish();
}

} // namespace xwdhost
