// png_filters.h: PNG's row filters, both ways.
//
// A filtered row is one filter-type byte followed by `rowBytes` bytes, each
// the difference between a byte and a prediction from its left neighbour
// (`pixelBytes` back), the byte above, or both. The row above the first
// row is all zeros.
#ifndef XWD_HOST_PNG_FILTERS_H
#define XWD_HOST_PNG_FILTERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xwdhost {

enum class PngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Chooses a filter for each row and writes filtered rows.
class PngRowFilter {
  public:
    PngRowFilter(size_t rowBytes, size_t pixelBytes, bool adaptive);
    // Writes 1 + rowBytes bytes at `out`: `row` filtered against `above`
    // (nullptr for the first row). Adaptive filtering tries every filter
    // and keeps the one whose bytes, read as signed, sum smallest in
    // magnitude (the usual heuristic); otherwise rows stay unfiltered.
    void filterRow(const uint8_t* row, const uint8_t* above, uint8_t* out);

  private:
    size_t rowBytes_;
    size_t pixelBytes_;
    bool adaptive_;
    std::vector<uint8_t> zeros_;
    std::vector<uint8_t> candidate_;
};

// Undoes the filter of one row in place: `row` holds rowBytes filtered
// bytes, `above` the previous row unfiltered (nullptr for the first).
// Returns false for an unknown filter type.
bool unfilterRow(uint8_t filter, uint8_t* row, const uint8_t* above, size_t rowBytes,
                 size_t pixelBytes);

} // namespace xwdhost

#endif // XWD_HOST_PNG_FILTERS_H
