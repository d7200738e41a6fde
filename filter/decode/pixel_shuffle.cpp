/*
 * Turns stored pixels into host pixels by copying bytes to new places. planPixelShuffle must run
 * first: it records the byte positions both as single offsets and as a 16-byte pattern.
 * shufflePixels lets the vector loop do as many pixels as it can, and the scalar loop continues
 * from the count it returns.
 */
#include "pixel_shuffle.h"

#include "vector_support.h"

#if XWD_HAVE_SSSE3_LOOPS
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t kZeroByte = 0x80; // a shuffle source that yields 0

// One pixel at a time: the fallback, and the last pixels of a row.
void shuffleEach(const PixelShuffle* shuffle, const uint8_t* stored, uint64_t width,
                 uint8_t* host) {
    const uint32_t stride = shuffle->bytesPerPixel;
    const uint8_t blue = shuffle->byteOfChannel[0];
    const uint8_t green = shuffle->byteOfChannel[1];
    const uint8_t red = shuffle->byteOfChannel[2];
    for (uint64_t x = 0; x < width; ++x, stored += stride, host += 4) {
        host[0] = stored[blue];
        host[1] = stored[green];
        host[2] = stored[red];
        host[3] = 0;
    }
}

#if XWD_HAVE_SSSE3_LOOPS
// Four pixels per step. Each step loads 16 bytes, so with 3-byte pixels
// it stops while a whole load still lies inside the row; returns the
// pixels done.
XWD_SSSE3_FUNCTION uint64_t shuffleVector(const PixelShuffle* shuffle, const uint8_t* stored,
                                          uint64_t width, uint8_t* host) {
    const __m128i pattern = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle->pattern));
    const uint64_t stride = shuffle->bytesPerPixel;
    const uint64_t storedBytes = width * stride;
    uint64_t x = 0;
    // Six 3-byte pixels fill 18 bytes, so one step does four and two are left over; five fill only
    // 15, so no step runs. With 4-byte pixels four are exactly 16 bytes and the second test adds
    // nothing.
    for (; x + 4 <= width && x * stride + 16 <= storedBytes; x += 4) {
        const __m128i pixels =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + x * stride));
        // The shuffle writes 0 wherever a pattern byte has its top bit set, which yields each
        // pixel's fourth byte.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(host + x * 4),
                         _mm_shuffle_epi8(pixels, pattern));
    }
    return x;
}
#endif

} // namespace

void planPixelShuffle(PixelShuffle* shuffle, uint32_t bytesPerPixel,
                      const uint8_t byteOfChannel[3]) {
    shuffle->bytesPerPixel = bytesPerPixel;
    for (int channel = 0; channel < 3; ++channel) {
        shuffle->byteOfChannel[channel] = byteOfChannel[channel];
    }
    for (uint32_t pixel = 0; pixel < 4; ++pixel) {
        for (uint32_t channel = 0; channel < 3; ++channel) {
            // For 3-byte pixels with blue in byte 0, pixel 2 takes its blue from byte 6. The
            // largest index is 3 * 4 + 3 = 15, inside the 16 bytes loaded and clear of the 0x80
            // marker.
            shuffle->pattern[4 * pixel + channel] =
                static_cast<uint8_t>(pixel * bytesPerPixel + byteOfChannel[channel]);
        }
        shuffle->pattern[4 * pixel + 3] = kZeroByte;
    }
    shuffle->vectorised = vectorLoopsAvailable();
}

void shufflePixels(const PixelShuffle* shuffle, const uint8_t* stored, uint64_t width,
                   uint8_t* host) {
    uint64_t done = 0;
#if XWD_HAVE_SSSE3_LOOPS
    if (shuffle->vectorised != 0) {
        done = shuffleVector(shuffle, stored, width, host);
    }
#endif
    // If the vector loop did not run, done is 0 and this converts the whole row.
    shuffleEach(shuffle, stored + done * shuffle->bytesPerPixel, width - done, host + done * 4);
}
