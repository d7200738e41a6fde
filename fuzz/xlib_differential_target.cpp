// A random valid X11 layout, its every choice taken from the input, loaded
// with the filter and compared pixel by pixel with libX11's reading of the
// same bytes: a pixel, palette entry or description that differs is a
// failure, as a crash is.
#include "fuzz_check.h"
#include "fuzz_targets.h"

#include "layout_generator.h"
#include "xlib_comparison.h"

#include <string>

namespace xwdfuzz {

int fuzzXlibDifferential(const uint8_t* data, size_t size) {
    xwddiff::InputChoices choices(data, size);
    const xwddiff::Comparison comparison = xwddiff::compareWithXlib(xwddiff::generateDump(choices));
    if (comparison.verdict == xwddiff::Verdict::Mismatch) {
        const std::string what = "the filter and libX11 read a layout apart: " + comparison.detail;
        fuzzFail(what.c_str());
    }
    return 0;
}

} // namespace xwdfuzz
