/*
 * Gives writers two ways to standard output: a name attached to the kernel while the object lives,
 * and streams on duplicated descriptors.
 */
#include "convert/standard_output.h"

#include "xwd_kernel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace xwdhost {

const char* const kStandardOutputName = "standard output";

bool namesStandardOutput(const std::string& path) {
    return path == "-";
}

namespace {

// Keeps the names of several objects apart, also across threads; the first one ends in 1.
std::atomic<unsigned> attachCounter{0};

} // namespace

StandardOutput::StandardOutput()
    // A name no file the filter is asked to write could have.
    : filterName_("\n" + std::string(kStandardOutputName) + " " + std::to_string(++attachCounter)) {
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        throw std::runtime_error(std::string(kStandardOutputName) + " is closed");
    }
    if (kernelAttachStream(filterName_.c_str(), STDOUT_FILENO) != 1) {
        throw std::bad_alloc();
    }
}

StandardOutput::~StandardOutput() {
    kernelDetachStream(filterName_.c_str());
}

std::FILE* StandardOutput::openStream() const {
    // A duplicate, so that closing the stream leaves descriptor 1 open.
    const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (stream == nullptr) {
        // Saved first because close may change errno.
        const int reason = errno;
        if (copy >= 0) {
            close(copy);
        }
        throw std::runtime_error("cannot write " + std::string(kStandardOutputName) + ": " +
                                 std::strerror(reason));
    }
    return stream;
}

bool StandardOutput::readerGone() {
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    // The zero timeout makes this a check that never waits. A pipe whose last reader has closed
    // reports POLLERR at its write end.
    return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

} // namespace xwdhost
