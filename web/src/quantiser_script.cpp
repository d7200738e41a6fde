// The web build's quantiser: where the native host asks libimagequant for
// a palette, this asks the package's script side (quantise.js), a row at a
// time in two passes over the source: the first for the colours the
// palette is chosen from, the second to map every pixel onto it. The
// script keeps only what it learns (its colour counts and error rows), so
// the picture is never held whole here; the frame keeps one index a pixel
// until the rows have been handed over.
#include "depth/depth_converters.h"
#include "depth/quantised_frame.h"

#include "host_api.h"
#include "xwd/xwd_error.h"

#include <emscripten/emscripten.h>

#include <vector>

namespace xwdhost {

namespace {

// api.js sets Module.xwdQuantiser for each encode: an object whose methods
// take the rows (red, green, blue bytes a pixel) and return 0 when they
// cannot go on (the reason then stays with the script side).
EM_JS(int, quantiserBegin, (uint32_t width, uint32_t height, int maxColours),
      { return Module["xwdQuantiser"].begin(width, height, maxColours); });
EM_JS(int, quantiserLearnRow, (const Colour* colours),
      { return Module["xwdQuantiser"].learnRow(colours); });
// Writes three bytes (red, green, blue) an entry at `palette`; returns the
// number of entries.
EM_JS(int, quantiserChoose, (uint8_t * palette),
      { return Module["xwdQuantiser"].choose(palette); });
EM_JS(int, quantiserMapRow, (const Colour* colours, uint8_t* indices),
      { return Module["xwdQuantiser"].mapRow(colours, indices); });

static_assert(sizeof(Colour) == 3, "the script reads a row's colours as three bytes a pixel");

void check(int succeeded) {
    if (!succeeded) {
        throw XwdError("colour quantisation failed", FLT_ERR_FORMAT);
    }
}

class ScriptQuantisedRows : public QuantisedFrame {
  public:
    ScriptQuantisedRows(RowSource& source, int targetBits) : QuantisedFrame(source, targetBits) {
        SourceRows rows(source);
        const int maxColours = 1 << targetBits_;
        check(quantiserBegin(width_, rows.height(), maxColours));
        for (uint32_t y = 0; y < rows.height(); ++y) {
            check(quantiserLearnRow(rows.nextColours()));
        }
        std::vector<uint8_t> chosen(size_t{3} * maxColours);
        const int count = quantiserChoose(chosen.data());
        check(count >= 1 && count <= maxColours);
        for (int i = 0; i < count; ++i) {
            const uint8_t* entry = chosen.data() + size_t{3} * i;
            palette_.push_back({entry[0], entry[1], entry[2]});
        }
        rows.restart();
        indices_.resize(size_t{width_} * rows.height());
        for (uint32_t y = 0; y < rows.height(); ++y) {
            check(quantiserMapRow(rows.nextColours(), indices_.data() + size_t{width_} * y));
        }
    }
};

} // namespace

std::unique_ptr<DepthConverter> makeQuantisedRows(RowSource& source, int targetBits) {
    source.restart();
    return std::make_unique<ScriptQuantisedRows>(source, targetBits);
}

} // namespace xwdhost
