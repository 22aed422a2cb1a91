#include "yuv_to_bgra.h"

#include <cstring>
#include <immintrin.h>

namespace {

// Eight pixels per step in 32-bit lanes, the same sums as the scalar version
// (wrapping multiplies); a channel's clamp to 30 bits and shift by 22 is an
// arithmetic shift clamped to 0 .. 255.
void rowAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgra, int32_t width,
             bool halfChroma, const YuvToBgraCoefficients& k)
{
    const __m256i yOffset = _mm256_set1_epi32(k.yOffset), yGain = _mm256_set1_epi32(k.yGain);
    const __m256i round = _mm256_set1_epi32(1 << 21), zero128 = _mm256_set1_epi32(128);
    const __m256i crToRed = _mm256_set1_epi32(k.crToRed),
                  crToGreen = _mm256_set1_epi32(k.crToGreen);
    const __m256i cbToGreen = _mm256_set1_epi32(k.cbToGreen),
                  cbToBlue = _mm256_set1_epi32(k.cbToBlue);
    const __m256i low = _mm256_setzero_si256(), high = _mm256_set1_epi32(255);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    auto channel = [&](__m256i sum) {
        // A sum of 2^30 or more shifts to at least 256 and is cut to 255; a negative one keeps its
        // sign and becomes 0.
        return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(sum, 22), low), high);
    };
    auto chroma = [&](const uint8_t* plane, int32_t x) {
        __m128i bytes;
        if (halfChroma) {
            int32_t four;
            // Reads just the four samples that eight pixels share; the unpack then doubles each, a
            // b c d becoming a a b b c c d d.
            std::memcpy(&four, plane + x / 2, 4);
            const __m128i half = _mm_cvtsi32_si128(four);
            bytes = _mm_unpacklo_epi8(half, half);
        } else {
            bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + x));
        }
        return _mm256_slli_epi32(_mm256_sub_epi32(_mm256_cvtepu8_epi32(bytes), zero128), 9);
    };
    int32_t x = 0;
    // Runs only while eight whole pixels remain, so neither the loads nor the 32-byte store pass
    // the end of the row.
    for (; x + 8 <= width; x += 8) {
        const __m256i luma8 =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)));
        const __m256i luma = _mm256_add_epi32(
            _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_slli_epi32(luma8, 9), yOffset), yGain),
            round);
        const __m256i u = chroma(cb, x), v = chroma(cr, x);
        const __m256i b = channel(_mm256_add_epi32(luma, _mm256_mullo_epi32(u, cbToBlue)));
        const __m256i g =
            channel(_mm256_add_epi32(_mm256_add_epi32(luma, _mm256_mullo_epi32(v, crToGreen)),
                                     _mm256_mullo_epi32(u, cbToGreen)));
        const __m256i r = channel(_mm256_add_epi32(luma, _mm256_mullo_epi32(v, crToRed)));
        // Each channel is already within 0..255, so the shifted values cannot overlap, and the
        // lanes land in memory as B, G, R, 255.
        const __m256i pixels = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                                               _mm256_or_si256(_mm256_slli_epi32(r, 16), alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 4 * x), pixels);
    }
    // For a width of 13, pixels 8 to 12 are left and half chroma resumes at sample 4; x is a
    // multiple of 8, so no chroma pair is split. The scalar level is named explicitly because the
    // level in use could be this function, which would call itself without end.
    if (x < width) {
        const int32_t c = halfChroma ? x / 2 : x;
        yuvToBgraKernelFamily()
            .installed(SimdLevel::Scalar)
            .row(y + x, cb + c, cr + c, bgra + 4 * x, width - x, halfChroma, k);
    }
}

} // namespace

void installYuvToBgraKernelsAvx2(YuvToBgraKernels& kernels)
{
    kernels.row = rowAvx2;
}
