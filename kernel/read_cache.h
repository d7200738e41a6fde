// read_cache.h: a small cache of file blocks behind each open file.
//
// The filter reads in small pieces: rows one after another, and for
// bit-plane files one row of every plane in turn, each plane a stream of its
// own far from the others. Aligned blocks kept for the most recently used
// places serve all of these streams with one system call per block.
#ifndef XWD_KERNEL_READ_CACHE_H
#define XWD_KERNEL_READ_CACHE_H

#include "file_io.h"

#include <memory>

class ReadCache {
  public:
    static constexpr size_t kBlockSize = size_t{32} * 1024;
    static constexpr size_t kBlockCount = 40; // enough for 32 planes and a little more
    // A read at least this long goes straight into the caller's buffer:
    // copying it through a block would cost more than the system call it
    // might save.
    static constexpr size_t kDirectReadSize = kBlockSize / 2;

    // Reads up to `count` bytes at `offset`; returns the bytes read.
    size_t read(PlatformFile file, uint8_t* target, size_t count, int64_t offset);

    // Forgets every block, after the file was written.
    void invalidate();

  private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        int64_t start = -1; // file offset of byte 0; -1 when empty
        size_t length = 0;
        uint64_t lastUse = 0;
    };

    Block* find(int64_t start);
    Block* load(PlatformFile file, int64_t start);

    Block blocks_[kBlockCount];
    uint64_t clock_ = 0;
};

#endif // XWD_KERNEL_READ_CACHE_H
