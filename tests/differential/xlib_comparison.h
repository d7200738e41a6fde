// xlib_comparison.h: loading a dump with the filter, as a host would, and
// comparing every delivered pixel with libX11's reading of the same bytes.
#ifndef XWD_TESTS_XLIB_COMPARISON_H
#define XWD_TESTS_XLIB_COMPARISON_H

#include <cstdint>
#include <string>
#include <vector>

namespace xwddiff {

enum class Verdict {
    Match,    // the host received libX11's image
    NotValid, // libX11 takes the bytes as no image: nothing to compare
    Mismatch, // refused, or a pixel, the palette or the description differs
};

struct Comparison {
    Verdict verdict = Verdict::Match;
    std::string detail; // the layout and the first difference
};

Comparison compareWithXlib(const std::vector<uint8_t>& file);

} // namespace xwddiff

#endif // XWD_TESTS_XLIB_COMPARISON_H
