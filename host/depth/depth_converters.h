// depth_converters.h: the conversion methods that makeDepthConverter
// chooses between, one file each.
#ifndef XWD_HOST_DEPTH_CONVERTERS_H
#define XWD_HOST_DEPTH_CONVERTERS_H

#include "depth/depth_converter.h"

namespace xwdhost {

// Indices of an indexed source no deeper than the target, repacked.
std::unique_ptr<DepthConverter> makeRepackedRows(RowSource& source, int targetBits);
// Every pixel as blue, green, red, 0.
std::unique_ptr<DepthConverter> makeTrueColourRows(RowSource& source);
// `colours` (all the source uses, at most 2^targetBits) as the palette.
std::unique_ptr<DepthConverter> makeExactPaletteRows(RowSource& source, const Palette& colours,
                                                     int targetBits);
// Black and white by error diffusion of the luminance.
std::unique_ptr<DepthConverter> makeBlackWhiteRows(RowSource& source);
// A palette of 2^targetBits colours chosen by libimagequant, dithered:
// streamed for a large image, held for a small one.
std::unique_ptr<DepthConverter> makeQuantisedRows(RowSource& source, int targetBits);
// The same with the image held, whatever its size.
std::unique_ptr<DepthConverter> makeHeldQuantisedRows(RowSource& source, int targetBits);

} // namespace xwdhost

#endif // XWD_HOST_DEPTH_CONVERTERS_H
