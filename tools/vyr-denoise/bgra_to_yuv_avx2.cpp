/*
 * Does the scalar row conversion sixteen pixels at a time with AVX2 and must give the same bytes.
 * samples() makes 14-bit values, the row functions round them as the scalar code does, and
 * bytesInOrder() narrows and clamps them. Pixels left over at the end of a row go to the scalar
 * kernel of the same family. installBgraToYuvKernelsAvx2 puts both row functions into the table.
 */
#include "bgra_to_yuv.h"

#include <immintrin.h>

namespace {

// Sixteen pixels per step: the bytes widened to 16 bits, one multiply-add per
// pixel's (B, G) and (R, unused) pairs, the pairs added horizontally, which
// keeps the pixels in order within each 128-bit lane; a second horizontal add
// sums the pixel pairs of subsampled chroma.
struct Weights {
    // The weights are turned round to B, G, R to match the bytes, and the 0 drops alpha. They must
    // fit a signed 16-bit value, which 1 << 15 would not; the limited range keeps them below it,
    // the default green luma weight being 16519.
    explicit Weights(const int32_t* k)
        : pairs(_mm256_setr_epi16(static_cast<int16_t>(k[2]), static_cast<int16_t>(k[1]),
                                  static_cast<int16_t>(k[0]), 0, static_cast<int16_t>(k[2]),
                                  static_cast<int16_t>(k[1]), static_cast<int16_t>(k[0]), 0,
                                  static_cast<int16_t>(k[2]), static_cast<int16_t>(k[1]),
                                  static_cast<int16_t>(k[0]), 0, static_cast<int16_t>(k[2]),
                                  static_cast<int16_t>(k[1]), static_cast<int16_t>(k[0]), 0))
    {
    }
    __m256i pairs;
};

// The 14-bit samples of pixels 0-7 and 8-15 of `pixels`.
inline void samples(const uint8_t* pixels, const Weights& w, __m256i offset, __m256i& low,
                    __m256i& high)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32));
    auto sums = [&](__m256i block) {
        // Unpacking works within lanes: a holds pixels 0 1 | 4 5 and b holds 2 3 | 6 7. The
        // horizontal add of a and b then gives 0 1 2 3 | 4 5 6 7.
        const __m256i a = _mm256_madd_epi16(_mm256_unpacklo_epi8(block, zero), w.pairs);
        const __m256i b = _mm256_madd_epi16(_mm256_unpackhi_epi8(block, zero), w.pairs);
        // The shift must be arithmetic, as the sum can be negative and the scalar code shifts
        // signed values.
        return _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(a, b), offset), 9);
    };
    low = sums(first);
    high = sums(second);
}

// 32-bit values in lane order (0-3 | 4-7) and (8-11 | 12-15) as 16 bytes.
inline __m128i bytesInOrder(__m256i low, __m256i high)
{
    // Packing within lanes leaves 0-3, 8-11 | 4-7, 12-15; 0xD8 swaps the two middle quarters to
    // put them in order.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
    // Unsigned saturation to 0..255 does the work of clampByte.
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

void lumaRowAvx2(const uint8_t* bgra, uint8_t* y, int32_t width, const BgraToYuvCoefficients& k)
{
    const Weights w(k.luma);
    const __m256i offset = _mm256_set1_epi32((16 << 15) + 256), round = _mm256_set1_epi32(32);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i low, high;
        samples(bgra + 4 * x, w, offset, low, high);
        low = _mm256_srai_epi32(_mm256_add_epi32(low, round), 6);
        high = _mm256_srai_epi32(_mm256_add_epi32(high, round), 6);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), bytesInOrder(low, high));
    }
    // Asks for the Scalar level by name: the kernel in use may be this very function, which would
    // call itself without end on fewer than 16 pixels. A width of 100 takes six steps and leaves 4
    // pixels.
    if (x < width)
        bgraToYuvKernelFamily()
            .installed(SimdLevel::Scalar)
            .lumaRow(bgra + 4 * x, y + x, width - x, k);
}

void chromaRowAvx2(const uint8_t* first, const uint8_t* second, uint8_t* cb, uint8_t* cr,
                   int32_t width, bool halfWidth, const BgraToYuvCoefficients& k)
{
    const Weights wCb(k.cb), wCr(k.cr);
    const __m256i offset = _mm256_set1_epi32((128 << 15) + 256), round = _mm256_set1_epi32(128);
    const int scale = 4 / ((halfWidth ? 2 : 1) * (second ? 2 : 1));
    // A shift in place of the scalar code's multiplication by 4, 2 or 1.
    const __m128i shift = _mm_cvtsi32_si128(scale == 4 ? 2 : scale == 2 ? 1 : 0);
    // Pixels 0-15 of both rows, summed, as 16 samples or 8 pair sums.
    auto plane = [&](const Weights& w, int32_t x, __m256i& low, __m256i& high) {
        samples(first + 4 * x, w, offset, low, high);
        if (second) {
            __m256i low2, high2;
            samples(second + 4 * x, w, offset, low2, high2);
            low = _mm256_add_epi32(low, low2);
            high = _mm256_add_epi32(high, high2);
        }
    };
    // Applied once the rows, and with halfWidth the pairs, are summed. Rounding the parts
    // separately would give other bytes than the scalar code.
    auto finish = [&](__m256i v) {
        return _mm256_srai_epi32(_mm256_add_epi32(_mm256_sll_epi32(v, shift), round), 8);
    };
    int32_t x = 0;
    if (halfWidth) {
        // Sixteen pixels give eight samples; the pair sums come as
        // (0 1 4 5 | 2 3 6 7), put in order by one permute.
        for (; x + 32 <= width; x += 32) {
            // One pass for Cb and one for Cr over the same pixels.
            for (int p = 0; p < 2; ++p) {
                const Weights& w = p ? wCr : wCb;
                __m256i a, b, c, d;
                plane(w, x, a, b);
                plane(w, x + 16, c, d);
                const __m256i low = finish(_mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8));
                const __m256i high =
                    finish(_mm256_permute4x64_epi64(_mm256_hadd_epi32(c, d), 0xD8));
                // 32 pixels make 16 chroma bytes, hence the offset x / 2.
                _mm_storeu_si128(reinterpret_cast<__m128i*>((p ? cr : cb) + x / 2),
                                 bytesInOrder(low, high));
            }
        }
    } else {
        for (; x + 16 <= width; x += 16)
            for (int p = 0; p < 2; ++p) {
                __m256i low, high;
                plane(p ? wCr : wCb, x, low, high);
                _mm_storeu_si128(reinterpret_cast<__m128i*>((p ? cr : cb) + x),
                                 bytesInOrder(finish(low), finish(high)));
            }
    }
    if (x < width) {
        // x is a multiple of 32 here with halfWidth, so no pair is cut. For a width of 70 the loop
        // stops at x = 64 and the scalar kernel writes 3 samples from c = 32.
        const int32_t c = halfWidth ? x / 2 : x;
        bgraToYuvKernelFamily()
            .installed(SimdLevel::Scalar)
            .chromaRow(first + 4 * x, second ? second + 4 * x : nullptr, cb + c, cr + c, width - x,
                       halfWidth, k);
    }
}

} // namespace

void installBgraToYuvKernelsAvx2(BgraToYuvKernels& kernels)
{
    kernels.lumaRow = lumaRowAvx2;
    kernels.chromaRow = chromaRowAvx2;
}
