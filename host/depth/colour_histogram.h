// colour_histogram.h: how many pixels of an image have each colour, counted
// row by row in bounded memory, for choosing a palette for an image that is
// not held.
//
// At most kMaxColours colours are kept. When a row brings more, every
// colour drops its lowest bit in each channel and the counts of colours
// that become the same are merged, as often as needed: the histogram of a
// photograph with millions of colours stays a few megabytes, and no part of
// the image counts for less than another. A colour is reported as the
// middle of the range it stands for.
#ifndef XWD_HOST_COLOUR_HISTOGRAM_H
#define XWD_HOST_COLOUR_HISTOGRAM_H

#include "image/image.h"

#include <cstdint>
#include <vector>

namespace xwdhost {

class ColourHistogram {
  public:
    static constexpr uint32_t kMaxColours = uint32_t{1} << 16;

    struct Entry {
        Colour colour;
        uint32_t pixels;
    };

    ColourHistogram();
    void addRow(const Colour* colours, uint32_t width);
    std::vector<Entry> entries() const;
    // Bits dropped from each channel so far (0 while every colour is exact).
    int droppedBits() const { return droppedBits_; }

  private:
    struct Slot {
        uint32_t key; // the colour's kept bits, plus one; 0 for an empty slot
        uint32_t pixels;
    };

    void add(uint32_t key, uint32_t pixels);
    void dropOneBit();
    uint32_t keyOf(const Colour& colour) const;

    std::vector<Slot> slots_; // open addressing, twice kMaxColours
    uint32_t used_ = 0;
    int droppedBits_ = 0;
};

} // namespace xwdhost

#endif // XWD_HOST_COLOUR_HISTOGRAM_H
