// More colours than the target palette holds: libimagequant chooses the
// palette, and the image is mapped onto it with dithering.
//
// An image of up to 2000 x 2000 pixels is held, four bytes a pixel while
// libimagequant works and one index a pixel until the rows are handed
// over (no more than 20 MB), and libimagequant both chooses the palette
// and maps it, with its own maps of where the image is noisy or has edges
// guiding the dithering.
//
// A larger image streams in two readings of its rows, the same way on
// every libimagequant version: the first counts its colours in bounded
// memory, from which libimagequant chooses the palette (a histogram made
// of the counts, liq_histogram_add_colors), refined by a few rounds of
// k-means over the counts; the second maps each row by error diffusion as
// the save asks for it. Neither the source nor the
// index image is held. libimagequant is not given the rows themselves:
// version 4 keeps every row it is given, and version 2, given rows in
// parts (liq_histogram_add_image), forgets the parts it has counted when
// a later part brings more colours than it keeps.
#include "depth/colour_histogram.h"
#include "depth/depth_converters.h"
#include "depth/liq_memory.h"
#include "depth/palette_diffusion.h"
#include "depth/palette_refinement.h"
#include "depth/quantised_frame.h"
#include "image/pixels.h"
#include "image/source_rows.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace xwdhost {

namespace {

constexpr uint64_t kHeldPixels = uint64_t{2000} * 2000;
// Rounds of k-means over the counts after libimagequant's palette: the
// entries settle where the plain distance the rows are mapped by wants them
// (libimagequant measures colours its own way); more rounds change
// next to nothing.
constexpr int kRefinementRounds = 3;

struct AttrDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct HistogramDeleter {
    void operator()(liq_histogram* histogram) const { liq_histogram_destroy(histogram); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};
using LiqAttr = std::unique_ptr<liq_attr, AttrDeleter>;
using LiqImage = std::unique_ptr<liq_image, ImageDeleter>;
using LiqHistogram = std::unique_ptr<liq_histogram, HistogramDeleter>;
using LiqResult = std::unique_ptr<liq_result, ResultDeleter>;

void check(liq_error error, const char* step) {
    if (error != LIQ_OK) {
        throw std::runtime_error(std::string("colour quantisation failed while ") + step +
                                 " (libimagequant error " + std::to_string(error) + ")");
    }
}

// Attributes whose allocations go through LiqAllocations, made, like every
// libimagequant call of a conversion, inside a LiqAllocations::Scope.
// libimagequant 4 takes no allocator (it declares the call deprecated and
// ignores its arguments) and gives back all it takes by itself.
LiqAttr attributes(int targetBits) {
#if LIQ_VERSION >= 40000
    LiqAttr attr(liq_attr_create());
#else
    LiqAttr attr(liq_attr_create_with_allocator(LiqAllocations::allocate, LiqAllocations::release));
#endif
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

// A large image in two readings: the first counts its colours
// (ColourHistogram) and libimagequant chooses the palette from the counts;
// the second maps each row as it is asked for (PaletteDiffusion).
class StreamedQuantisedRows : public DepthConverter {
  public:
    StreamedQuantisedRows(RowSource& source, int targetBits)
        : targetBits_(targetBits), rows_(source), indices_(rows_.width()) {
        palette_ = paletteFromCounts();
        rows_.restart();
        diffusion_ = std::make_unique<PaletteDiffusion>(rows_.width(), palette_);
    }

    void convertNextRow(uint8_t* row) override {
        diffusion_->mapRow(rows_.nextColours(), indices_.data());
        packValues(indices_.data(), rows_.width(), targetBits_, row);
    }

    void restart() override {
        rows_.restart();
        diffusion_->restart();
    }

  private:
    Palette paletteFromCounts() {
        ColourHistogram histogram;
        for (uint32_t y = 0; y < rows_.height(); ++y) {
            histogram.addRow(rows_.nextColours(), rows_.width());
        }
        LiqAllocations memory; // outlives every libimagequant object below
        const LiqAllocations::Scope scope(memory);
        const LiqAttr attr = attributes(targetBits_);
        const LiqHistogram counts(liq_histogram_create(attr.get()));
        if (!counts) {
            throw std::bad_alloc();
        }
        const std::vector<ColourHistogram::Entry> entries = histogram.entries();
        addCounts(entries, attr.get(), counts.get());
        liq_result* raw = nullptr;
        check(liq_histogram_quantize(counts.get(), attr.get(), &raw), "choosing the palette");
        const LiqResult result(raw);
        return refinedPalette(entries, paletteOf(result.get()), kRefinementRounds);
    }

    // In parts: libimagequant sizes its table for the first part it is
    // given from the square of the part's length.
    static void addCounts(const std::vector<ColourHistogram::Entry>& entries, liq_attr* attr,
                          liq_histogram* counts) {
        constexpr size_t kPart = 4096;
        std::vector<liq_histogram_entry> part;
        for (size_t first = 0; first < entries.size(); first += kPart) {
            part.clear();
            const size_t end = std::min(entries.size(), first + kPart);
            for (size_t i = first; i < end; ++i) {
                const Colour& colour = entries[i].colour;
                part.push_back(
                    {liq_color{colour.red, colour.green, colour.blue, 255}, entries[i].pixels});
            }
            check(liq_histogram_add_colors(counts, attr, part.data(), static_cast<int>(part.size()),
                                           0),
                  "counting colours");
        }
    }

    int targetBits_;
    SourceRows rows_;
    std::vector<uint8_t> indices_;
    std::unique_ptr<PaletteDiffusion> diffusion_;
};

} // namespace

std::unique_ptr<DepthConverter> makeHeldQuantisedRows(RowSource& source, int targetBits) {
    source.restart();
    return std::make_unique<HeldQuantisedRows>(source, targetBits);
}

std::unique_ptr<DepthConverter> makeQuantisedRows(RowSource& source, int targetBits) {
    const ImageFormat& format = source.format();
    if (uint64_t{format.width} * format.height > kHeldPixels) {
        source.restart();
        return std::make_unique<StreamedQuantisedRows>(source, targetBits);
    }
    return makeHeldQuantisedRows(source, targetBits);
}

} // namespace xwdhost
