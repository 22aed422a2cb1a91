#pragma once
// The SSE conversions, shared by the SSE2 and the SSE4.1 translation units
// (each includes it once, compiled with its own flags; everything here has
// internal linkage). Where SSE4.1 has an instruction for a step, the SSE2
// build forms the same values from SSE2 ones.
#include "analysis/ycbcr.h"

#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

namespace ycbcr {
namespace {

// Neighbouring 32-bit lanes added pairwise, a's pairs then b's.
inline __m128i pairSums(__m128i a, __m128i b)
{
#ifdef __SSE4_1__
    return _mm_hadd_epi32(a, b);
#else
    const __m128 x = _mm_castsi128_ps(a), y = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
#endif
}

// Eight 32-bit values clamped to 0 .. 4095, packed to 16 bits. Saturating
// to 16 bits first keeps every value's side of both bounds.
inline __m128i planeSamples(__m128i low, __m128i high)
{
#ifdef __SSE4_1__
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(4095);
    return _mm_packus_epi32(_mm_min_epi32(_mm_max_epi32(low, zero), top),
                            _mm_min_epi32(_mm_max_epi32(high, zero), top));
#else
    return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128()),
                         _mm_set1_epi16(4095));
#endif
}

// c * v per 32-bit lane for |v| < 2^15 and 0 <= c < 2^15: as 16-bit pairs
// (v, sign) times (c, 0), the multiply-add is v * c.
inline __m128i product(__m128i c, __m128i v)
{
#ifdef __SSE4_1__
    return _mm_mullo_epi32(c, v);
#else
    return _mm_madd_epi16(c, v);
#endif
}

// Four pixels (blue, green, red, 0) from the channels' 32-bit values >> 16,
// each clamped to 0 .. 255.
inline __m128i pixels(__m128i b, __m128i g, __m128i r)
{
    b = _mm_srai_epi32(b, 16), g = _mm_srai_epi32(g, 16), r = _mm_srai_epi32(r, 16);
#ifdef __SSE4_1__
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(255);
    auto clamp = [&](__m128i v) { return _mm_min_epi32(_mm_max_epi32(v, zero), top); };
    return _mm_or_si128(_mm_or_si128(clamp(b), _mm_slli_epi32(clamp(g), 8)),
                        _mm_slli_epi32(clamp(r), 16));
#else
    // Saturated to 16 bits, then to bytes: b0..b3 g0..g3 r0..r3 0 ...
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(r, r));
    const __m128i blueGreen = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
    const __m128i red = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), _mm_setzero_si128());
    return _mm_unpacklo_epi16(blueGreen, red);
#endif
}

// Eight pixels per step: the bytes widened to 16 bits, one multiply-add per
// plane and pixel pair, the pairs added horizontally.
void toPlanesRowSse(const uint8_t* pixels, PlaneRows out, int32_t width, const YCbCrCoefficients& k)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i coefficients[3], offsets[3];
    for (int c = 0; c < 3; ++c) {
        const int16_t r = static_cast<int16_t>(k.toPlane[c][0]);
        const int16_t g = static_cast<int16_t>(k.toPlane[c][1]);
        const int16_t b = static_cast<int16_t>(k.toPlane[c][2]);
        coefficients[c] = _mm_setr_epi16(b, g, r, 0, b, g, r, 0);
        offsets[c] = _mm_set1_epi32(k.toOffset[c]);
    }
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * x));
        const __m128i second =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * x + 16));
        const __m128i p01 = _mm_unpacklo_epi8(first, zero), p23 = _mm_unpackhi_epi8(first, zero);
        const __m128i p45 = _mm_unpacklo_epi8(second, zero), p67 = _mm_unpackhi_epi8(second, zero);
        for (int c = 0; c < 3; ++c) {
            const __m128i low = pairSums(_mm_madd_epi16(p01, coefficients[c]),
                                         _mm_madd_epi16(p23, coefficients[c]));
            const __m128i high = pairSums(_mm_madd_epi16(p45, coefficients[c]),
                                          _mm_madd_epi16(p67, coefficients[c]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.plane[c] + x),
                             planeSamples(_mm_srai_epi32(_mm_add_epi32(low, offsets[c]), 10),
                                          _mm_srai_epi32(_mm_add_epi32(high, offsets[c]), 10)));
        }
    }
    if (x < width) {
        const YCbCrKernels& scalar = ycbcrKernels(SimdLevel::Scalar);
        scalar.toPlanesRow(pixels + 4 * x,
                           PlaneRows{{out.plane[0] + x, out.plane[1] + x, out.plane[2] + x}},
                           width - x, k);
    }
}

// Four pixels per step in 32-bit lanes.
void fromPlanesRowSse(ConstPlaneRows in, uint8_t* out, int32_t width, const YCbCrCoefficients& k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i chromaZero = _mm_set1_epi32(kChromaZero);
    const __m128i round = _mm_set1_epi32(32768);
    const __m128i crToRed = _mm_set1_epi32(k.crToRed), cbToBlue = _mm_set1_epi32(k.cbToBlue);
    const __m128i cbToGreen = _mm_set1_epi32(k.cbToGreen), crToGreen = _mm_set1_epi32(k.crToGreen);
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        auto load = [&](int c) {
            return _mm_unpacklo_epi16(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.plane[c] + x)), zero);
        };
        const __m128i y = _mm_add_epi32(_mm_slli_epi32(load(0), 12), round);
        const __m128i cb = _mm_sub_epi32(load(1), chromaZero);
        const __m128i cr = _mm_sub_epi32(load(2), chromaZero);
        const __m128i b = _mm_add_epi32(y, product(cbToBlue, cb));
        const __m128i g =
            _mm_sub_epi32(_mm_sub_epi32(y, product(cbToGreen, cb)), product(crToGreen, cr));
        const __m128i r = _mm_add_epi32(y, product(crToRed, cr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), pixels(b, g, r));
    }
    if (x < width) {
        const YCbCrKernels& scalar = ycbcrKernels(SimdLevel::Scalar);
        scalar.fromPlanesRow(ConstPlaneRows{{in.plane[0] + x, in.plane[1] + x, in.plane[2] + x}},
                             out + 4 * x, width - x, k);
    }
}

} // namespace
} // namespace ycbcr
