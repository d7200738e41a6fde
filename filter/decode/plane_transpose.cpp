#include "plane_transpose.h"

#include "vector_support.h"

#if XWD_HAVE_SSSE3_LOOPS
#include <immintrin.h>
#endif

namespace {

#if XWD_HAVE_SSSE3_LOOPS
constexpr uint64_t kBlockColumns = 16;

XWD_SSSE3_FUNCTION inline __m128i loadPlane(const uint8_t* const* planeRows, uint32_t plane,
                                            uint32_t planeCount, uint64_t column) {
    if (plane >= planeCount) {
        return _mm_setzero_si128();
    }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(planeRows[plane] + column));
}

// Exchanges the bits of `x` selected by `mask` with those `shift` places up.
XWD_SSSE3_FUNCTION inline __m128i exchange(__m128i x, int shift, uint64_t mask) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srl_epi64(x, count)),
                                    _mm_set1_epi64x(static_cast<long long>(mask)));
    return _mm_xor_si128(_mm_xor_si128(x, t), _mm_sll_epi64(t, count));
}

// Bit c of byte r becomes bit r of byte c, in each 64-bit lane.
XWD_SSSE3_FUNCTION inline __m128i transposeLanes(__m128i x) {
    x = exchange(x, 7, 0x00AA00AA00AA00AAull);
    x = exchange(x, 14, 0x0000CCCC0000CCCCull);
    return exchange(x, 28, 0x00000000F0F0F0F0ull);
}

// The values of planes low .. low + 7 for the 128 pixels of byte columns
// column .. column + 15: out[i] holds pixels 16 i .. 16 i + 15.
XWD_SSSE3_FUNCTION void transposeBlock(const uint8_t* const* planeRows, uint32_t low,
                                       uint32_t planeCount, uint64_t column, int lsbFirst,
                                       __m128i out[8]) {
    __m128i p[8];
    for (uint32_t k = 0; k < 8; ++k) {
        p[k] = loadPlane(planeRows, low + k, planeCount, column);
    }
    // Planes 2k and 2k + 1 side by side, columns 0-7 then 8-15.
    const __m128i a[8] = {
        _mm_unpacklo_epi8(p[0], p[1]), _mm_unpackhi_epi8(p[0], p[1]), _mm_unpacklo_epi8(p[2], p[3]),
        _mm_unpackhi_epi8(p[2], p[3]), _mm_unpacklo_epi8(p[4], p[5]), _mm_unpackhi_epi8(p[4], p[5]),
        _mm_unpacklo_epi8(p[6], p[7]), _mm_unpackhi_epi8(p[6], p[7]),
    };
    // Planes 0-3 and 4-7 of four columns each.
    const __m128i b[8] = {
        _mm_unpacklo_epi16(a[0], a[2]), _mm_unpackhi_epi16(a[0], a[2]),
        _mm_unpacklo_epi16(a[1], a[3]), _mm_unpackhi_epi16(a[1], a[3]),
        _mm_unpacklo_epi16(a[4], a[6]), _mm_unpackhi_epi16(a[4], a[6]),
        _mm_unpacklo_epi16(a[5], a[7]), _mm_unpackhi_epi16(a[5], a[7]),
    };
    // All eight planes of one column in each 64-bit lane, two columns each.
    const __m128i c[8] = {
        _mm_unpacklo_epi32(b[0], b[4]), _mm_unpackhi_epi32(b[0], b[4]),
        _mm_unpacklo_epi32(b[1], b[5]), _mm_unpackhi_epi32(b[1], b[5]),
        _mm_unpacklo_epi32(b[2], b[6]), _mm_unpackhi_epi32(b[2], b[6]),
        _mm_unpacklo_epi32(b[3], b[7]), _mm_unpackhi_epi32(b[3], b[7]),
    };
    // After the transpose byte i of a lane is the pixel of bit i; with the
    // first pixel in bit 7 the lane's bytes are then in reverse order.
    const __m128i reverseLanes =
        _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    for (int i = 0; i < 8; ++i) {
        const __m128i values = transposeLanes(c[i]);
        out[i] = lsbFirst != 0 ? values : _mm_shuffle_epi8(values, reverseLanes);
    }
}

XWD_SSSE3_FUNCTION uint64_t valueBytesVector(const uint8_t* const* planeRows, uint32_t planeCount,
                                             uint64_t columns, int lsbFirst, uint8_t* values) {
    uint64_t column = 0;
    for (; column + kBlockColumns <= columns; column += kBlockColumns) {
        __m128i out[8];
        transposeBlock(planeRows, 0, planeCount, column, lsbFirst, out);
        for (uint64_t i = 0; i < 8; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 8 * column + 16 * i), out[i]);
        }
    }
    return column;
}

// Four value bytes of sixteen pixels into sixteen 32-bit values.
XWD_SSSE3_FUNCTION inline void storeWords(__m128i byte0, __m128i byte1, __m128i byte2,
                                          __m128i byte3, uint32_t* values) {
    const __m128i low01 = _mm_unpacklo_epi8(byte0, byte1);
    const __m128i high01 = _mm_unpackhi_epi8(byte0, byte1);
    const __m128i low23 = _mm_unpacklo_epi8(byte2, byte3);
    const __m128i high23 = _mm_unpackhi_epi8(byte2, byte3);
    __m128i* out = reinterpret_cast<__m128i*>(values);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low01, low23));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
}

XWD_SSSE3_FUNCTION uint64_t valueWordsVector(const uint8_t* const* planeRows, uint32_t planeCount,
                                             uint64_t columns, int lsbFirst, uint32_t* values) {
    uint64_t column = 0;
    for (; column + kBlockColumns <= columns; column += kBlockColumns) {
        __m128i bytes[4][8];
        for (uint32_t group = 0; group < 4; ++group) {
            if (group * 8 < planeCount) {
                transposeBlock(planeRows, group * 8, planeCount, column, lsbFirst, bytes[group]);
            } else {
                for (int i = 0; i < 8; ++i) {
                    bytes[group][i] = _mm_setzero_si128();
                }
            }
        }
        for (uint64_t i = 0; i < 8; ++i) {
            storeWords(bytes[0][i], bytes[1][i], bytes[2][i], bytes[3][i],
                       values + 8 * column + 16 * i);
        }
    }
    return column;
}
#else
// Without the vector loops no column is done here.
uint64_t valueBytesVector(const uint8_t* const*, uint32_t, uint64_t, int, uint8_t*) {
    return 0;
}
uint64_t valueWordsVector(const uint8_t* const*, uint32_t, uint64_t, int, uint32_t*) {
    return 0;
}
#endif

} // namespace

uint64_t planesToValueBytes(const uint8_t* const* planeRows, uint32_t planeCount, uint64_t columns,
                            int lsbFirst, uint8_t* values) {
    if (vectorLoopsAvailable() == 0) {
        return 0;
    }
    return valueBytesVector(planeRows, planeCount, columns, lsbFirst, values);
}

uint64_t planesToValueWords(const uint8_t* const* planeRows, uint32_t planeCount, uint64_t columns,
                            int lsbFirst, uint32_t* values) {
    if (vectorLoopsAvailable() == 0) {
        return 0;
    }
    return valueWordsVector(planeRows, planeCount, columns, lsbFirst, values);
}
