#pragma once
// The SSE row kernel, shared by the SSE2 and the SSE4.1 translation units
// (each includes it once, compiled with its own flags; everything here has
// internal linkage). Four pixels per step: the table look-ups are scalar, the
// weighted sums and the division are vector arithmetic.
//
// The division: every pass forms a = A + floor(W/2) with A <= 255 W (an
// average of values up to 255), so 0 <= a <= 256 W, and W < 7 * 65536 + 1 <
// 2^24. In single precision w = W is exact and a is rounded with relative
// error <= 2^-24, the quotient with another 2^-24: the result lies within
// 256 * (2^-24 + 2^-24 + 2^-48) < 2^-14 of a/W, so its truncation t is q - 1,
// q or q + 1 for q = floor(a/W). The remainder a - t W, exact in 32-bit
// integers, then tells which: below 0 means t = q + 1, W or more means
// t = q - 1. One correction step gives exactly the integer division's result.
#include "cpu/bilateral_kernels.h"

#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

#include <cstdint>

namespace bilateral {
namespace {

inline __m128i multiplyLow(__m128i a, __m128i b)
{
#ifdef __SSE4_1__
    return _mm_mullo_epi32(a, b);
#else
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
#endif
}

// floor(a / w) for four lanes, 0 <= a <= 256 w, 1 <= w < 2^24 (see above).
inline __m128i divide(__m128i a, __m128i w)
{
    __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(w)));
    const __m128i r = _mm_sub_epi32(a, multiplyLow(q, w));
    // The comparisons give -1 where true.
    q = _mm_add_epi32(q, _mm_cmplt_epi32(r, _mm_setzero_si128()));
    q = _mm_sub_epi32(q, _mm_cmpgt_epi32(r, _mm_sub_epi32(w, _mm_set1_epi32(1))));
    return q;
}

// Blue, green and red: each weighted sum over its weight, rounded as
// floor((a + floor(w/2)) / w), packed back into pixels.
inline __m128i roundedPixels(__m128i ab, __m128i ag, __m128i ar, __m128i wb, __m128i wg, __m128i wr)
{
    const __m128i qb = divide(_mm_add_epi32(ab, _mm_srli_epi32(wb, 1)), wb);
    const __m128i qg = divide(_mm_add_epi32(ag, _mm_srli_epi32(wg, 1)), wg);
    const __m128i qr = divide(_mm_add_epi32(ar, _mm_srli_epi32(wr, 1)), wr);
    return _mm_or_si128(qb, _mm_or_si128(_mm_slli_epi32(qg, 8), _mm_slli_epi32(qr, 16)));
}

inline __m128i lookUp(const int32_t* table, __m128i index)
{
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    return _mm_set_epi32(table[i[3]], table[i[2]], table[i[1]], table[i[0]]);
}

inline void filterRowSse(uint8_t* destination, const uint32_t* centre,
                         const uint32_t* const* neighbours, int32_t radius, const int32_t* tables,
                         int32_t width)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi32(65536);
    const int32_t count = 2 * radius;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + x));
        const __m128i cb = _mm_and_si128(c, byteMask);
        const __m128i cg = _mm_and_si128(_mm_srli_epi32(c, 8), byteMask);
        const __m128i cr = _mm_and_si128(_mm_srli_epi32(c, 16), byteMask);
        __m128i wb = one, wg = one, wr = one;
        __m128i ab = _mm_slli_epi32(cb, 16), ag = _mm_slli_epi32(cg, 16),
                ar = _mm_slli_epi32(cr, 16);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t* table = tables + kTableSize * (i / 2) + kTableCentre;
            const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbours[i] + x));
            const __m128i nb = _mm_and_si128(n, byteMask);
            const __m128i ng = _mm_and_si128(_mm_srli_epi32(n, 8), byteMask);
            const __m128i nr = _mm_and_si128(_mm_srli_epi32(n, 16), byteMask);
            const __m128i tb = lookUp(table, _mm_sub_epi32(nb, cb));
            const __m128i tg = lookUp(table, _mm_sub_epi32(ng, cg));
            const __m128i tr = lookUp(table, _mm_sub_epi32(nr, cr));
            wb = _mm_add_epi32(wb, tb);
            wg = _mm_add_epi32(wg, tg);
            wr = _mm_add_epi32(wr, tr);
            ab = _mm_add_epi32(ab, multiplyLow(tb, nb));
            ag = _mm_add_epi32(ag, multiplyLow(tg, ng));
            ar = _mm_add_epi32(ar, multiplyLow(tr, nr));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * x),
                         roundedPixels(ab, ag, ar, wb, wg, wr));
    }
    if (x < width) {
        const uint32_t* shifted[2 * kMaxRadius];
        for (int32_t i = 0; i < count; ++i)
            shifted[i] = neighbours[i] + x;
        filterRowScalar(destination + 4 * x, centre + x, shifted, radius, tables, width - x);
    }
}

