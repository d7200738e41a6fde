/*
 * Serves short reads from aligned file blocks held in memory, and passes long ones straight to the
 * file. A short read is split at block boundaries; each piece comes from a block already held or
 * from one loaded over the least recently used. The blocks are matched by offset alone, so one
 * cache must serve one file and be invalidated after a write.
 */
#include "read_cache.h"

#include <string.h>

#include <new>

// Empty blocks hold -1, which is no multiple of the block size and so never matches an aligned
// start.
ReadCache::Block* ReadCache::find(int64_t start) {
    for (Block& block : blocks_) {
        if (block.start == start) {
            return &block;
        }
    }
    return nullptr;
}

ReadCache::Block* ReadCache::load(PlatformFile file, int64_t start) {
    Block* victim = &blocks_[0];
    for (Block& block : blocks_) {
        if (block.start < 0) {
            victim = &block;
            break;
        }
        if (block.lastUse < victim->lastUse) {
            victim = &block;
        }
    }
    if (!victim->bytes) {
        victim->bytes.reset(new (std::nothrow) uint8_t[kBlockSize]);
        if (!victim->bytes) {
            return nullptr;
        }
    }
    // Marked empty before its bytes are overwritten, so a read that returns nothing cannot leave
    // the old offset on them.
    victim->start = -1;
    victim->length = platformReadAt(file, victim->bytes.get(), kBlockSize, start);
    if (victim->length == 0) {
        return nullptr;
    }
    victim->start = start;
    return victim;
}

size_t ReadCache::read(PlatformFile file, uint8_t* target, size_t count, int64_t offset) {
    if (count >= kDirectReadSize) {
        // Long reads skip the blocks even when some are cached: the file
        // does not change while blocks are kept, so both give the same bytes.
        return platformReadAt(file, target, count, offset);
    }
    size_t total = 0;
    while (total < count) {
        const int64_t position = offset + static_cast<int64_t>(total);
        // Rounds down to a block boundary: position 40000 gives start 32768, with the wanted byte
        // 7232 into the block.
        const int64_t start = position - position % static_cast<int64_t>(kBlockSize);
        Block* block = find(start);
        const size_t wanted = count - total;
        if (block == nullptr) {
            block = load(file, start);
            if (block == nullptr) {
                break;
            }
        }
        block->lastUse = ++clock_;
        const size_t inside = static_cast<size_t>(position - start);
        if (inside >= block->length) {
            break; // the file ends inside this block
        }
        const size_t moved = wanted < block->length - inside ? wanted : block->length - inside;
        memcpy(target + total, block->bytes.get() + inside, moved);
        total += moved;
    }
    return total;
}

void ReadCache::invalidate() {
    for (Block& block : blocks_) {
        block.start = -1;
        block.length = 0;
    }
}
