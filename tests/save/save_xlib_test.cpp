// Files that fltSave writes are decoded by libX11's own image routines to
// the host's pixels. No X server is needed: the file's header fields go
// into an XImage over the file's pixel bytes, and XGetPixel reads them.
#include "load_harness.h"
#include "save_host.h"
#include "written_file.h"
#include "xlib_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using xwdtest::Colour;
using xwdtest::OutputPath;
using xwdtest::SaveHost;

// The colour a pixel value stands for: an index into the colour map, taken
// by position, or direct colour through the file's 0xFF0000 / 0xFF00 / 0xFF
// masks.
Colour colourOf(const std::vector<xwdtest::WrittenColour>& colourMap, uint32_t value) {
    if (colourMap.empty()) {
        return Colour{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value)};
    }
    if (value >= colourMap.size()) {
        ADD_FAILURE() << "pixel value " << value << " beyond the colour map";
        return Colour{};
    }
    const xwdtest::WrittenColour& entry = colourMap[value];
    return Colour{static_cast<uint8_t>(entry.red >> 8), static_cast<uint8_t>(entry.green >> 8),
                  static_cast<uint8_t>(entry.blue >> 8)};
}

TEST(SaveXlib, EveryX11DepthIsDecodedToTheHostsPixels) {
    // 16- and 24-bit bitmaps are written at 32 bits per pixel.
    for (const int32_t bits : {1, 4, 8, 16, 24, 32}) {
        for (const int32_t width : {13, 8, 6, 3}) { // bitmap_pad 8, 32, 16, 8
            SCOPED_TRACE(::testing::Message() << "bits " << bits << " width " << width);
            const int32_t height = 4;
            OutputPath out("xlib.xwd");
            SaveHost host(xwdtest::patternImage(width, height, bits));
            ASSERT_EQ(host.save(out.path(), FMT_XWD_X11, bits), FLT_OK);
            const xwdtest::Bytes file = xwdtest::readWholeFile(out.path());
            std::vector<uint32_t> values;
            ASSERT_TRUE(xwdtest::xlibPixelValues(file, values)) << "libX11 refuses the file";
            const auto colourMap =
                xwdtest::colourMapX11Of(file, xwdtest::headerX11Of(file).ncolors);
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t value = values[static_cast<size_t>(y) * width + x];
                    if (bits <= 8) {
                        ASSERT_EQ(value, xwdtest::packedValue(host.image().rows[y], x, bits))
                            << "value of pixel " << x << " of row " << y;
                    }
                    ASSERT_TRUE(colourOf(colourMap, value) == xwdtest::colourAt(host.image(), x, y))
                        << "colour of pixel " << x << " of row " << y;
                }
            }
        }
    }
}

} // namespace
