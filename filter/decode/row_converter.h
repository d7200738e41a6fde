// row_converter.h: turning one stored X11 row into one host row.
//
// Stored rows are read by the X11 image format (what Xlib's XGetPixel does):
// bitmap data by bitmap_unit, byte_order and bitmap_bit_order from bit
// xoffset on, 4-bit pixels by byte_order's nibble order, 16-, 24- and 32-bit
// pixels by byte_order alone. Host rows are packed palette indexes of 1, 4
// or 8 bits, or 4-byte blue, green, red, 0 colours from the masks (through
// the colour map for DirectColor files that carry one; host_row.h says
// which rows are which).
//
// The converter is set up once per load: it checks that the pixels can be
// read from rows of bytes_per_line, chooses a method, and allocates every
// buffer it will need, so converting a row allocates nothing.
#ifndef XWD_FILTER_ROW_CONVERTER_H
#define XWD_FILTER_ROW_CONVERTER_H

#include "bitmap_order.h"
#include "colour16_vector.h"
#include "direct_colour_map.h"
#include "pixel_colours.h"
#include "pixel_shuffle.h"

#include "../format/xwd_format.h"

#include <stdint.h>

typedef enum RowMethod {
    ROW_METHOD_BITMAP,           // bitmap data, normalised in place
    ROW_METHOD_NIBBLES,          // 4-bit pixels of depths 2 to 4
    ROW_METHOD_AS_STORED,        // 8-bit pixels of depths 5 to 8; 32-bit LSBFirst standard masks
    ROW_METHOD_REPACK,           // indexes held in pixels wider than the host's
    ROW_METHOD_COLOUR_16,        // 16-bit pixels through a table of every value
    ROW_METHOD_COLOUR_16_SCALED, // 16-bit pixels of narrow channels, scaled eight at a time
    ROW_METHOD_COLOUR_BYTES,     // 24- and 32-bit pixels whose channels are whole bytes
    ROW_METHOD_COLOUR_VALUES,    // other pixels of colour, through channel tables
    ROW_METHOD_COLOUR_MAPPED     // DirectColor pixels through the file's colour map
} RowMethod;

typedef struct RowConverter {
    RowMethod method;
    uint32_t width;
    uint32_t depth;
    uint32_t bitsPerPixel;
    uint32_t hostBitsPerPixel; // 1, 4, 8 or 32
    int msbFirst;              // byte_order is MSBFirst
    uint8_t valueMask;         // kept bits of each stored byte, for NIBBLES and AS_STORED
    BitmapOrder bitmap;        // for ROW_METHOD_BITMAP
    uint32_t xoffset;          // bits of bitmap data before the first pixel
    uint64_t bitmapLength;     // bytes of a row that hold its bitmap data, for ROW_METHOD_BITMAP
    uint64_t storedLength;     // bytes_per_line
    uint64_t readLength;       // bytes read for a row: more than storedLength when its
                               // last unit reaches into the next row
    uint64_t hostLength;       // bytes of a host row, padded to 32 bits
    uint64_t hostBits;         // bits of the host row that hold pixels
    uint8_t* storedRow;        // the row as read; max(readLength, hostLength) bytes
    uint8_t* hostRow;          // hostLength bytes, for methods that convert
    uint32_t* values;          // width pixel values, for methods that need them
    uint8_t* smallValues;      // width small values, for ROW_METHOD_REPACK
    uint32_t* colourTable;     // 65536 host pixels, for ROW_METHOD_COLOUR_16
    PixelShuffle shuffle;      // for ROW_METHOD_COLOUR_BYTES
    Colour16Plan colour16;     // for ROW_METHOD_COLOUR_16_SCALED
    PixelColours colours;      // masks and scales, for depths above 8
    DirectColourMap directMap; // for ROW_METHOD_COLOUR_MAPPED, from loadDirectColourMap
} RowConverter;

// Prepares the conversion of `header`'s stored rows (an XYBitmap or ZPixmap
// file). Returns FLT_OK; FLT_ERR_FORMAT when the pixels cannot be read from
// the rows; FLT_ERR_MEMORY when a buffer cannot be had. On failure nothing
// stays allocated.
int32_t initRowConverter(RowConverter* converter, const XwdHeaderX11* header);

// The two halves of initRowConverter, for a reader that checks the file
// between them: planning checks the layout and allocates nothing.
int32_t planRowConverter(RowConverter* converter, const XwdHeaderX11* header);
int32_t allocateRowConverter(RowConverter* converter, const XwdHeaderX11* header);

// For ROW_METHOD_COLOUR_MAPPED, the colour map the pixels go through is read
// from the file into converter->directMap (loadDirectColourMap) once the
// converter is allocated; releaseRowConverter frees it.

// Converts the row in converter->storedRow (readLength bytes, which it may
// change) and returns the host row: storedRow itself or hostRow.
const uint8_t* convertRow(RowConverter* converter);

void releaseRowConverter(RowConverter* converter);

// Bytes_per_line below which a row could not hold `header`'s pixels: the
// bytes of its bitmap data or packed pixels. 0 for a layout no rule reads.
uint64_t neededStoredLength(const XwdHeaderX11* header);

#endif // XWD_FILTER_ROW_CONVERTER_H
