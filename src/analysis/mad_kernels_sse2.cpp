/*
 * Provides SSE2 forms of both MAD difference kernels and the installer that puts them in a table,
 * each taking whole vectors with unaligned access and finishing the remainder with the scalar
 * formula, so any count gives the scalar results.
 */
#include "analysis/mad_kernels.h"

#include <emmintrin.h>

namespace {

// Sixteen differences per step: bytes widened to 16 bits, subtracted, then
// sign-extended to 32 bits.
void horizontalDifferencesSse2(const uint8_t* luma, int32_t* r, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 1;
    // With count 20, one vector step covers indices 1 to 16 and the loop below does 17 to 19.
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + i - 1));
        const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        __m128i* out = reinterpret_cast<__m128i*>(r + i);
        // Pairing a word with itself puts it in the upper half of a 32-bit lane, and the
        // arithmetic shift brings it down with its sign: -3 is 0xFFFD, becomes 0xFFFDFFFD, then
        // 0xFFFFFFFD.
        _mm_storeu_si128(out + 0, _mm_srai_epi32(_mm_unpacklo_epi16(low, low), 16));
        _mm_storeu_si128(out + 1, _mm_srai_epi32(_mm_unpackhi_epi16(low, low), 16));
        _mm_storeu_si128(out + 2, _mm_srai_epi32(_mm_unpacklo_epi16(high, high), 16));
        _mm_storeu_si128(out + 3, _mm_srai_epi32(_mm_unpackhi_epi16(high, high), 16));
    }
    for (; i < count; ++i)
        r[i] = luma[i] - luma[i - 1];
}

void mixedDifferencesSse2(const int32_t* r, int32_t* c, int32_t count, int32_t width)
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i + width));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), _mm_sub_epi32(upper, lower));
    }
    for (; i < count; ++i)
        c[i] = r[i] - r[i + width];
}

} // namespace

void installMadKernelsSse2(MadKernels& kernels)
{
    kernels.horizontalDifferences = horizontalDifferencesSse2;
    kernels.mixedDifferences = mixedDifferencesSse2;
}
