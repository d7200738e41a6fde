#include "write_buffer.h"

#include <string.h>

#include <new>

bool WriteBuffer::startBlock(PlatformFile file, int64_t offset) {
    if (!bytes_) {
        bytes_.reset(new (std::nothrow) uint8_t[kBlockSize]);
        if (!bytes_) {
            return false;
        }
    }
    // Blocks end on multiples of the block size, where the file system's
    // pages and extents do, even after a write elsewhere in the file.
    const size_t capacity =
        kBlockSize - static_cast<size_t>(offset % static_cast<int64_t>(kBlockSize));
    // Reserving space the file already has costs the file system nothing.
    if (platformReserve(file, offset, static_cast<int64_t>(capacity)) != 0) {
        return false;
    }
    reserved_ = true;
    start_ = offset;
    capacity_ = capacity;
    return true;
}

size_t WriteBuffer::write(PlatformFile file, const uint8_t* source, size_t count, int64_t offset) {
    if (failed_) {
        return 0;
    }
    const bool continues = length_ > 0 && offset == start_ + static_cast<int64_t>(length_);
    if (length_ > 0 && !continues && !flush(file)) {
        return 0;
    }
    if (writeThrough_ || (length_ == 0 && count >= kBlockSize)) {
        // Long writes gain nothing from gathering; the file takes them as
        // they are, and says at once how much it took.
        return platformWriteAt(file, source, count, offset);
    }
    size_t accepted = 0;
    while (accepted < count) {
        const int64_t position = offset + static_cast<int64_t>(accepted);
        if (length_ == 0 && !startBlock(file, position)) {
            writeThrough_ = true;
            return accepted + platformWriteAt(file, source + accepted, count - accepted, position);
        }
        const size_t room = capacity_ - length_;
        const size_t taken = count - accepted < room ? count - accepted : room;
        memcpy(bytes_.get() + length_, source + accepted, taken);
        length_ += taken;
        accepted += taken;
        if (length_ == capacity_ && !flush(file)) {
            return 0;
        }
    }
    return count;
}

bool WriteBuffer::flush(PlatformFile file) {
    if (length_ == 0) {
        return !failed_;
    }
    const size_t moved = platformWriteAt(file, bytes_.get(), length_, start_);
    if (moved != length_) {
        failed_ = true;
    }
    length_ = 0;
    return !failed_;
}

void WriteBuffer::finish(PlatformFile file) {
    flush(file);
    if (reserved_) {
        platformTrimToSize(file);
        reserved_ = false;
    }
}

int64_t WriteBuffer::gatheredEnd() const {
    return length_ == 0 ? -1 : start_ + static_cast<int64_t>(length_);
}
