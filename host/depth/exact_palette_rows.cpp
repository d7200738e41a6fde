// An image whose colours fit the target palette is written without loss:
// each colour gets its own index.
#include "depth/depth_converters.h"

#include "depth/indexed_rows.h"

#include <unordered_map>

namespace xwdhost {

namespace {

class ExactPaletteRows : public IndexedRows {
  public:
    ExactPaletteRows(RowSource& source, const Palette& colours, int targetBits)
        : IndexedRows(source, targetBits) {
        palette_ = colours;
        for (size_t i = 0; i < colours.size(); ++i) {
            indexOf_[colourKey(colours[i])] = static_cast<uint8_t>(i);
        }
    }

  private:
    void chooseIndices(uint8_t* indices) override {
        const Colour* colours = rows_.nextColours();
        for (uint32_t x = 0; x < rows_.width(); ++x) {
            // The census saw every colour, so the lookup always succeeds;
            // a source that changed between passes gets index 0.
            const auto found = indexOf_.find(colourKey(colours[x]));
            indices[x] = found == indexOf_.end() ? 0 : found->second;
        }
    }

    std::unordered_map<uint32_t, uint8_t> indexOf_;
};

} // namespace

std::unique_ptr<DepthConverter> makeExactPaletteRows(RowSource& source, const Palette& colours,
                                                     int targetBits) {
    source.restart();
    return std::make_unique<ExactPaletteRows>(source, colours, targetBits);
}

} // namespace xwdhost
