/*
 * Converts 16-bit pixels to host pixels, replacing each channel's division by its top with a
 * multiplication and shifts. planColour16 finds the numbers for each channel and tries them on
 * every channel value; only a plan for which it returned 1 may go to convertColour16Vector. That
 * converts eight pixels at a time and leaves the rest of the row to convertEach. Both do the same
 * arithmetic, so a pixel's colour does not depend on its place in the row.
 */
#include "colour16_vector.h"

#include "vector_support.h"

#if XWD_HAVE_SSSE3_LOOPS
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kLargestVectorTop = 255; // c * 255 + half stays within 16 bits

uint32_t lowestSetBit(uint32_t mask) {
    uint32_t shift = 0;
    while (shift < 31 && ((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    return shift;
}

// The rounded 8-bit level of channel value c, as the pixel colour tables
// define it.
uint32_t exactLevel(uint32_t c, uint32_t top) {
    return (c * 510 + top) / (2 * top);
}

uint32_t dividedLevel(uint32_t c, const ChannelDivision* division) {
    const uint32_t scaled = c * 255 + division->half;
    // The product fits in 32 bits, as scaled is at most 65152 and the multiplier at most 65535.
    return ((scaled * division->multiplier) >> 16) >> division->postShift;
}

bool provenForEveryValue(const ChannelDivision* division) {
    for (uint32_t c = 0; c <= division->top; ++c) {
        if (dividedLevel(c, division) != exactLevel(c, division->top)) {
            return false;
        }
    }
    return true;
}

// Finds a multiplier and shift for the channel in `mask`; false when the
// channel is too wide or no pair gives every level exactly.
bool planChannel(ChannelDivision* division, uint32_t mask) {
    if (mask == 0) {
        *division = ChannelDivision{0, 0, 0, 0, 0}; // every level 0
        return true;
    }
    if (mask > 0xFFFFu) {
        return false;
    }
    const uint32_t shift = lowestSetBit(mask);
    const uint32_t top = mask >> shift;
    if (top > kLargestVectorTop) {
        return false;
    }
    division->shift = static_cast<uint16_t>(shift);
    division->top = static_cast<uint16_t>(top);
    // top is odd after the shift, so no quotient lies halfway between two levels, and adding (top
    // - 1) / 2 before a truncating division rounds to nearest.
    division->half = static_cast<uint16_t>((top - 1) / 2);
    // Tries the smallest shift first. For mask 0xF800 top is 31: postShift 0 gives multiplier
    // 2115, which turns c = 11 into 91 instead of 90; postShift 1 gives 4229, which is right for
    // all 32 values.
    for (uint32_t postShift = 0; postShift < 16; ++postShift) {
        const uint32_t multiplier = ((1u << (16 + postShift)) + top - 1) / top;
        // Multipliers only grow with postShift, so no later one would fit a 16-bit lane either. A
        // one-bit channel ends here at once, as its first multiplier is 65536.
        if (multiplier > 0xFFFFu) {
            return false;
        }
        division->multiplier = static_cast<uint16_t>(multiplier);
        division->postShift = static_cast<uint16_t>(postShift);
        if (provenForEveryValue(division)) {
            return true;
        }
    }
    return false;
}

uint32_t levelOf(uint32_t value, const ChannelDivision* division) {
    return dividedLevel((value >> division->shift) & division->top, division);
}

void convertEach(const Colour16Plan* plan, const uint8_t* stored, uint64_t width, uint8_t* host) {
    const unsigned high = plan->msbFirst != 0 ? 0 : 1;
    for (uint64_t x = 0; x < width; ++x, stored += 2, host += 4) {
        const uint32_t value = (uint32_t{stored[high]} << 8) | stored[1 - high];
        host[0] = static_cast<uint8_t>(levelOf(value, &plan->blue));
        host[1] = static_cast<uint8_t>(levelOf(value, &plan->green));
        host[2] = static_cast<uint8_t>(levelOf(value, &plan->red));
        host[3] = 0;
    }
}

#if XWD_HAVE_SSSE3_LOOPS
struct ChannelVectors {
    __m128i shift;
    __m128i top;
    __m128i half;
    __m128i multiplier;
    __m128i postShift;
};

XWD_SSSE3_FUNCTION ChannelVectors channelVectors(const ChannelDivision* division) {
    ChannelVectors vectors;
    // The shift instructions take one count for all lanes from the low 64 bits of the register, so
    // the two shifts are not repeated per lane as the other fields are.
    vectors.shift = _mm_cvtsi32_si128(division->shift);
    vectors.top = _mm_set1_epi16(static_cast<short>(division->top));
    vectors.half = _mm_set1_epi16(static_cast<short>(division->half));
    vectors.multiplier = _mm_set1_epi16(static_cast<short>(division->multiplier));
    vectors.postShift = _mm_cvtsi32_si128(division->postShift);
    return vectors;
}

// Eight 8-bit levels, one in the low byte of each 16-bit lane.
XWD_SSSE3_FUNCTION inline __m128i levels(__m128i values, const ChannelVectors& channel) {
    const __m128i c = _mm_and_si128(_mm_srl_epi16(values, channel.shift), channel.top);
    // c * 255 + half stays below 65536, so the saturating add is the plain sum.
    const __m128i scaled = _mm_adds_epu16(_mm_mullo_epi16(c, _mm_set1_epi16(255)), channel.half);
    // The high half of the product is the >> 16 of dividedLevel, so what provenForEveryValue
    // showed holds here too.
    return _mm_srl_epi16(_mm_mulhi_epu16(scaled, channel.multiplier), channel.postShift);
}

// Eight pixels per step; returns the pixels done.
XWD_SSSE3_FUNCTION uint64_t convertVector(const Colour16Plan* plan, const uint8_t* stored,
                                          uint64_t width, uint8_t* host) {
    const ChannelVectors blue = channelVectors(&plan->blue);
    const ChannelVectors green = channelVectors(&plan->green);
    const ChannelVectors red = channelVectors(&plan->red);
    const __m128i swapBytes = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const bool msbFirst = plan->msbFirst != 0;
    uint64_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 2 * x));
        if (msbFirst) {
            // x86 loads 16-bit lanes as little-endian, so big-endian pixels need their bytes
            // exchanged.
            values = _mm_shuffle_epi8(values, swapBytes);
        }
        // Blue in the low byte and green in the high byte of a lane, interleaved with lanes of red
        // and 0, give the bytes blue, green, red, 0 in memory.
        const __m128i blueGreen =
            _mm_or_si128(levels(values, blue), _mm_slli_epi16(levels(values, green), 8));
        const __m128i redZero = levels(values, red);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(host + 4 * x),
                         _mm_unpacklo_epi16(blueGreen, redZero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(host + 4 * x + 16),
                         _mm_unpackhi_epi16(blueGreen, redZero));
    }
    return x;
}
#endif

} // namespace

int planColour16(Colour16Plan* plan, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                 int msbFirst) {
    plan->msbFirst = msbFirst;
    if (vectorLoopsAvailable() == 0) {
        return 0;
    }
    // The first refused channel ends the planning and leaves the plan partly filled.
    const bool planned = planChannel(&plan->red, redMask) && planChannel(&plan->green, greenMask) &&
                         planChannel(&plan->blue, blueMask);
    return planned ? 1 : 0;
}

void convertColour16Vector(const Colour16Plan* plan, const uint8_t* stored, uint64_t width,
                           uint8_t* host) {
    uint64_t done = 0;
#if XWD_HAVE_SSSE3_LOOPS
    done = convertVector(plan, stored, width, host);
#endif
    // At most seven pixels are left after the vector loop; where it is not compiled in, done is 0
    // and the whole row is converted here.
    convertEach(plan, stored + 2 * done, width - done, host + 4 * done);
}
