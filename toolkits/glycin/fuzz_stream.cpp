// libFuzzer target: the glycin loader's stream-and-rows code on any bytes,
// fed as a socket feeds them (in uneven pieces, never all at once), with a
// small memory limit. Each input must end in a picture or a LoadFailure;
// a picture's layout comes once, then whole rows, as many as it says, and
// the stream is never read again after it ended. The filter is the plug-in
// beside this program.
#include "xwd_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void require(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// Small enough that a header announcing a large picture is refused.
constexpr uint64_t kMemoryLimit = uint64_t{160} * 1024 * 1024;

class VectorTarget : public xwdglycin::PixelTarget {
  public:
    void begin(const xwdglycin::PixelLayout& layout) override {
        require(!begun, "the layout is given once");
        const uint32_t channels = layout.kind == xwdglycin::PixelKind::Grey8 ? 1 : 3;
        require(layout.width > 0 && layout.height > 0 && layout.stride == layout.width * channels,
                "a layout of whole pixels");
        begun = true;
        layout_ = layout;
        pixels.reserve(static_cast<size_t>(layout.bytes()));
    }
    void write(const uint8_t* rows, size_t bytes) override {
        require(begun, "rows after the layout");
        require(bytes > 0 && bytes % layout_.stride == 0, "whole rows");
        require(pixels.size() + bytes <= layout_.bytes(), "no row past the last");
        pixels.insert(pixels.end(), rows, rows + bytes);
    }
    bool whole() const { return begun && pixels.size() == layout_.bytes(); }

    std::vector<uint8_t> pixels;
    bool begun = false;

  private:
    xwdglycin::PixelLayout layout_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const xwdhost::FilterLibrary& filter = xwdhost::installedFilter(XWD_FILTER_FROM_MODULE);
    size_t done = 0;
    size_t step = 1;
    bool ended = false;
    const xwdglycin::ByteReader read = [&](uint8_t* target, size_t count) {
        require(!ended, "no read after the stream ended");
        const size_t moved = std::min({count, size - done, step});
        std::copy(data + done, data + done + moved, target);
        done += moved;
        step = step * 7 % 5003 + 1; // pieces that split the header and the rows
        ended = moved == 0;
        return moved;
    };
    try {
        const xwdglycin::StreamedXwd image(filter, read, kMemoryLimit);
        VectorTarget target;
        image.decode(target);
        require(target.whole(), "a decoded picture has every row");
    } catch (const xwdglycin::LoadFailure&) {
        // a refusal with a reason: what hostile bytes must give
    }
    return 0;
}
