// More colours than the target palette holds: libimagequant chooses the
// palette and maps the image onto it with dithering.
//
// A large image (more than 2000 x 2000 pixels) streams: libimagequant
// takes its rows through a callback, once or twice to choose the palette
// and once more to map them, and gives the mapped rows back one at a time,
// so neither the source nor the mapped image is held. It then reads rows
// strictly top to bottom on one thread (the map of where to dither, which
// reads the mapped image out of order on many threads, is made for
// smaller images only), which is what the callback relies on and checks.
// A smaller image is held, four bytes a pixel while libimagequant works
// and one index a pixel until the rows are handed over: no more than
// 20 MB, and libimagequant itself keeps more than that for such images.
// Both give the same bytes.
#include "depth/depth_converters.h"
#include "depth/liq_memory.h"
#include "depth/quantised_frame.h"
#include "image/pixels.h"
#include "image/source_rows.h"
#include "threads/block_queue.h"

#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace xwdhost {

namespace {

constexpr uint64_t kHeldPixels = uint64_t{2000} * 2000;

struct AttrDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};
using LiqAttr = std::unique_ptr<liq_attr, AttrDeleter>;
using LiqImage = std::unique_ptr<liq_image, ImageDeleter>;
using LiqResult = std::unique_ptr<liq_result, ResultDeleter>;

void check(liq_error error, const char* step) {
    if (error != LIQ_OK) {
        throw std::runtime_error(std::string("colour quantisation failed while ") + step +
                                 " (libimagequant error " + std::to_string(error) + ")");
    }
}

void toRgba(const Colour* colours, uint32_t width, liq_color* out) {
    for (uint32_t x = 0; x < width; ++x) {
        out[x] = liq_color{colours[x].red, colours[x].green, colours[x].blue, 255};
    }
}

// Attributes whose allocations go through LiqAllocations; made, like every
// libimagequant call of a conversion, inside a LiqAllocations::Scope.
LiqAttr attributes(int targetBits) {
    LiqAttr attr(liq_attr_create_with_allocator(LiqAllocations::allocate, LiqAllocations::release));
    if (!attr) {
        throw std::bad_alloc();
    }
    check(liq_set_max_colors(attr.get(), 1 << targetBits), "setting the colour count");
    return attr;
}

// The palette libimagequant chooses for `image`, set to dither.
LiqResult quantise(liq_image* image, liq_attr* attr) {
    liq_result* raw = nullptr;
    check(liq_image_quantize(image, attr, &raw), "choosing the palette");
    LiqResult result(raw);
    check(liq_set_dithering_level(result.get(), 1.0f), "setting dithering");
    return result;
}

Palette paletteOf(liq_result* result) {
    Palette palette;
    const liq_palette* chosen = liq_get_palette(result);
    for (unsigned i = 0; i < chosen->count; ++i) {
        palette.push_back({chosen->entries[i].r, chosen->entries[i].g, chosen->entries[i].b});
    }
    return palette;
}

class HeldQuantisedRows : public QuantisedFrame {
  public:
    HeldQuantisedRows(RowSource& source, int targetBits) : QuantisedFrame(source, targetBits) {
        SourceRows rows(source);
        LiqAllocations memory; // outlives every libimagequant object below
        const LiqAllocations::Scope scope(memory);
        const LiqAttr attr = attributes(targetBits_);
        std::vector<uint8_t> rgba = readRgba(rows);
        const LiqImage image(liq_image_create_rgba(
            attr.get(), rgba.data(), static_cast<int>(width_), static_cast<int>(rows.height()), 0));
        if (!image) {
            throw std::runtime_error("colour quantisation could not take the image");
        }
        const LiqResult result = quantise(image.get(), attr.get());
        indices_.resize(rgba.size() / 4);
        check(liq_write_remapped_image(result.get(), image.get(), indices_.data(), indices_.size()),
              "mapping the image");
        palette_ = paletteOf(result.get());
    }
};

// The source's rows for libimagequant's callback, by number, from a source
// that reads forwards: the row asked for last is kept (the contrast maps
// ask for the bottom row twice), an earlier one restarts the source. No
// exception may pass through libimagequant: the first failure is kept and
// black rows given from then on.
class RowFeed {
  public:
    explicit RowFeed(RowSource& source) : rows_(source), kept_(rows_.width()) {}

    void fill(liq_color* out, uint32_t row) {
        if (!error_) {
            try {
                keep(row);
            } catch (...) {
                error_ = std::current_exception();
            }
        }
        if (error_) {
            std::fill(out, out + rows_.width(), liq_color{0, 0, 0, 255});
            return;
        }
        std::copy(kept_.begin(), kept_.end(), out);
    }

    void fail(std::exception_ptr error) {
        if (!error_) {
            error_ = std::move(error);
        }
    }
    void rethrowFailure() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }
    bool failed() const { return static_cast<bool>(error_); }
    uint32_t width() const { return rows_.width(); }
    uint32_t height() const { return rows_.height(); }

  private:
    void keep(uint32_t row) {
        if (row == keptRow_) {
            return;
        }
        if (row < next_) {
            rows_.restart();
            next_ = 0;
        }
        for (; next_ < row; ++next_) {
            rows_.nextRow();
        }
        toRgba(rows_.nextColours(), rows_.width(), kept_.data());
        ++next_;
        keptRow_ = row;
    }

    SourceRows rows_;
    std::vector<liq_color> kept_;
    uint32_t keptRow_ = UINT32_MAX;
    uint32_t next_ = 0;
    std::exception_ptr error_;
};

