#include "depth/colour_census.h"

#include "image/pixels.h"

#include <unordered_set>

namespace xwdhost {

namespace {

// Adds the row's new colours; false once there are too many.
bool countRow(const std::vector<Colour>& row, std::unordered_set<uint32_t>& seen,
              Palette& colours) {
    const Colour* last = nullptr;
    for (const Colour& colour : row) {
        // A run of one colour asks the set only once.
        if (last != nullptr && colour == *last) {
            continue;
        }
        last = &colour;
        if (seen.insert(colourKey(colour)).second) {
            if (colours.size() == kCensusLimit) {
                return false;
            }
            colours.push_back(colour);
        }
    }
    return true;
}

} // namespace

ColourCensus takeCensus(RowSource& source) {
    const ImageFormat& format = source.format();
    std::vector<uint8_t> row(paddedRowBytes(format.width, format.bitsPerPixel));
    std::vector<Colour> colours(format.width);
    std::unordered_set<uint32_t> seen;
    ColourCensus census;
    source.restart();
    for (uint32_t y = 0; y < format.height && !census.manyColours; ++y) {
        source.readRow(row.data());
        decodeColours(row.data(), format, colours.data());
        census.manyColours = !countRow(colours, seen, census.colours);
    }
    source.restart();
    if (census.manyColours) {
        census.colours.clear();
    }
    return census;
}

const ColourCensus& CensusCache::of(RowSource& source) {
    if (!census_) {
        census_ = takeCensus(source);
    }
    return *census_;
}

} // namespace xwdhost
