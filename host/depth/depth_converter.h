// depth_converter.h: a host bitmap brought to the depth a file asks for.
//
// The filter's save path asks for rows of 1, 4, 8 or 32 bits a pixel and
// writes them as they come; any bitmap of 1, 4, 8, 16, 24 or 32 bits can be
// asked for any of those. A converter pulls rows from its source one at a
// time and keeps only what the method needs: one row for repacking, exact
// palettes and true colour, two rows of error for black and white, and
// for quantisation a few rows of a large image or the whole of a small one.
#ifndef XWD_HOST_DEPTH_CONVERTER_H
#define XWD_HOST_DEPTH_CONVERTER_H

#include "depth/colour_census.h"
#include "image/image.h"

#include <memory>

namespace xwdhost {

class DepthConverter {
  public:
    virtual ~DepthConverter() = default;
    // The colours of the converted indices; empty for 32 bits.
    const Palette& palette() const { return palette_; }
    // Writes the next row at the target depth; `row` holds paddedRowBytes.
    virtual void convertNextRow(uint8_t* row) = 0;
    // Goes back to the first row.
    virtual void restart() = 0;

  protected:
    Palette palette_;
};

// How a source is turned into rows of `targetBits` (1, 4, 8 or 32): the
// indices as they are when they fit, an exact palette when the colours fit,
// error diffusion to black and white for 1 bit, quantisation otherwise.
std::unique_ptr<DepthConverter> makeDepthConverter(RowSource& source, CensusCache& census,
                                                   int targetBits);

} // namespace xwdhost

#endif // XWD_HOST_DEPTH_CONVERTER_H
