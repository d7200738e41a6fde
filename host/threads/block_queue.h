// block_queue.h: blocks of bytes handed from one thread to another.
#ifndef XWD_HOST_BLOCK_QUEUE_H
#define XWD_HOST_BLOCK_QUEUE_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace xwdhost {

// Blocks of bytes from a producing thread to a consuming one, at most
// kBlocksQueued waiting. Either side may stop the other: the producer by
// ending or failing, the consumer by cancelling. Each block carries a
// count whose unit (rows, bytes) is the users' choice.
class BlockQueue {
  public:
    static constexpr size_t kBlocksQueued = 4;

    // Blocks of `unitBytes` x `blockUnits` bytes.
    BlockQueue(size_t unitBytes, uint32_t blockUnits)
        : unitBytes_(unitBytes), blockUnits_(blockUnits) {}

    size_t unitBytes() const { return unitBytes_; }
    uint32_t blockUnits() const { return blockUnits_; }

    // Producer: a block to fill, reused when possible.
    std::vector<uint8_t> emptyBlock() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            std::vector<uint8_t> block = std::move(spare_.back());
            spare_.pop_back();
            return block;
        }
        return std::vector<uint8_t>(unitBytes_ * blockUnits_);
    }
    // Producer: queues a block of `count` units; false once cancelled.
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

    // Consumer: the next block and its count; count 0 when the
    // producer ended or either side cancelled. Rethrows the producer's failure after its last
    // block.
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

    // Consumer: copies the next `units` units to `out`, across blocks;
    // false when the producer ended first.
    bool take(uint8_t* out, size_t units) {
        while (units > 0) {
            if (currentNext == currentCount) {
                if (!current.empty()) {
                    giveBack(std::move(current));
                }
                current = pop(currentCount);
                currentNext = 0;
                if (currentCount == 0) {
                    return false;
                }
            }
            const size_t part = std::min<size_t>(units, currentCount - currentNext);
            std::memcpy(out, current.data() + unitBytes_ * currentNext, unitBytes_ * part);
            currentNext += static_cast<uint32_t>(part);
            out += unitBytes_ * part;
            units -= part;
        }
        return true;
    }

    // The thread on the other side, for its owner to join.
    std::thread thread;
    // The block under way on the owner's side, and how far it is used.
    std::vector<uint8_t> current;
    uint32_t currentCount = 0;
    uint32_t currentNext = 0;

  private:
    struct Block {
        std::vector<uint8_t> bytes;
        uint32_t count = 0;
    };
    size_t unitBytes_;
    uint32_t blockUnits_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> full_;
    std::vector<std::vector<uint8_t>> spare_;
    bool ended_ = false;
    bool cancelled_ = false;
    std::exception_ptr error_;
    std::exception_ptr consumerError_;
};

// A queue of rows of `rowBytes` in blocks of about 256 KiB (at least one
// row): few enough rows in flight that memory stays small whatever the
// image, enough that the two threads meet seldom.
inline std::unique_ptr<BlockQueue> rowQueue(size_t rowBytes) {
    constexpr size_t kBlockBytes = size_t{256} * 1024;
    const auto rows =
        static_cast<uint32_t>(std::max<size_t>(1, kBlockBytes / std::max<size_t>(1, rowBytes)));
    return std::make_unique<BlockQueue>(rowBytes, rows);
}

// Cancels the queue and joins its thread, if it has one.
inline void stopQueueThread(BlockQueue& queue) {
    queue.cancel();
    if (queue.thread.joinable()) {
        queue.thread.join();
    }
}

} // namespace xwdhost

#endif // XWD_HOST_BLOCK_QUEUE_H