class StreamedQuantisedRows : public DepthConverter {
  public:
    StreamedQuantisedRows(RowSource& source, int targetBits)
        : targetBits_(targetBits), feed_(source), mapped_(feed_.width()),
          pointers_(feed_.height(), mapped_.data()) {
        const LiqAllocations::Scope scope(memory_);
        attr_ = attributes(targetBits);
        image_.reset(liq_image_create_custom(attr_.get(), onRow, this,
                                             static_cast<int>(feed_.width()),
                                             static_cast<int>(feed_.height()), 0));
        if (!image_) {
            throw std::runtime_error("colour quantisation could not take the image");
        }
        result_ = quantise(image_.get(), attr_.get());
        feed_.rethrowFailure();
        liq_result_set_progress_callback(result_.get(), onProgress, this);
        palette_ = paletteOf(result_.get());
    }

    ~StreamedQuantisedRows() override { stopMapping(); }
    StreamedQuantisedRows(const StreamedQuantisedRows&) = delete;
    StreamedQuantisedRows& operator=(const StreamedQuantisedRows&) = delete;

    void convertNextRow(uint8_t* row) override {
        if (!queue_) {
            startMapping();
        }
        if (!queue_->take(mappedRow_.data(), 1)) {
            throw std::logic_error("read past the last row");
        }
        packValues(mappedRow_.data(), feed_.width(), targetBits_, row);
    }

    void restart() override { stopMapping(); }

  private:
    static void onRow(liq_color* out, int row, int width, void* user) {
        (void)width;
        static_cast<StreamedQuantisedRows*>(user)->giveRow(out, static_cast<uint32_t>(row));
    }
    // libimagequant stops mapping when this says 0.
    static int onProgress(float percent, void* user) {
        (void)percent;
        const auto& self = *static_cast<StreamedQuantisedRows*>(user);
        return self.feed_.failed() || self.cancelled_ ? 0 : 1;
    }

    void giveRow(liq_color* out, uint32_t row) {
        if (mapping_ && !feed_.failed() && !cancelled_) {
            // Row `row - 1` is mapped in full by now: hand it on before the
            // same buffer takes this one.
            if (row != nextMapped_) {
                feed_.fail(std::make_exception_ptr(
                    std::logic_error("libimagequant asked for rows out of order")));
            } else if (row > 0) {
                handOn();
            }
            ++nextMapped_;
        }
        feed_.fill(out, row);
    }

    void handOn() {
        try {
            if (block_.empty()) {
                block_ = queue_->emptyBlock();
                blockRows_ = 0;
            }
            std::memcpy(block_.data() + queue_->unitBytes() * blockRows_, mapped_.data(),
                        mapped_.size());
            if (++blockRows_ == queue_->blockUnits() && !pushBlock()) {
                cancelled_ = true; // the reader has gone
            }
        } catch (...) {
            feed_.fail(std::current_exception());
        }
    }

    bool pushBlock() {
        const bool queued = queue_->push(std::move(block_), blockRows_);
        block_.clear();
        blockRows_ = 0;
        return queued;
    }

    // The mapping thread: every row through the one buffer, each handed on
    // when libimagequant asks for the next source row, the last at the end.
    void mapAll() {
        const LiqAllocations::Scope scope(memory_);
        const liq_error status =
            liq_write_remapped_image_rows(result_.get(), image_.get(), pointers_.data());
        try {
            feed_.rethrowFailure();
            check(status, "mapping the image");
            handOn();
            feed_.rethrowFailure();
            if (blockRows_ > 0) {
                pushBlock();
            }
            queue_->end(nullptr);
        } catch (...) {
            queue_->end(std::current_exception());
        }
    }

    void startMapping() {
        queue_ = rowQueue(feed_.width());
        mappedRow_.assign(feed_.width(), 0);
        mapping_ = true;
        nextMapped_ = 0;
        queue_->thread = std::thread([this] { mapAll(); });
    }

    void stopMapping() {
        if (queue_) {
            stopQueueThread(*queue_);
            queue_.reset();
        }
        block_.clear();
        blockRows_ = 0;
        mapping_ = false;
        cancelled_ = false;
    }

    int targetBits_;
    RowFeed feed_;
    LiqAllocations memory_; // outlives the libimagequant objects after it
    LiqAttr attr_;
    LiqImage image_;
    LiqResult result_;
    std::vector<uint8_t> mapped_;          // the row libimagequant maps into
    std::vector<unsigned char*> pointers_; // every row: mapped_
    std::vector<uint8_t> mappedRow_;       // the row the reader takes
    std::unique_ptr<BlockQueue> queue_;
    std::vector<uint8_t> block_;
    uint32_t blockRows_ = 0;
    bool mapping_ = false;   // libimagequant's reading is the mapping's
    bool cancelled_ = false; // the reader stopped taking mapped rows
    uint32_t nextMapped_ = 0;
};

} // namespace

std::unique_ptr<DepthConverter> makeHeldQuantisedRows(RowSource& source, int targetBits) {
    source.restart();
    return std::make_unique<HeldQuantisedRows>(source, targetBits);
}

std::unique_ptr<DepthConverter> makeQuantisedRows(RowSource& source, int targetBits) {
    const ImageFormat& format = source.format();
    // The way libimagequant 2 reads rows, which the streamed mapping
    // relies on, is its own: another major version maps a held image.
    const bool knownReader = liq_version() / 10000 == 2;
    if (knownReader && uint64_t{format.width} * format.height > kHeldPixels) {
        source.restart();
        return std::make_unique<StreamedQuantisedRows>(source, targetBits);
    }
    return makeHeldQuantisedRows(source, targetBits);
}

} // namespace xwdhost
