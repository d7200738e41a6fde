#include "depth/depth_converters.h"

#include "image/pixels.h"
#include "image/source_rows.h"

namespace xwdhost {

namespace {

class TrueColourRows : public DepthConverter {
  public:
    explicit TrueColourRows(RowSource& source) : rows_(source) {}

    void convertNextRow(uint8_t* row) override {
        encodeTrueColour(rows_.nextColours(), rows_.width(), row);
    }

    void restart() override { rows_.restart(); }

  private:
    SourceRows rows_;
};

} // namespace

std::unique_ptr<DepthConverter> makeTrueColourRows(RowSource& source) {
    source.restart();
    return std::make_unique<TrueColourRows>(source);
}

} // namespace xwdhost
