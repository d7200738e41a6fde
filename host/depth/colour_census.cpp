#include "depth/colour_census.h"

#include "image/pixels.h"

#include <array>
#include <unordered_set>

namespace xwdhost {

namespace {

// Adds a colour the first time it is seen; false once there are too many.
bool countColour(const Colour& colour, std::unordered_set<uint32_t>& seen, Palette& colours) {
    if (seen.insert(colourKey(colour)).second) {
        if (colours.size() == kCensusLimit) {
            return false;
        }
        colours.push_back(colour);
    }
    return true;
}

// Indexed rows: a value seen before has had its colour counted, so only
// values new to the image are looked up (in order, as the colours would
// have been).
bool countIndexedRow(const uint8_t* row, const ImageFormat& format,
                     std::array<bool, 256>& seenValues, std::unordered_set<uint32_t>& seen,
                     Palette& colours) {
    for (uint32_t x = 0; x < format.width; ++x) {
        const uint8_t value =
            format.bitsPerPixel == 8 ? row[x] : packedValue(row, x, format.bitsPerPixel);
        if (seenValues[value]) {
            continue;
        }
        seenValues[value] = true;
        const Colour colour = value < format.palette.size() ? format.palette[value] : Colour{};
        if (!countColour(colour, seen, colours)) {
            return false;
        }
    }
    return true;
}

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
        if (!countColour(colour, seen, colours)) {
            return false;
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
    std::array<bool, 256> seenValues{};
    ColourCensus census;
    source.restart();
    for (uint32_t y = 0; y < format.height && !census.manyColours; ++y) {
        source.readRow(row.data());
        if (isIndexed(format.bitsPerPixel)) {
            census.manyColours =
                !countIndexedRow(row.data(), format, seenValues, seen, census.colours);
            continue;
        }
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
