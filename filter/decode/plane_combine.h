// plane_combine.h: interleaving bit planes into packed pixel values.
//
// Planes are combined 128 pixels at a time by bit-matrix transposes where
// the processor has the vector loops (plane_transpose.h), and otherwise,
// and for the last pixels, eight at a time: a table spreads the eight bits
// of a plane byte into eight byte lanes of a 64-bit word, one shift and OR
// per plane builds eight pixel values at once.
#ifndef XWD_FILTER_PLANE_COMBINE_H
#define XWD_FILTER_PLANE_COMBINE_H

#include <stdint.h>

// planeRows[k] holds `planeRowLength` bytes of plane k, which supplies bit k
// of each pixel value (planeRows[0] is the least significant). Fills the
// `packedLength` bytes of `packed` with values of planeCount bits (taken as
// an 8-bit count), most significant bit first, stopping when the packed row
// is full or the plane rows are used up; the rest of `packed` is 0.
// Returns FLT_OK, or FLT_ERR_ARGUMENT when `packed` or `planeRows` is NULL.
int32_t combinePlanes(uint32_t planeCount, uint8_t* packed, uint64_t packedLength,
                      const uint8_t* const* planeRows, uint64_t planeRowLength);

// The same for plane rows whose first pixel is bit 0 of each byte when
// `lsbFirst` (X11 planes of LSBFirst bit order, read as stored), bit 7
// otherwise.
int32_t combinePlanesInBitOrder(uint32_t planeCount, uint8_t* packed, uint64_t packedLength,
                                const uint8_t* const* planeRows, uint64_t planeRowLength,
                                int lsbFirst);

// The same for 9 to 32 planes, giving one 32-bit value for each of `width`
// pixels; each plane row holds at least (width + 7) / 8 bytes.
void combinePlanesToValues(uint32_t planeCount, const uint8_t* const* planeRows, uint64_t width,
                           int lsbFirst, uint32_t* values);

#endif // XWD_FILTER_PLANE_COMBINE_H
