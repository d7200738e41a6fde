// plane_transpose.h: bit planes into pixel values, 128 pixels per step.
//
// Sixteen bytes of each of eight plane rows hold 128 pixels. Unpacking
// bytes, then pairs, then quads gathers the eight planes' bytes of one
// byte column into one 64-bit lane: an 8 x 8 bit matrix, plane by pixel.
// Three masked exchanges transpose it into pixel by plane, which is the
// eight pixels' values, one byte each. The loops need SSSE3; where it is
// missing they do nothing and the caller's plain loop does every column.
#ifndef XWD_FILTER_PLANE_TRANSPOSE_H
#define XWD_FILTER_PLANE_TRANSPOSE_H

#include <stdint.h>

// planeRows[k] supplies bit k of each value; planes from `planeCount` to 7
// count as 0. Bit 7 of a plane byte is its first pixel, or bit 0 when
// `lsbFirst`. Both read `columns` bytes of each plane row at most and
// return the byte columns done, a multiple of 16.

// 1 to 8 planes: eight value bytes per byte column, into `values`.
uint64_t planesToValueBytes(const uint8_t* const* planeRows, uint32_t planeCount, uint64_t columns,
                            int lsbFirst, uint8_t* values);

// 9 to 32 planes: eight 32-bit values per byte column, into `values`.
uint64_t planesToValueWords(const uint8_t* const* planeRows, uint32_t planeCount, uint64_t columns,
                            int lsbFirst, uint32_t* values);

#endif // XWD_FILTER_PLANE_TRANSPOSE_H
