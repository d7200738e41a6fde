// write_buffer.h: gathers a file's small writes into large ones.
//
// The filter writes a file a row at a time, and a file system does work per
// write call on top of the work per byte: rows of a few kilobytes written
// one call each cost about twice what the same bytes cost in blocks of a
// quarter megabyte. Contiguous writes are therefore gathered into blocks of
// kBlockSize and handed to the file a block at a time.
//
// A gathered write must not turn a full disk into a failure nobody hears
// of: hostClose reports nothing. So before a block accepts its first byte,
// the space for the whole block is reserved in the file system; a write
// that ran out of room fails as it would have unbuffered. Where space cannot
// be reserved (devices, pipes, file systems without reservation, a disk too
// full for a whole block, a file-size limit), the file is written through,
// each write at once. A failed block write fails the write that caused it
// and every later one.
#ifndef XWD_KERNEL_WRITE_BUFFER_H
#define XWD_KERNEL_WRITE_BUFFER_H

#include "file_io.h"

#include <memory>

class WriteBuffer {
  public:
    static constexpr size_t kBlockSize = size_t{256} * 1024;

    // Writes `count` bytes at `offset`, gathered or at once; returns the
    // bytes the file took or will take: `count`, or fewer on failure.
    size_t write(PlatformFile file, const uint8_t* source, size_t count, int64_t offset);

    // Writes what is gathered. Returns false when the file took less, after
    // which every write fails.
    bool flush(PlatformFile file);

    // Before the file is closed: flushes, and gives back the space reserved
    // beyond the file's end. A failed flush has no one to tell by then; the
    // reservation leaves only a failing device to cause one.
    void finish(PlatformFile file);

    // The offset just past the gathered bytes, or -1 when none are
    // gathered: the file is at least this long once they are written.
    int64_t gatheredEnd() const;

  private:
    bool startBlock(PlatformFile file, int64_t offset);

    std::unique_ptr<uint8_t[]> bytes_;
    int64_t start_ = 0;     // file offset of bytes_[0]
    size_t length_ = 0;     // bytes gathered
    size_t capacity_ = 0;   // bytes this block can gather
    bool reserved_ = false; // space may be reserved beyond the file's end
    bool writeThrough_ = false;
    bool failed_ = false;
};

#endif // XWD_KERNEL_WRITE_BUFFER_H
