/*
 * Converts rows between 32-bit pixels and three 16-bit planes with 256-bit registers, giving the
 * same values as the scalar code. Each direction runs a full-width loop, then passes the remaining
 * pixels, with all pointers advanced, to the kernel of the SSE4.1 level. That lookup goes through
 * the shared kernel table, so these functions rely on the lower levels being able to finish any
 * width.
 */
#include "analysis/ycbcr.h"

#include <immintrin.h>

namespace {

// Sixteen pixels per step: the bytes widened to 16 bits, one multiply-add per
// plane and pixel pair, the pairs added horizontally. The pairs and the
// packing work within each 128-bit lane; one cross-lane permute restores the
// order of the samples.
void toPlanesRowAvx2(const uint8_t* pixels, PlaneRows out, int32_t width,
                     const YCbCrCoefficients& k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(4095);
    __m256i coefficients[3], offsets[3];
    for (int c = 0; c < 3; ++c) {
        const int16_t r = static_cast<int16_t>(k.toPlane[c][0]);
        const int16_t g = static_cast<int16_t>(k.toPlane[c][1]);
        const int16_t b = static_cast<int16_t>(k.toPlane[c][2]);
        // The order matches the bytes in memory: blue, green, red, unused. The 0 cancels whatever
        // the fourth byte holds.
        coefficients[c] = _mm256_setr_epi16(b, g, r, 0, b, g, r, 0, b, g, r, 0, b, g, r, 0);
        offsets[c] = _mm256_set1_epi32(k.toOffset[c]);
    }
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 4 * x));
        const __m256i second =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 4 * x + 32));
        // Unpacking works per 128-bit half: a holds pixels 0, 1, 4, 5 and b holds 2, 3, 6, 7. The
        // horizontal add below brings them back to 0 .. 7.
        const __m256i a = _mm256_unpacklo_epi8(first, zero), b = _mm256_unpackhi_epi8(first, zero);
        const __m256i c2 = _mm256_unpacklo_epi8(second, zero),
                      d = _mm256_unpackhi_epi8(second, zero);
        for (int c = 0; c < 3; ++c) {
            auto samples = [&](__m256i low, __m256i high) {
                const __m256i sum = _mm256_hadd_epi32(_mm256_madd_epi16(low, coefficients[c]),
                                                      _mm256_madd_epi16(high, coefficients[c]));
                // The upper clamp cannot be left to the pack, which saturates at 65535 rather than
                // 4095.
                return _mm256_min_epi32(
                    _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(sum, offsets[c]), 10),
                                     zero),
                    top);
            };
            // The pack leaves samples 0-3, 8-11, 4-7, 12-15; swapping the two middle 64-bit
            // quarters puts them in order.
            const __m256i packed = _mm256_packus_epi32(samples(a, b), samples(c2, d));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.plane[c] + x),
                                _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
        }
    }
    // At most 15 pixels remain. x counts pixels, so the byte pointer moves by 4 * x and the plane
    // pointers by x.
    if (x < width)
        ycbcrKernels(SimdLevel::SSE41)
            .toPlanesRow(pixels + 4 * x,
                         PlaneRows{{out.plane[0] + x, out.plane[1] + x, out.plane[2] + x}},
                         width - x, k);
}

// Eight pixels per step in 32-bit lanes.
void fromPlanesRowAvx2(ConstPlaneRows in, uint8_t* pixels, int32_t width,
                       const YCbCrCoefficients& k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255);
    const __m256i chromaZero = _mm256_set1_epi32(kChromaZero);
    const __m256i round = _mm256_set1_epi32(32768);
    const __m256i crToRed = _mm256_set1_epi32(k.crToRed), cbToBlue = _mm256_set1_epi32(k.cbToBlue);
    const __m256i cbToGreen = _mm256_set1_epi32(k.cbToGreen),
                  crToGreen = _mm256_set1_epi32(k.crToGreen);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        // Zero extension to 32 bits leaves room for the products and lets chroma go negative once
        // its zero is subtracted.
        auto load = [&](int c) {
            return _mm256_cvtepu16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.plane[c] + x)));
        };
        const __m256i y = _mm256_add_epi32(_mm256_slli_epi32(load(0), 12), round);
        const __m256i cb = _mm256_sub_epi32(load(1), chromaZero);
        const __m256i cr = _mm256_sub_epi32(load(2), chromaZero);
        // The arithmetic shift keeps the sign, so a channel below 0 clamps to 0. Clamping also
        // keeps each value in 8 bits, without which the channels would spill into each other when
        // merged.
        auto channel = [&](__m256i v) {
            return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(v, 16), zero), top);
        };
        // The low 32 bits of the product are enough: a factor below 2^13 times chroma of at most
        // 2048 in size stays under 2^24.
        const __m256i b = channel(_mm256_add_epi32(y, _mm256_mullo_epi32(cbToBlue, cb)));
        const __m256i g =
            channel(_mm256_sub_epi32(_mm256_sub_epi32(y, _mm256_mullo_epi32(cbToGreen, cb)),
                                     _mm256_mullo_epi32(crToGreen, cr)));
        const __m256i r = channel(_mm256_add_epi32(y, _mm256_mullo_epi32(crToRed, cr)));
        // On little-endian x86 the shifts by 0, 8 and 16 store blue, green, red, and the top byte
        // stays 0.
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(pixels + 4 * x),
            _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(r, 16)));
    }
    if (x < width)
        ycbcrKernels(SimdLevel::SSE41)
            .fromPlanesRow(ConstPlaneRows{{in.plane[0] + x, in.plane[1] + x, in.plane[2] + x}},
                           pixels + 4 * x, width - x, k);
}

} // namespace

// Replaces both entries, so it has to run after the lower levels' installers for these kernels to
// remain in the table.
void installYCbCrKernelsAvx2(YCbCrKernels& kernels)
{
    kernels.toPlanesRow = toPlanesRowAvx2;
    kernels.fromPlanesRow = fromPlanesRowAvx2;
}
