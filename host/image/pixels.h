// pixels.h: reading and writing the pixels of one host row.
#ifndef XWD_HOST_PIXELS_H
#define XWD_HOST_PIXELS_H

#include "image/image.h"

#include <cstdint>

namespace xwdhost {

// The palette index of pixel `x` in a packed row of `bits` bits a pixel.
uint8_t packedValue(const uint8_t* row, uint32_t x, int bits);

// The depth a bitmap of `bits` bits a pixel is saved from: indexed depths
// other than 1, 4 and 8 are widened to 8 bits, the depths the filter's save
// takes; the others stay.
int savedBitsPerPixel(int bits);

// Row `row` of `width` pixels of `fromBits` bits, at savedBitsPerPixel:
// copied when it is already, widened to one index a byte otherwise.
void widenToSavedDepth(const uint8_t* row, uint32_t width, int fromBits, uint8_t* out);

// Writes `count` values of `bits` bits each, most significant first, and
// clears the rest of the last byte.
void packValues(const uint8_t* values, uint32_t count, int bits, uint8_t* row);

// The colours of the `format.width` pixels of `row`.
void decodeColours(const uint8_t* row, const ImageFormat& format, Colour* colours);

// Three bytes of each of `width` pixels, `step` (3 or 4) bytes apart, to
// `out` in the other order (blue, green, red to red, green, blue, or back),
// three bytes a pixel. Four bytes are read and written at a time; the last
// pixel goes alone, so nothing is touched past either row.
void swapRedAndBlue(const uint8_t* in, size_t step, uint32_t width, uint8_t* out);

// The `format.width` pixels of `row` as red, green, blue bytes: what PNG
// and PPM store. True-colour rows go byte to byte, without colours in
// between.
void rowToRgb(const uint8_t* row, const ImageFormat& format, uint8_t* rgb);

// Writes `count` colours as blue, green, red, 0: the 32-bit host row.
void encodeTrueColour(const Colour* colours, uint32_t count, uint8_t* row);

// The palette a host uses for indexed rows that come without one: a grey
// ramp over every value of `bits` bits.
Palette greyRamp(int bits);

// A colour as one number, for sets and maps of colours.
inline uint32_t colourKey(const Colour& colour) {
    return (static_cast<uint32_t>(colour.red) << 16) | (static_cast<uint32_t>(colour.green) << 8) |
           colour.blue;
}

// Luminance in 0..255, with the weights of broadcast television.
uint8_t luminance(const Colour& colour);

} // namespace xwdhost

#endif // XWD_HOST_PIXELS_H
