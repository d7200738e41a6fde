// pixel_shuffle.h: stored pixels whose channels are whole bytes, turned
// into host pixels (blue, green, red, 0) by moving bytes alone.
//
// 24- and 32-bit pixels with one byte a channel, in either byte order, need
// no arithmetic: each host byte is a fixed byte of the stored pixel. The
// plan records which, once per load; the vector loop then rearranges four
// pixels with one 16-byte shuffle.
#ifndef XWD_FILTER_PIXEL_SHUFFLE_H
#define XWD_FILTER_PIXEL_SHUFFLE_H

#include <stdint.h>

typedef struct PixelShuffle {
    uint32_t bytesPerPixel;   // 3 or 4
    uint8_t byteOfChannel[3]; // blue, green, red: the byte of a stored pixel
    uint8_t pattern[16];      // four host pixels: source byte of each, 0x80 for 0
    int vectorised;           // the 16-byte loop runs on this processor
} PixelShuffle;

// `bytesPerPixel` is 3 or 4; every byteOfChannel is below it.
void planPixelShuffle(PixelShuffle* shuffle, uint32_t bytesPerPixel,
                      const uint8_t byteOfChannel[3]);

// Writes `width` host pixels (4 * width bytes) to `host` from the
// bytesPerPixel * width bytes at `stored`; reads nothing beyond them.
void shufflePixels(const PixelShuffle* shuffle, const uint8_t* stored, uint64_t width,
                   uint8_t* host);

#endif // XWD_FILTER_PIXEL_SHUFFLE_H
