#include "cpu/vyr_kernels.h"

#include <emmintrin.h>

namespace {

// Luma of 4 pixels as 32-bit lanes. Every product and the sum stay below
// 65536, so 16-bit multiplies on the low halves are exact.
inline __m128i luma4(__m128i pixels)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i b = _mm_and_si128(pixels, byteMask);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(pixels, 8), byteMask);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(pixels, 16), byteMask);
    __m128i sum = _mm_mullo_epi16(r, _mm_set1_epi32(77));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(g, _mm_set1_epi32(150)));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi32(29)));
    sum = _mm_add_epi16(sum, _mm_set1_epi32(128));
    return _mm_srli_epi32(sum, 8);
}

inline __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 16 pixels a step; a short row's last step moves back so that it ends at the
// last pixel (rewriting a few bytes with the same values); rows under 16
// pixels take 4 a step the same way, and rows under 4 go one by one.
void lumaPlaneSse2(uint8_t* luma, int32_t lumaPitch, const uint8_t* pixels, int32_t pixelPitch,
                   int32_t width, int32_t rows)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(pixelPitch) * y;
        uint8_t* out = luma + static_cast<ptrdiff_t>(lumaPitch) * y;
        if (width >= 16) {
            for (int32_t x = 0;; x += 16) {
                if (x > width - 16)
                    x = width - 16;
                const __m128i l0 = luma4(load(p + 4 * x));
                const __m128i l1 = luma4(load(p + 4 * x + 16));
                const __m128i l2 = luma4(load(p + 4 * x + 32));
                const __m128i l3 = luma4(load(p + 4 * x + 48));
                const __m128i packed =
                    _mm_packus_epi16(_mm_packs_epi32(l0, l1), _mm_packs_epi32(l2, l3));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
                if (x == width - 16)
                    break;
            }
        } else if (width >= 4) {
            for (int32_t x = 0;; x += 4) {
                if (x > width - 4)
                    x = width - 4;
                const __m128i l = luma4(load(p + 4 * x));
                const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(l, l), l);
                const int32_t four = _mm_cvtsi128_si32(packed);
                __builtin_memcpy(out + x, &four, 4);
                if (x == width - 4)
                    break;
            }
        } else {
            for (int32_t x = 0; x < width; ++x, p += 4)
                out[x] = static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
        }
    }
}

} // namespace

void installVyrKernelsSse2(VyrKernels& kernels)
{
    kernels.lumaPlane = lumaPlaneSse2;
}
