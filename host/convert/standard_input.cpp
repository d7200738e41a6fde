#include "convert/standard_input.h"

#include "xwd/xwd_error.h"
#include "xwd/xwd_extent.h"
#include "xwd/xwd_header.h"
#include "xwd/xwd_probe.h"
#include "xwd_kernel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace xwdhost {

const char* const kStandardInputName = "standard input";

bool namesStandardInput(const std::string& path) {
    return path == "-";
}

// Standard input read front to back, after any bytes already taken from it.
class InputStream {
  public:
    explicit InputStream(std::vector<uint8_t> taken) : taken_(std::move(taken)) {}

    // Up to `count` bytes; fewer only at the end of the input.
    size_t read(uint8_t* target, size_t count) {
        size_t done = 0;
        while (done < count && next_ < taken_.size()) {
            target[done++] = taken_[next_++];
        }
        while (done < count) {
            const ssize_t moved = ::read(STDIN_FILENO, target + done, count - done);
            if (moved < 0 && errno == EINTR) {
                continue;
            }
            if (moved < 0) {
                throw std::runtime_error(std::string("cannot read standard input: ") +
                                         std::strerror(errno));
            }
            if (moved == 0) {
                break;
            }
            done += static_cast<size_t>(moved);
        }
        return done;
    }

  private:
    std::vector<uint8_t> taken_;
    size_t next_ = 0;
};

namespace {

constexpr size_t kSpoolChunk = size_t{64} * 1024;
// info reads no more of a header than this (the fixed header and a window
// name of any sensible length).
constexpr uint64_t kLongestHeaderRead = uint64_t{64} * 1024;

class Descriptor {
  public:
    explicit Descriptor(int value = -1) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0) {
            close(value_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return value_; }

  private:
    int value_;
};

// The first `count` bytes of the pipe on standard input, left in the pipe
// for whoever reads it next: tee() copies what a pipe holds without
// taking it. False when standard input is no pipe tee() works on.
bool peekAtPipe(size_t count, std::vector<uint8_t>& bytes) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    const Descriptor readEnd(ends[0]);
    const Descriptor writeEnd(ends[1]);
    std::vector<uint8_t> copy(count);
    for (;;) {
        const ssize_t copied = tee(STDIN_FILENO, writeEnd.get(), count, 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0) {
            return false;
        }
        ssize_t drained = 0;
        while (drained < copied) {
            const ssize_t moved =
                read(readEnd.get(), copy.data() + drained, static_cast<size_t>(copied - drained));
            if (moved <= 0) {
                return false;
            }
            drained += moved;
        }
        bytes.assign(copy.begin(), copy.begin() + copied);
        // The pipe may hold fewer bytes than asked for while its writer
        // is still writing; once the writer has gone, it holds all there is.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const bool writerGone = poll(&input, 1, 0) == 1 && (input.revents & POLLHUP) != 0;
        if (static_cast<size_t>(copied) >= count || copied == 0 || writerGone) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<uint8_t> takeFront(InputStream& stream, size_t count) {
    std::vector<uint8_t> bytes(count);
    bytes.resize(stream.read(bytes.data(), count));
    return bytes;
}

// Throws unless the filter takes `head`, the first bytes of the input, for
// the start of an XWD file.
void judgeHeader(const FilterLibrary& filter, const std::vector<uint8_t>& head) {
    if (head.empty()) {
        throw XwdError("nothing arrived: the input is empty", FLT_ERR_READ);
    }
    const XwdProbe probe = probeXwd(filter, head.data(), head.size());
    switch (probe.verdict) {
    case ProbeVerdict::HeaderComplete:
        return;
    case ProbeVerdict::NeedsMoreBytes:
        throw XwdError("the input ends after " + std::to_string(head.size()) +
                           " bytes, inside the XWD header",
                       FLT_ERR_READ);
    case ProbeVerdict::NotXwd:
        break;
    }
    throw probe.failure;
}

void throwIfUnusable(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        throw std::runtime_error("closed: there is no input to read");
    }
    if (S_ISDIR(status.st_mode)) {
        throw std::runtime_error("a directory, not a file");
    }
}

// A regular file read from its start can be used as it is.
bool isFileFromStart() {
    struct stat status {};
    return fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) &&
           lseek(STDIN_FILENO, 0, SEEK_CUR) == 0;
}

} // namespace

