/*
 * Converts 32-bit pixels to 8-bit luma four at a time with SSE2. A shared template walks the rows,
 * loads each group and narrows the results to bytes, while each public converter passes it a
 * lambda holding the arithmetic: single precision rounded to nearest, or double precision
 * truncated after adding one half. The installer puts both converters into a kernel table. Without
 * SSE2 the installer changes nothing and both converters forward to the scalar one.
 */
#include "analysis/extract_luma.h"

#include "core/frame.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Rows of four pixels at a time, fourLuma giving their lumas as 32-bit lanes;
// the last group of a row steps back so that it ends at the row's last pixel
// (rewriting a few bytes with the same values). Rows under 4 pixels go to the
// scalar version.
template <class FourLuma>
void extractLumaByFours(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                        int32_t pitch, int32_t lumaPitch, FourLuma fourLuma)
{
    if (width < 4) {
        extractLumaScalar(source, luma, width, height, pitch, lumaPitch);
        return;
    }
    // Rounded up, so a partial group counts too: width 10 gives 3 groups and a stepBack of 2, and
    // the last group covers pixels 6 to 9, writing 6 and 7 twice. A multiple of four gives a
    // stepBack of 0.
    const int32_t groups = (width + 3) / 4;
    const int32_t stepBack = 4 * groups - width;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = rowAt(source, pitch, y);
        uint8_t* out = rowAt(luma, lumaPitch, y);
        for (int32_t group = 0; group < groups; ++group) {
            // Without this shift the last 16-byte load and 4-byte store would run past the row's
            // end.
            if (group == groups - 1) {
                in -= 4 * stepBack;
                out -= stepBack;
            }
            const __m128i values = fourLuma(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
            // Both packs saturate, which clamps each luma to 0..255 as the scalar code does
            // explicitly; the four results end up in the low four bytes.
            const __m128i words = _mm_packs_epi32(values, values);
            const __m128i bytes = _mm_packus_epi16(words, words);
            const int32_t four = _mm_cvtsi128_si32(bytes);
            std::memcpy(out, &four, 4);
            in += 16;
            out += 4;
        }
    }
}

} // namespace

void extractLumaSimd(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                     int32_t pitch, int32_t lumaPitch)
{
    const __m128 weightRed = _mm_set1_ps(0.299f);
    const __m128 weightGreen = _mm_set1_ps(0.587f);
    const __m128 weightBlue = _mm_set1_ps(0.114f);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    extractLumaByFours(source, luma, width, height, pitch, lumaPitch, [&](__m128i pixels) {
        const __m128 blue = _mm_cvtepi32_ps(_mm_and_si128(pixels, lowByte));
        const __m128 green = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 8), lowByte));
        const __m128 red = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 16), lowByte));
        // Red plus green first, then blue, as in extractLumaSingleScalar: another order could
        // round differently in float and break the match.
        const __m128 value =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(weightRed, red), _mm_mul_ps(weightGreen, green)),
                       _mm_mul_ps(weightBlue, blue));
        // Default rounding of the conversion: to nearest, half to even.
        return _mm_cvtps_epi32(value);
    });
}

void extractLumaScalarSse2(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                           int32_t pitch, int32_t lumaPitch)
{
    const __m128d weightRed = _mm_set1_pd(0.299);
    const __m128d weightGreen = _mm_set1_pd(0.587);
    const __m128d weightBlue = _mm_set1_pd(0.114);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    // Two pixels per double-precision operation, the scalar order of
    // operations: ((0.587 G + 0.299 R) + 0.114 B) + 0.5, truncated.
    auto luma2 = [&](__m128i blue, __m128i green, __m128i red) {
        __m128d v = _mm_add_pd(_mm_mul_pd(weightGreen, _mm_cvtepi32_pd(green)),
                               _mm_mul_pd(weightRed, _mm_cvtepi32_pd(red)));
        v = _mm_add_pd(v, _mm_mul_pd(weightBlue, _mm_cvtepi32_pd(blue)));
        v = _mm_add_pd(v, half);
        // Truncates, so with the half added a lone green of 1 gives 1.087 and becomes 1. The two
        // results fill the low lanes and the upper two are zero.
        return _mm_cvttpd_epi32(v);
    };
    extractLumaByFours(source, luma, width, height, pitch, lumaPitch, [&](__m128i pixels) {
        const __m128i blue = _mm_and_si128(pixels, lowByte);
        const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, 8), lowByte);
        const __m128i red = _mm_and_si128(_mm_srli_epi32(pixels, 16), lowByte);
        const __m128i low = luma2(blue, green, red);
        // The conversion to double reads only the low two lanes, so 0xEE first moves pixels 2 and
        // 3 down there.
        const __m128i high = luma2(_mm_shuffle_epi32(blue, 0xEE), _mm_shuffle_epi32(green, 0xEE),
                                   _mm_shuffle_epi32(red, 0xEE));
        return _mm_unpacklo_epi64(low, high);
    });
}

void installLumaKernelsSse2(LumaKernels& kernels)
{
    kernels.doublePrecision = extractLumaScalarSse2;
    kernels.singlePrecision = extractLumaSimd;
}

#else

// Leaves the table's scalar entries in place.
void installLumaKernelsSse2(LumaKernels&) {}

// No vector unit in this build: the scalar path stands in.
void extractLumaScalarSse2(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                           int32_t pitch, int32_t lumaPitch)
{
    extractLumaScalar(source, luma, width, height, pitch, lumaPitch);
}

// Rounds by adding one half in double precision here, not half to even, so exact halves may differ
// from extractLumaSingleScalar.
void extractLumaSimd(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                     int32_t pitch, int32_t lumaPitch)
{
    extractLumaScalar(source, luma, width, height, pitch, lumaPitch);
}

#endif
