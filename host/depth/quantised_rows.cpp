// More colours than the target palette holds: libimagequant chooses the
// palette and maps the image onto it with dithering. It needs the whole
// image at once, so this is the one conversion that holds the picture: four
// bytes a pixel while it works, then one index a pixel until the rows have
// been handed over.
#include "depth/depth_converters.h"
#include "depth/quantised_frame.h"

#include <libimagequant.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace xwdhost {

namespace {

struct AttrDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

void check(liq_error error, const char* step) {
    if (error != LIQ_OK) {
        throw std::runtime_error(std::string("colour quantisation failed while ") + step +
                                 " (libimagequant error " + std::to_string(error) + ")");
    }
}

class QuantisedRows : public QuantisedFrame {
  public:
    QuantisedRows(RowSource& source, int targetBits) : QuantisedFrame(source, targetBits) {
        SourceRows rows(source);
        quantise(rows);
    }

  private:
    void quantise(SourceRows& rows) {
        std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
        if (!attr) {
            throw std::bad_alloc();
        }
        check(liq_set_max_colors(attr.get(), 1 << targetBits_), "setting the colour count");
        std::vector<uint8_t> rgba = readRgba(rows);
        std::unique_ptr<liq_image, ImageDeleter> image(liq_image_create_rgba(
            attr.get(), rgba.data(), static_cast<int>(width_), static_cast<int>(rows.height()), 0));
        if (!image) {
            throw std::runtime_error("colour quantisation could not take the image");
        }
        liq_result* raw = nullptr;
        check(liq_image_quantize(image.get(), attr.get(), &raw), "choosing the palette");
        std::unique_ptr<liq_result, ResultDeleter> result(raw);
        check(liq_set_dithering_level(result.get(), 1.0f), "setting dithering");
        indices_.resize(rgba.size() / 4);
        check(liq_write_remapped_image(result.get(), image.get(), indices_.data(), indices_.size()),
              "mapping the image");
        const liq_palette* chosen = liq_get_palette(result.get());
        for (unsigned i = 0; i < chosen->count; ++i) {
            palette_.push_back({chosen->entries[i].r, chosen->entries[i].g, chosen->entries[i].b});
        }
    }
};

} // namespace

std::unique_ptr<DepthConverter> makeQuantisedRows(RowSource& source, int targetBits) {
    source.restart();
    return std::make_unique<QuantisedRows>(source, targetBits);
}

} // namespace xwdhost
