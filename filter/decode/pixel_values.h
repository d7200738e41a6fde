// pixel_values.h: reading pixel values out of stored ZPixmap rows and
// packing small values into host rows.
#ifndef XWD_FILTER_PIXEL_VALUES_H
#define XWD_FILTER_PIXEL_VALUES_H

#include <stdint.h>

// Pixels of 16, 24 or 32 bits, most significant byte first when
// `msbFirst`, least significant first otherwise.
void readValues16(const uint8_t* row, uint64_t width, int msbFirst, uint32_t* values);
void readValues24(const uint8_t* row, uint64_t width, int msbFirst, uint32_t* values);
void readValues32(const uint8_t* row, uint64_t width, int msbFirst, uint32_t* values);

// Pixels of 4, 8, 16, 24 or 32 bits as 32-bit values, by the rules above
// and below.
void readPixelValues(const uint8_t* row, uint64_t width, uint32_t bitsPerPixel, int msbFirst,
                     uint32_t* values);

// Pixels of 1, 4, 8, 16, 24 or 32 bits (`scratch`: room for `width` values
// of 4 bits and more), each kept to the bits of
// `valueMask` (at most 8 bits), one byte per pixel. 1-bit rows must already
// be in host bit order; a 4-bit byte holds its first pixel in the high
// nibble when `msbFirst`, in the low nibble otherwise.
void readSmallValues(const uint8_t* row, uint64_t width, uint32_t bitsPerPixel, int msbFirst,
                     uint32_t valueMask, uint32_t* scratch, uint8_t* values);

// Packs `width` values of `depth` bits (1 to 8) into `out`, leftmost pixel
// in the most significant bits; a last partial byte is padded with zeros.
void packValues(const uint8_t* values, uint64_t width, uint32_t depth, uint8_t* out);

#endif // XWD_FILTER_PIXEL_VALUES_H
