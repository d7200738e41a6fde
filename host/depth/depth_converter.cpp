/*
 * Picks a conversion method by the cheapest test that settles it: the two depths first, then the
 * census, which may have to read the source's rows.
 */
#include "depth/depth_converter.h"

#include "depth/depth_converters.h"

#include <stdexcept>
#include <string>

namespace xwdhost {

std::unique_ptr<DepthConverter> makeDepthConverter(RowSource& source, CensusCache& census,
                                                   int targetBits) {
    if (targetBits == 32) {
        return makeTrueColourRows(source);
    }
    if (targetBits != 1 && targetBits != 4 && targetBits != 8) {
        throw std::invalid_argument("no conversion to " + std::to_string(targetBits) +
                                    " bits per pixel");
    }
    const int sourceBits = source.format().bitsPerPixel;
    // Compares depths, not colours used: a 4-bit source going to 8 bits skips the census.
    if (isIndexed(sourceBits) && sourceBits <= targetBits) {
        return makeRepackedRows(source, targetBits);
    }
    const ColourCensus& colours = census.of(source);
    // For 4 bits the limit is 16: 16 colours keep an exact palette, 17 are quantised.
    if (!colours.manyColours && colours.colours.size() <= (size_t{1} << targetBits)) {
        return makeExactPaletteRows(source, colours.colours, targetBits);
    }
    if (targetBits == 1) {
        return makeBlackWhiteRows(source);
    }
    return makeQuantisedRows(source, targetBits);
}

} // namespace xwdhost