inline void pairWeightsSse(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a,
                           const uint32_t* b, const int32_t* table, int32_t count)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        alignas(16) int32_t index[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index[0]),
                        _mm_sub_epi32(_mm_and_si128(bv, byteMask), _mm_and_si128(av, byteMask)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index[1]),
                        _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bv, 8), byteMask),
                                      _mm_and_si128(_mm_srli_epi32(av, 8), byteMask)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index[2]),
                        _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bv, 16), byteMask),
                                      _mm_and_si128(_mm_srli_epi32(av, 16), byteMask)));
        for (int c = 0; c < 3; ++c) {
            int32_t* out = weights + c * planeStride + x;
            out[0] = table[index[c][0]];
            out[1] = table[index[c][1]];
            out[2] = table[index[c][2]];
            out[3] = table[index[c][3]];
        }
    }
    if (x < count)
        pairWeightsScalar(weights + x, planeStride, a + x, b + x, table, count - x);
}

inline __m128i loadWeights(const int32_t* weights, ptrdiff_t offset)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + offset));
}

inline void averageSse(uint8_t* destination, const uint32_t* centre,
                       const uint32_t* const* neighbours, const int32_t* const* weights,
                       ptrdiff_t planeStride, int32_t count, int32_t width)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi32(65536);
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + x));
        __m128i wb = one, wg = one, wr = one;
        __m128i ab = _mm_slli_epi32(_mm_and_si128(c, byteMask), 16);
        __m128i ag = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(c, 8), byteMask), 16);
        __m128i ar = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(c, 16), byteMask), 16);
        for (int32_t i = 0; i < count; ++i) {
            const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbours[i] + x));
            const __m128i tb = loadWeights(weights[i], x);
            const __m128i tg = loadWeights(weights[i], planeStride + x);
            const __m128i tr = loadWeights(weights[i], 2 * planeStride + x);
            wb = _mm_add_epi32(wb, tb);
            wg = _mm_add_epi32(wg, tg);
            wr = _mm_add_epi32(wr, tr);
            ab = _mm_add_epi32(ab, multiplyLow(tb, _mm_and_si128(n, byteMask)));
            ag = _mm_add_epi32(ag, multiplyLow(tg, _mm_and_si128(_mm_srli_epi32(n, 8), byteMask)));
            ar = _mm_add_epi32(ar, multiplyLow(tr, _mm_and_si128(_mm_srli_epi32(n, 16), byteMask)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * x),
                         roundedPixels(ab, ag, ar, wb, wg, wr));
    }
    if (x < width) {
        const uint32_t* shiftedNeighbours[2 * kMaxRadius];
        const int32_t* shiftedWeights[2 * kMaxRadius];
        for (int32_t i = 0; i < count; ++i) {
            shiftedNeighbours[i] = neighbours[i] + x;
            shiftedWeights[i] = weights[i] + x;
        }
        averageScalar(destination + 4 * x, centre + x, shiftedNeighbours, shiftedWeights,
                      planeStride, count, width - x);
    }
}

inline void divideSse(int32_t* q, const int32_t* a, const int32_t* w, int32_t count)
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i quotient = divide(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), quotient);
    }
    if (i < count)
        divideScalar(q + i, a + i, w + i, count - i);
}

} // namespace
} // namespace bilateral
