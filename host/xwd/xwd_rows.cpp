#include "xwd/xwd_rows.h"

#include "image/checksums.h"
#include "image/pixels.h"
#include "threads/block_queue.h"
#include "xwd/xwd_error.h"
#include "xwd/xwd_load.h"

#include <sys/stat.h>

#include <algorithm>
#include <future>

namespace xwdhost {

namespace {

// Thrown into the filter's load when the reader has gone: the load stops.
struct ReadingCancelled {};

bool sameStamp(const XwdRows::Stamp& a, const XwdRows::Stamp& b) {
    return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

XwdRows::Stamp stampOf(const std::string& path) {
    struct stat status {};
    XwdRows::Stamp stamp;
    if (stat(path.c_str(), &status) == 0) {
        stamp.size = static_cast<uintmax_t>(status.st_size);
        stamp.modified = status.st_mtim;
    }
    return stamp;
}

bool sameShape(const ImageFormat& a, const ImageFormat& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.palette == b.palette;
}

} // namespace

// One load of the file: the sink the filter's rows go to, on the load's
// thread, and the queue they wait in for the reader.
class XwdRows::Reading : public RowSink {
  public:
    Reading(const FilterLibrary& filter, std::string path)
        : filter_(filter), path_(std::move(path)), shape_(shapePromise_.get_future()) {}

    // The load's thread.
    void run() {
        try {
            loadXwd(filter_, path_, *this);
            queue->end(nullptr);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!begun_) {
                shapePromise_.set_exception(error);
            } else {
                queue->end(error);
            }
        }
    }

    void begin(const ImageFormat& format) override {
        incomingBits_ = format.bitsPerPixel;
        incomingBytes_ = paddedRowBytes(format.width, format.bitsPerPixel);
        ImageFormat saved = format;
        saved.bitsPerPixel = savedBitsPerPixel(format.bitsPerPixel);
        queue = rowQueue(paddedRowBytes(saved.width, saved.bitsPerPixel));
        width_ = saved.width;
        begun_ = true;
        shapePromise_.set_value(std::move(saved));
    }

    void writeRow(const uint8_t* row) override {
        sum = crc64Continue(sum, row, incomingBytes_);
        if (block_.empty()) {
            block_ = queue->emptyBlock();
            blockRows_ = 0;
        }
        widenToSavedDepth(row, width_, incomingBits_,
                          block_.data() + queue->unitBytes() * blockRows_);
        if (++blockRows_ == queue->blockUnits()) {
            pushBlock();
        }
    }

    void finish() override {
        if (blockRows_ > 0) {
            pushBlock();
        }
    }

    // The reader's side: the shape once the first row came, or the
    // failure that came first.
    ImageFormat shape() { return shape_.get(); }

    // Stops the load (at its next block) and waits for its thread.
    void stop() {
        if (begun_ && queue) {
            queue->cancel();
        }
        if (thread.joinable()) {
            thread.join();
        }
    }

    std::thread thread;
    std::unique_ptr<BlockQueue> queue; // made at begin, before the shape is told
    uint64_t sum = 0;                  // of the rows as the filter decoded them
    bool ended = false;                // the reader saw the last row and the end

  private:
    void pushBlock() {
        if (!queue->push(std::move(block_), blockRows_)) {
            throw ReadingCancelled{};
        }
        block_.clear();
        blockRows_ = 0;
    }

    const FilterLibrary& filter_;
    std::string path_;
    std::promise<ImageFormat> shapePromise_;
    std::future<ImageFormat> shape_;
    bool begun_ = false;
    int incomingBits_ = 0;
    size_t incomingBytes_ = 0;
    uint32_t width_ = 0;
    std::vector<uint8_t> block_;
    uint32_t blockRows_ = 0;
};

XwdRows::XwdRows(const FilterLibrary& filter, std::string path)
    : filter_(filter), path_(std::move(path)), firstStamp_(stampOf(path_)) {
    startReading();
}

XwdRows::~XwdRows() {
    stopReading();
}

void XwdRows::startReading() {
    if (readings_ > 0) {
        checkUnchanged();
    }
    reading_ = std::make_unique<Reading>(filter_, path_);
    Reading* reading = reading_.get();
    reading_->thread = std::thread([reading] { reading->run(); });
    ++readings_;
    rowsTaken_ = 0;
    ImageFormat shape;
    try {
        shape = reading_->shape();
    } catch (...) {
        stopReading();
        checkUnchanged();
        throw;
    }
    if (readings_ > 1 && !sameShape(shape, format_)) {
        stopReading();
        reportChange("its header or colour map differs");
    }
    format_ = std::move(shape);
}

void XwdRows::stopReading() {
    if (reading_) {
        reading_->stop();
        reading_.reset();
    }
}

void XwdRows::readRow(uint8_t* row) {
    if (!reading_ || rowsTaken_ >= format_.height) {
        throw std::logic_error("read past the last row");
    }
    try {
        if (!reading_->queue->take(row, 1)) {
            throw XwdError("the filter delivered " + std::to_string(rowsTaken_) + " of " +
                           std::to_string(format_.height) + " rows");
        }
    } catch (...) {
        checkUnchanged();
        throw;
    }
    if (++rowsTaken_ == format_.height) {
        endReading();
    }
}

// After the last row: the load's own end (a failure after the rows, the
// checksum), compared with the first whole reading.
void XwdRows::endReading() {
    try {
        uint32_t count = 0;
        reading_->queue->pop(count);
        if (count != 0) {
            throw XwdError("the filter delivered more rows than the header announces");
        }
    } catch (...) {
        checkUnchanged();
        throw;
    }
    reading_->stop();
    reading_->ended = true;
    checkUnchanged();
    if (!sum_) {
        sum_ = reading_->sum;
    } else if (*sum_ != reading_->sum) {
        reportChange("its pixels differ");
    }
}

void XwdRows::restart() {
    // A reading that has given no rows yet already starts at the top.
    if (reading_ && !reading_->ended && rowsTaken_ == 0) {
        return;
    }
    stopReading();
    startReading();
}

void XwdRows::checkUnchanged() const {
    if (!sameStamp(stampOf(path_), firstStamp_)) {
        reportChange("its size or modification time differs");
    }
}

void XwdRows::reportChange(const std::string& what) const {
    throw XwdError("the file changed while it was being converted (" + what +
                   " from the first reading; the file is read once to choose the depth or "
                   "palette and again to write)");
}

} // namespace xwdhost
