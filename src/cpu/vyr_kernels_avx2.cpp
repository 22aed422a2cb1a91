#include "cpu/vyr_kernels.h"

#include <immintrin.h>

namespace {

// Luma of 8 pixels as 32-bit lanes; exact in 16-bit halves (see the SSE2 twin).
inline __m256i luma8(__m256i pixels)
{
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i b = _mm256_and_si256(pixels, byteMask);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byteMask);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byteMask);
    __m256i sum = _mm256_mullo_epi16(r, _mm256_set1_epi32(77));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(g, _mm256_set1_epi32(150)));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(b, _mm256_set1_epi32(29)));
    sum = _mm256_add_epi16(sum, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(sum, 8);
}

inline __m256i load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// As the SSE2 version, 32 pixels a step, then 8, then one by one.
void lumaPlaneAvx2(uint8_t* luma, int32_t lumaPitch, const uint8_t* pixels, int32_t pixelPitch,
                   int32_t width, int32_t rows)
{
    // The in-lane packs leave the 4-byte groups in the order 0 2 4 6 1 3 5 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(pixelPitch) * y;
        uint8_t* out = luma + static_cast<ptrdiff_t>(lumaPitch) * y;
        if (width >= 32) {
            for (int32_t x = 0;; x += 32) {
                if (x > width - 32)
                    x = width - 32;
                const __m256i l0 = luma8(load(p + 4 * x));
                const __m256i l1 = luma8(load(p + 4 * x + 32));
                const __m256i l2 = luma8(load(p + 4 * x + 64));
                const __m256i l3 = luma8(load(p + 4 * x + 96));
                const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(l0, l1),
                                                           _mm256_packs_epi32(l2, l3));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                    _mm256_permutevar8x32_epi32(packed, order));
                if (x == width - 32)
                    break;
            }
        } else if (width >= 8) {
            for (int32_t x = 0;; x += 8) {
                if (x > width - 8)
                    x = width - 8;
                const __m256i l = luma8(load(p + 4 * x));
                const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(l),
                                                      _mm256_extracti128_si256(l, 1));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                                 _mm_packus_epi16(words, words));
                if (x == width - 8)
                    break;
            }
        } else {
            for (int32_t x = 0; x < width; ++x, p += 4)
                out[x] = static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
        }
    }
}

} // namespace

void installVyrKernelsAvx2(VyrKernels& kernels)
{
    kernels.lumaPlane = lumaPlaneAvx2;
}
