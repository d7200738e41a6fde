// Standard input fed through a pipe from bytes that may end anywhere, as
// `xwdconv convert - out.xwd` and `xwdconv info -` read it. The writer
// closes the pipe after the last byte, so a reader that waits for more
// than the input has hangs and fails on the fuzzer's timeout. For an XWD
// input the promise is: either a refusal with a message, or a spool that
// is a prefix of the input and loads exactly as the whole input does (the
// header's announced bytes, no fewer); never a spool longer than the
// input. PNG and anymaps are not spooled: they must be passed on with the
// type their first bytes say.
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "served_file.h"

#include "convert/standard_input.h"
#include "formats/file_types.h"
#include "xwd/xwd_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace xwdfuzz {

namespace {

const xwdhost::FilterLibrary& filter() {
    static const xwdhost::FilterLibrary library(XWD_FILTER_PATH);
    return library;
}

// What a load made of a file: its shape and a checksum of its rows, or
// that it was refused.
struct LoadOutcome {
    bool loaded = false;
    xwdhost::ImageFormat format;
    uint64_t rows = 0;
    uint64_t checksum = 0;

    bool operator==(const LoadOutcome& other) const {
        return loaded == other.loaded && rows == other.rows && checksum == other.checksum &&
               format.width == other.format.width && format.height == other.format.height &&
               format.bitsPerPixel == other.format.bitsPerPixel &&
               format.palette == other.format.palette;
    }
};

class ChecksumSink : public xwdhost::RowSink {
  public:
    explicit ChecksumSink(LoadOutcome& outcome) : outcome_(outcome) {}
    void begin(const xwdhost::ImageFormat& format) override {
        outcome_.format = format;
        rowBytes_ = xwdhost::paddedRowBytes(format.width, format.bitsPerPixel);
    }
    void writeRow(const uint8_t* row) override {
        for (size_t i = 0; i < rowBytes_; ++i) {
            outcome_.checksum = outcome_.checksum * 1099511628211u + row[i];
        }
        ++outcome_.rows;
    }
    void finish() override {}

  private:
    LoadOutcome& outcome_;
    size_t rowBytes_ = 0;
};

LoadOutcome loadOf(const std::string& path) {
    LoadOutcome outcome;
    try {
        ChecksumSink sink(outcome);
        xwdhost::loadXwd(filter(), path, sink);
        outcome.loaded = true;
    } catch (const std::runtime_error&) {
        outcome = LoadOutcome{};
    }
    return outcome;
}

std::vector<uint8_t> contentsOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fuzzCheck(descriptor >= 0, "the spool opens");
    uint8_t buffer[65536];
    for (ssize_t got = 0; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(descriptor);
    return bytes;
}

// One thread for the life of the process writes each input into its pipe
// and closes it: a thread started per input would cost the sanitizer's
// record of a thread every time, which it never frees, so that memory would
// grow without bound over a long campaign.
class PipeFeeder {
  public:
    static PipeFeeder& instance() {
        // Never destroyed: the thread waits for work until the process ends.
        static PipeFeeder* const feeder = new PipeFeeder; // NOLINT(cppcoreguidelines-owning-memory)
        return *feeder;
    }

    // Writes `size` bytes of `data` to `writeEnd`, then closes it.
    void start(const uint8_t* data, size_t size, int writeEnd) {
        const std::lock_guard<std::mutex> lock(mutex_);
        data_ = data;
        size_ = size;
        writeEnd_ = writeEnd;
        busy_ = true;
        changed_.notify_all();
    }

    // Until the last input given has been written, or refused by a closed pipe.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
    }

  private:
    PipeFeeder() : thread_([this] { run(); }) { thread_.detach(); }

    void run() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return busy_; });
            const uint8_t* const data = data_;
            const size_t size = size_;
            const int writeEnd = writeEnd_;
            lock.unlock();
            size_t written = 0;
            while (written < size) {
                const ssize_t moved = ::write(writeEnd, data + written, size - written);
                if (moved <= 0) {
                    break; // the reader has gone: it took what it needed
                }
                written += static_cast<size_t>(moved);
            }
            ::close(writeEnd);
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int writeEnd_ = -1;
    bool busy_ = false;
    std::thread thread_;
};

// Standard input made the read end of a pipe that the feeder fills with the
// input and then closes; the old standard input comes back afterwards.
class PipedInput {
  public:
    PipedInput(const uint8_t* data, size_t size) {
        int ends[2];
        fuzzCheck(pipe2(ends, O_CLOEXEC) == 0, "a pipe");
        saved_ = dup(STDIN_FILENO);
        fuzzCheck(saved_ >= 0 && dup2(ends[0], STDIN_FILENO) == STDIN_FILENO, "stdin replaced");
        ::close(ends[0]);
        PipeFeeder::instance().start(data, size, ends[1]);
    }
    ~PipedInput() {
        // Closing the read end ends a write still blocked on a full pipe.
        dup2(saved_, STDIN_FILENO);
        ::close(saved_);
        PipeFeeder::instance().wait();
    }
    PipedInput(const PipedInput&) = delete;
    PipedInput& operator=(const PipedInput&) = delete;

  private:
    int saved_ = -1;
};

void checkSpool(const uint8_t* data, size_t size, xwdhost::StandardInput::Need need) {
    const bool wholeImage = need == xwdhost::StandardInput::Need::WholeImage;
    std::vector<uint8_t> spooled;
    xwdhost::FileType type = xwdhost::FileType::Xwd;
    bool refused = false;
    {
        const PipedInput piped(data, size);
        try {
            const xwdhost::StandardInput input(filter(), need);
            type = input.type();
            if (type == xwdhost::FileType::Xwd) {
                fuzzCheck(input.rereadable(), "a spooled input can be read again");
                spooled = contentsOf(input.path());
            }
        } catch (const std::runtime_error& error) {
            fuzzCheck(error.what()[0] != '\0', "a refusal says why");
            refused = true;
        }
    }
    if (refused) {
        // Only an input the filter cannot load either may be refused.
        fuzzCheck(!wholeImage || xwdhost::fileTypeOfStart(data, size) != xwdhost::FileType::Xwd ||
                      !loadOf(serveBytes(data, size)).loaded,
                  "an input that loads is spooled, not refused");
        return;
    }
    if (type != xwdhost::FileType::Xwd) {
        fuzzCheck(wholeImage, "info takes every input for XWD");
        fuzzCheck(type == xwdhost::fileTypeOfStart(data, size), "the type its first bytes say");
        return;
    }
    fuzzCheck(spooled.size() <= size, "no more spooled than the input holds");
    fuzzCheck(std::memcmp(spooled.data(), data, spooled.size()) == 0,
              "the spool is the front of the input");
    if (wholeImage) {
        // One served file at a time: each name lasts until the next.
        const LoadOutcome fromSpool = loadOf(serveBytes(spooled.data(), spooled.size()));
        const LoadOutcome fromInput = loadOf(serveBytes(data, size));
        fuzzCheck(fromSpool == fromInput, "the spool loads as the whole input does");
    }
}

} // namespace

int fuzzPipeSpool(const uint8_t* data, size_t size) {
    // The writer meets a closed pipe when the reader stops early.
    static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    fuzzCheck(ignored, "SIGPIPE ignored");
    checkSpool(data, size, xwdhost::StandardInput::Need::WholeImage);
    checkSpool(data, size, xwdhost::StandardInput::Need::XwdHeader);
    return 0;
}

} // namespace xwdfuzz
