// A 1-bit file of an image with more than two colours: black and white
// by error diffusion of the luminance.
#include "depth/depth_converters.h"

#include "depth/error_diffusion.h"
#include "depth/indexed_rows.h"

namespace xwdhost {

namespace {

class BlackWhiteRows : public IndexedRows {
  public:
    explicit BlackWhiteRows(RowSource& source)
        : IndexedRows(source, 1), diffusion_(source.format().width), grey_(source.format().width) {
        palette_ = {Colour{0, 0, 0}, Colour{255, 255, 255}};
    }

    void restart() override {
        IndexedRows::restart();
        diffusion_.restart();
    }

  private:
    void chooseIndices(uint8_t* indices) override {
        const Colour* colours = rows_.nextColours();
        for (uint32_t x = 0; x < rows_.width(); ++x) {
            grey_[x] = luminance(colours[x]);
        }
        diffusion_.diffuseRow(grey_.data(), indices);
    }

    BlackWhiteDiffusion diffusion_;
    std::vector<uint8_t> grey_;
};

} // namespace

std::unique_ptr<DepthConverter> makeBlackWhiteRows(RowSource& source) {
    source.restart();
    return std::make_unique<BlackWhiteRows>(source);
}

} // namespace xwdhost
