#include "analysis/ycbcr.h"

#include <smmintrin.h>

namespace {

// Eight pixels per step: the bytes widened to 16 bits, one multiply-add per
// plane and pixel pair, the pairs added horizontally.
void toPlanesRowSse41(const uint8_t* pixels, PlaneRows out, int32_t width,
                      const YCbCrCoefficients& k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi32(4095);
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
            __m128i low = _mm_hadd_epi32(_mm_madd_epi16(p01, coefficients[c]),
                                         _mm_madd_epi16(p23, coefficients[c]));
            __m128i high = _mm_hadd_epi32(_mm_madd_epi16(p45, coefficients[c]),
                                          _mm_madd_epi16(p67, coefficients[c]));
            low = _mm_min_epi32(
                _mm_max_epi32(_mm_srai_epi32(_mm_add_epi32(low, offsets[c]), 10), zero), top);
            high = _mm_min_epi32(
                _mm_max_epi32(_mm_srai_epi32(_mm_add_epi32(high, offsets[c]), 10), zero), top);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.plane[c] + x),
                             _mm_packus_epi32(low, high));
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
void fromPlanesRowSse41(ConstPlaneRows in, uint8_t* pixels, int32_t width,
                        const YCbCrCoefficients& k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi32(255);
    const __m128i chromaZero = _mm_set1_epi32(kChromaZero);
    const __m128i round = _mm_set1_epi32(32768);
    const __m128i crToRed = _mm_set1_epi32(k.crToRed), cbToBlue = _mm_set1_epi32(k.cbToBlue);
    const __m128i cbToGreen = _mm_set1_epi32(k.cbToGreen), crToGreen = _mm_set1_epi32(k.crToGreen);
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        auto load = [&](int c) {
            return _mm_cvtepu16_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.plane[c] + x)));
        };
        const __m128i y = _mm_add_epi32(_mm_slli_epi32(load(0), 12), round);
        const __m128i cb = _mm_sub_epi32(load(1), chromaZero);
        const __m128i cr = _mm_sub_epi32(load(2), chromaZero);
        auto channel = [&](__m128i v) {
            return _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(v, 16), zero), top);
        };
        const __m128i b = channel(_mm_add_epi32(y, _mm_mullo_epi32(cbToBlue, cb)));
        const __m128i g = channel(_mm_sub_epi32(_mm_sub_epi32(y, _mm_mullo_epi32(cbToGreen, cb)),
                                                _mm_mullo_epi32(crToGreen, cr)));
        const __m128i r = channel(_mm_add_epi32(y, _mm_mullo_epi32(crToRed, cr)));
        const __m128i bgr =
            _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_slli_epi32(r, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 4 * x), bgr);
    }
    if (x < width) {
        const YCbCrKernels& scalar = ycbcrKernels(SimdLevel::Scalar);
        scalar.fromPlanesRow(ConstPlaneRows{{in.plane[0] + x, in.plane[1] + x, in.plane[2] + x}},
                             pixels + 4 * x, width - x, k);
    }
}

} // namespace

void installYCbCrKernelsSse41(YCbCrKernels& kernels)
{
    kernels.toPlanesRow = toPlanesRowSse41;
    kernels.fromPlanesRow = fromPlanesRowSse41;
}
