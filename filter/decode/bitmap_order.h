// bitmap_order.h: bringing X11 bitmap data into host order.
//
// Bitmap data (XYBitmap rows, 1-bit ZPixmap rows and every XYPixmap plane
// row) is stored in units of bitmap_unit bits. As the X11 image format
// defines it, the bytes of a unit are swapped where byte_order differs from
// bitmap_bit_order, and the bits of each byte are reversed where
// bitmap_bit_order is LSBFirst; afterwards the bytes are in pixel order with
// the leftmost pixel in the most significant bit, as the host wants.
#ifndef XWD_FILTER_BITMAP_ORDER_H
#define XWD_FILTER_BITMAP_ORDER_H

#include "../format/xwd_format.h"

#include <stdint.h>

typedef struct BitmapOrder {
    uint32_t unitBytes;   // bytes of a unit to reverse: 0 (none), 2 or 4
    uint32_t reverseBits; // 1 when every byte's bits are to be reversed
} BitmapOrder;

BitmapOrder bitmapOrderX11(const XwdHeaderX11* header);

// Whether bitmap data in `header`'s order can be read: units are swapped
// only where byte_order and bitmap_bit_order differ, and then the unit must
// be 8, 16 or 32 bits. (Where they agree, the unit changes nothing.)
bool bitmapOrderUsableX11(const XwdHeaderX11* header);

// How the bitmap rows of an X11 file are read: each row (or plane row) of
// bytes_per_line bytes holds its pixels from bit xoffset on, in units of
// the file's order.
typedef struct BitmapRows {
    BitmapOrder order;
    uint32_t xoffset;
    uint64_t orderedLength; // bytes from a row's start that hold its pixels, whole units
    uint64_t readLength;    // bytes read for a row: more than bytes_per_line when its
                            // last unit reaches into the next row
} BitmapRows;

// Plans the reading of `header`'s bitmap rows of `width` pixels. FLT_OK, or
// FLT_ERR_FORMAT for units that cannot be read (bitmapOrderUsableX11),
// rows too short for their pixels, or pixels that begin past their row's
// end. (A row's last unit may begin inside the row and end in the next one,
// where the pad is narrower than the unit.)
int32_t planBitmapRowsX11(const XwdHeaderX11* header, uint32_t width, BitmapRows* rows);

// Bytes from the start of a row that hold its first `bits` bits of bitmap
// data (xoffset + width): whole units when units are swapped, whole bytes
// otherwise. The last unit may reach past bytes_per_line into the next
// row, as the units of the X11 image format are counted from each row's
// start.
uint64_t bitmapDataLength(const BitmapOrder* order, uint64_t bits);

// Moves every bit of the `length` bytes of `row` `shift` places towards
// the start (bit i + shift becomes bit i, counted from the most significant
// bit of byte 0), filling with zeros: the rows of an image with an xoffset.
void shiftBitsToStart(uint8_t* row, uint64_t length, uint64_t shift);

// Brings the first `length` bytes of `row` into host order in place;
// `length` is a multiple of the unit when units are swapped.
void normalizeBitmapRow(const BitmapOrder* order, uint8_t* row, uint64_t length);

// Clears every bit of `row` from bit `usedBits` (counted from the most
// significant bit of byte 0) up to the end of its `length` bytes.
void clearBitsFrom(uint8_t* row, uint64_t usedBits, uint64_t length);

#endif // XWD_FILTER_BITMAP_ORDER_H