StandardInput::StandardInput(const FilterLibrary& filter, Need need) {
    throwIfUnusable(STDIN_FILENO);
    if (!descriptorPathsWork()) {
        throw std::runtime_error("read through /proc, which is not mounted");
    }
    if (isFileFromStart()) {
        path_ = descriptorPath(STDIN_FILENO);
        type_ = need == Need::XwdHeader ? FileType::Xwd : fileTypeOfContents(path_);
        return;
    }
    useStream(filter, need);
}

void StandardInput::useStream(const FilterLibrary& filter, Need need) {
    std::vector<uint8_t> front;
    const bool peeked = peekAtPipe(kTypeSignatureBytes, front);
    if (!peeked) {
        InputStream reader({});
        front = takeFront(reader, kTypeSignatureBytes);
    }
    type_ = need == Need::XwdHeader ? FileType::Xwd : fileTypeOfStart(front.data(), front.size());
    if (type_ != FileType::Xwd) {
        if (!peeked) {
            throw std::runtime_error("PNG and anymaps must come through a pipe or from a file");
        }
        // The reader opens the pipe anew and reads it from its front.
        path_ = descriptorPath(STDIN_FILENO);
        rereadable_ = false;
        return;
    }
    InputStream stream(peeked ? std::vector<uint8_t>{} : std::move(front));
    spoolXwd(filter, need, stream);
}

// The bytes after the announced ones that the last row's bitmap units
// reach, as many as the input has: a file on disk gives them to the
// filter, so the spool must too, but a file without them is whole.
void StandardInput::spoolReach(InputStream& stream, uint64_t reach, uint64_t spooled,
                               std::vector<uint8_t>& chunk) {
    while (reach > 0) {
        const size_t asked = static_cast<size_t>(std::min<uint64_t>(chunk.size(), reach));
        const size_t got = stream.read(chunk.data(), asked);
        if (got == 0) {
            return;
        }
        spool_->writeAt(chunk.data(), got, spooled);
        spooled += got;
        reach -= got;
    }
}

void StandardInput::spoolXwd(const FilterLibrary& filter, Need need, InputStream& stream) {
    std::vector<uint8_t> head = takeFront(stream, xwdlayout::kLongestFixedHeader);
    judgeHeader(filter, head);
    const XwdHeader header = parseXwdHeader(head);
    const XwdExtent extent = xwdExtent(header);
    uint64_t wanted = extent.total;
    if (need == Need::XwdHeader) {
        wanted = std::min(extent.headerSize, kLongestHeaderRead);
    }
    spool_ = std::make_unique<ScratchFile>(kStandardInputName);
    spool_->requireRoom(wanted);
    const size_t fromHead = static_cast<size_t>(std::min<uint64_t>(wanted, head.size()));
    spool_->writeAt(head.data(), fromHead, 0);
    uint64_t spooled = fromHead;
    std::vector<uint8_t> chunk(kSpoolChunk);
    while (spooled < wanted) {
        const size_t asked = static_cast<size_t>(std::min<uint64_t>(kSpoolChunk, wanted - spooled));
        const size_t got = stream.read(chunk.data(), asked);
        if (got == 0) {
            throw XwdError("the input ended after " + std::to_string(spooled) + " of the " +
                               std::to_string(wanted) + " bytes its XWD header announces",
                           FLT_ERR_READ);
        }
        spool_->writeAt(chunk.data(), got, spooled);
        spooled += got;
    }
    if (need == Need::WholeImage) {
        spoolReach(stream, extent.lastRowReach, spooled, chunk);
    }
    path_ = spool_->path();
}

} // namespace xwdhost
