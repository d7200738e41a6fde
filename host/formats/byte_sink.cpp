/*
 * Puts bytes into a descriptor or a stdio stream, turning each failed system call into an
 * exception that carries the target's name. The two descriptor sinks share one write loop, while
 * the stream sink relies on stdio's buffer. A caller writes, then calls close() to learn of late
 * errors, since the destructors drop them.
 */
#include "formats/byte_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

void writeAll(int descriptor, const uint8_t* bytes, size_t size, const std::string& name) {
    while (size > 0) {
        // write(2) may take part of the bytes: if 4096 of 5000 go, the loop comes round with 904
        // left.
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing without an error means no space.
            const int error = written < 0 ? errno : ENOSPC;
            throw std::runtime_error("cannot write " + name + ": " + std::strerror(error));
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

FileByteSink::FileByteSink(std::string path) : path_(std::move(path)) {
    // An existing file is emptied here, before the first write.
    descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
        throw std::runtime_error("cannot create " + path_ + ": " + std::strerror(errno));
    }
}

FileByteSink::~FileByteSink() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void FileByteSink::write(const uint8_t* bytes, size_t size) {
    writeAll(descriptor_, bytes, size, path_);
}

void FileByteSink::close() {
    const int descriptor = descriptor_;
    // Forgotten before closing, so that neither a second close() nor the destructor closes the
    // number again, even after a throw.
    descriptor_ = -1;
    if (descriptor >= 0 && ::close(descriptor) != 0) {
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

void DescriptorByteSink::write(const uint8_t* bytes, size_t size) {
    writeAll(descriptor_, bytes, size, name_);
}

StreamByteSink::~StreamByteSink() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

void StreamByteSink::write(const uint8_t* bytes, size_t size) {
    if (std::fwrite(bytes, 1, size, stream_) != size) {
        throw std::runtime_error("cannot write " + name_ + ": " + std::strerror(errno));
    }
}

void StreamByteSink::close() {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    // fclose flushes stdio's buffer, so a full disk may show up first here.
    if (stream != nullptr && std::fclose(stream) != 0) {
        throw std::runtime_error("cannot write " + name_ + ": " + std::strerror(errno));
    }
}

} // namespace xwdhost
