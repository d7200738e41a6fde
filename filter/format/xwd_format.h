// xwd_format.h: the on-disk records of both XWD generations, in host order,
// and the converters between file order (big-endian) and host order.
//
// A file is: fixed header; for X11 the rest of the header area up to
// header_size (the window name); the colour map; the pixel data.
#ifndef XWD_FILTER_XWD_FORMAT_H
#define XWD_FILTER_XWD_FORMAT_H

#include <stdint.h>

#define XWD_X11_VERSION 7u
#define XWD_X10_VERSION 6u
#define XWD_X11_HEADER_SIZE 100u
#define XWD_X10_HEADER_SIZE 40u
#define XWD_X11_COLOUR_SIZE 12u
#define XWD_X10_COLOUR_SIZE 8u
#define XWD_MAX_COLOURS 256u

// X11 pixmap formats.
#define XWD_XY_BITMAP 0u
#define XWD_XY_PIXMAP 1u
#define XWD_Z_PIXMAP 2u

// X10 pixmap formats.
#define XWD_X10_XY 0u
#define XWD_X10_Z 1u

// Byte and bit orders.
#define XWD_LSB_FIRST 0u
#define XWD_MSB_FIRST 1u

// Visual classes (X10 display types use the same numbers).
#define XWD_STATIC_GRAY 0u
#define XWD_GRAY_SCALE 1u
#define XWD_STATIC_COLOR 2u
#define XWD_PSEUDO_COLOR 3u
#define XWD_TRUE_COLOR 4u
#define XWD_DIRECT_COLOR 5u

// The fixed X11 header: 25 unsigned 32-bit words.
typedef struct XwdHeaderX11 {
    uint32_t header_size;
    uint32_t file_version;
    uint32_t pixmap_format;
    uint32_t pixmap_depth;
    uint32_t pixmap_width;
    uint32_t pixmap_height;
    uint32_t xoffset;
    uint32_t byte_order;
    uint32_t bitmap_unit;
    uint32_t bitmap_bit_order;
    uint32_t bitmap_pad;
    uint32_t bits_per_pixel;
    uint32_t bytes_per_line;
    uint32_t visual_class;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
    uint32_t bits_per_rgb;
    uint32_t colormap_entries;
    uint32_t ncolors;
    uint32_t window_width;
    uint32_t window_height;
    uint32_t window_x;
    uint32_t window_y;
    uint32_t window_bdrwidth;
} XwdHeaderX11;

// The fixed X10 header: seven 32-bit words, then six 16-bit words.
typedef struct XwdHeaderX10 {
    uint32_t header_size;
    uint32_t file_version;
    uint32_t display_type;
    int32_t display_planes;
    uint32_t pixmap_format;
    int32_t pixmap_width;
    int32_t pixmap_height;
    uint16_t window_width;
    uint16_t window_height;
    uint16_t window_x;
    uint16_t window_y;
    uint16_t window_bdrwidth;
    int16_t window_ncolors;
} XwdHeaderX10;

typedef struct XwdColourX11 {
    uint32_t pixel;
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint8_t flags; // DoRed | DoGreen | DoBlue = 7 when written
    uint8_t pad;
} XwdColourX11;

typedef struct XwdColourX10 {
    uint16_t pixel;
    uint16_t red;
    uint16_t green;
    uint16_t blue;
} XwdColourX10;

static_assert(sizeof(XwdHeaderX11) == XWD_X11_HEADER_SIZE, "X11 header is 100 bytes");
static_assert(sizeof(XwdHeaderX10) == XWD_X10_HEADER_SIZE, "X10 header is 40 bytes");
static_assert(sizeof(XwdColourX11) == XWD_X11_COLOUR_SIZE, "X11 colour entry is 12 bytes");
static_assert(sizeof(XwdColourX10) == XWD_X10_COLOUR_SIZE, "X10 colour entry is 8 bytes");

// Each converter turns one record between file and host order in place; each
// is its own inverse. They return FLT_OK, or FLT_ERR_MEMORY with the record
// unchanged when the scratch copy cannot be allocated.
int32_t swapHeaderX11(void* header);
int32_t swapHeaderX10(void* header);
int32_t swapColourX11(void* entry);
int32_t swapColourX10(void* entry);

// Big-endian 32-bit number at p, for the probe.
uint32_t readBigEndian32(const uint8_t* p);

#endif // XWD_FILTER_XWD_FORMAT_H
