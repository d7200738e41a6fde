// The web build's quantiser: where the native host asks libimagequant for
// a palette, this asks the package's script side (quantise.js, over
// image-q), which is handed the whole picture as RGBA and writes one index
// a pixel and the palette it chose. Like the native quantiser it holds the
// picture while it works (four bytes a pixel), then one index a pixel until
// the rows have been handed over.
#include "depth/depth_converters.h"
#include "depth/quantised_frame.h"

#include "host_api.h"
#include "xwd/xwd_error.h"

#include <emscripten/emscripten.h>

#include <vector>

namespace xwdhost {

namespace {

// api.js sets Module.xwdQuantise for each encode. It reads `width` x
// `height` RGBA pixels at `rgba`, chooses at most `maxColours` colours,
// writes one index a pixel at `indices` and three bytes (red, green, blue)
// an entry at `palette`, and returns the number of entries, or 0 when it
// cannot (the reason then stays with the script side).
EM_JS(int, quantiseInScript,
      (const uint8_t* rgba, uint32_t width, uint32_t height, int maxColours, uint8_t* indices,
       uint8_t* palette),
      { return Module["xwdQuantise"](rgba, width, height, maxColours, indices, palette); });

class ScriptQuantisedRows : public QuantisedFrame {
  public:
    ScriptQuantisedRows(RowSource& source, int targetBits) : QuantisedFrame(source, targetBits) {
        SourceRows rows(source);
        quantise(rows);
    }

  private:
    void quantise(SourceRows& rows) {
        const int maxColours = 1 << targetBits_;
        std::vector<uint8_t> rgba = readRgba(rows);
        indices_.resize(rgba.size() / 4);
        std::vector<uint8_t> chosen(size_t{3} * maxColours);
        const int count = quantiseInScript(rgba.data(), width_, rows.height(), maxColours,
                                           indices_.data(), chosen.data());
        if (count < 1 || count > maxColours) {
            throw XwdError("colour quantisation failed", FLT_ERR_FORMAT);
        }
        for (int i = 0; i < count; ++i) {
            const uint8_t* entry = chosen.data() + size_t{3} * i;
            palette_.push_back({entry[0], entry[1], entry[2]});
        }
    }
};

} // namespace

std::unique_ptr<DepthConverter> makeQuantisedRows(RowSource& source, int targetBits) {
    source.restart();
    return std::make_unique<ScriptQuantisedRows>(source, targetBits);
}

} // namespace xwdhost
