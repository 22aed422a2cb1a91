#pragma once
// Helpers shared by the SSE2, SSE4.1 and AVX2 translation units of the Vyr
// kernels. Each includes this once, compiled with its own flags, so everything
// here has internal linkage: no unit may end up calling another unit's copy
// built for a higher level.
#include "cpu/vyr_kernels.h"

#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

#include <cstdint>

namespace {

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store8(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

inline void store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline uint32_t load2(const uint8_t* p)
{
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
}

#ifdef __SSE4_1__

// Luma bytes as the fourth bytes of four pixels.
inline __m128i withFourthBytes(__m128i pixels, __m128i fourLuma, __m128i colourMask)
{
    return _mm_or_si128(_mm_and_si128(pixels, colourMask),
                        _mm_slli_epi32(_mm_cvtepu8_epi32(fourLuma), 24));
}

// Four neighbouring pixels blended, the first two with wc[0], wp[0] and the
// other two with wc[1], wp[1]; saturated to bytes. Each unit has its own.
using BlendFour = __m128i (*)(__m128i sources, __m128i references, const double* wc,
                              const double* wp);

// Both rows of four blocks: pixels k-1 ... k+6, `pixel` addressing pixel k-1,
// with the weights of the four blocks and the copy mask (-1 per block at or
// above the threshold). With the luma, each pixel's fourth lane carries its
// luma through the same arithmetic; copied blocks are selected from the
// source after the blend instead of branched to.
template <bool withLuma, BlendFour blendFour>
inline void blendFourBlockRows(const TemporalBlendRow& row, ptrdiff_t pixel, __m128i copy,
                               const double* wc, const double* wp)
{
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i copyFirst = _mm_unpacklo_epi32(copy, copy);
    const __m128i copySecond = _mm_unpackhi_epi32(copy, copy);
    for (int dy = 0; dy < 2; ++dy) {
        const uint8_t* s = row.source + row.sourcePitch * dy + 4 * pixel;
        const uint8_t* p = row.reference + row.referencePitch * dy + 4 * pixel;
        uint8_t* out = row.output + row.outputPitch * dy + 4 * pixel;
        const __m128i sFirst = load16(s), sSecond = load16(s + 16);
        __m128i inFirst = sFirst, inSecond = sSecond;
        __m128i pFirst = load16(p), pSecond = load16(p + 16);
        const ptrdiff_t l = row.lumaPitch * dy + pixel;
        if (withLuma) {
            const __m128i sl = load8(row.sourceLuma + l);
            const __m128i pl = load8(row.referenceLuma + l);
            inFirst = withFourthBytes(sFirst, sl, colourMask);
            inSecond = withFourthBytes(sSecond, _mm_srli_si128(sl, 4), colourMask);
            pFirst = withFourthBytes(pFirst, pl, colourMask);
            pSecond = withFourthBytes(pSecond, _mm_srli_si128(pl, 4), colourMask);
        }
        const __m128i first = blendFour(inFirst, pFirst, wc, wp);
        const __m128i second = blendFour(inSecond, pSecond, wc + 2, wp + 2);
        store16(out, _mm_blendv_epi8(_mm_and_si128(first, colourMask), sFirst, copyFirst));
        store16(out + 16, _mm_blendv_epi8(_mm_and_si128(second, colourMask), sSecond, copySecond));
        if (withLuma) {
            const __m128i lumaFirst =
                _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
            const __m128i lumaSecond =
                _mm_setr_epi8(-1, -1, -1, -1, 3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1);
            const __m128i luma = _mm_or_si128(
                _mm_shuffle_epi8(_mm_blendv_epi8(first, inFirst, copyFirst), lumaFirst),
                _mm_shuffle_epi8(_mm_blendv_epi8(second, inSecond, copySecond), lumaSecond));
            store8(row.outputLuma + l, luma);
        }
    }
}

#endif // __SSE4_1__

} // namespace
