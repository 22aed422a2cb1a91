#include "cpu/planar_kernels.h"

#include <smmintrin.h>

#include <algorithm>

namespace {

__m128i load(const uint16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Eight blocks (sixteen samples) per step: the two rows' differences, then
// neighbouring samples added pairwise.
void blockDifferencesRowSse41(const BlockDifferencesRow& row)
{
    int32_t b = 0;
    for (; b + 8 <= row.blocks; b += 8) {
        const int32_t x = 2 * b;
        for (int c = 0; c < 3; ++c) {
            __m128i halves[2];
            for (int h = 0; h < 2; ++h) {
                const int32_t at = x + 8 * h;
                halves[h] = _mm_add_epi16(
                    _mm_sub_epi16(load(row.current[c][0] + at), load(row.reference[c][0] + at)),
                    _mm_sub_epi16(load(row.current[c][1] + at), load(row.reference[c][1] + at)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row.difference[c] + b),
                             _mm_hadd_epi16(halves[0], halves[1]));
        }
        __m128i distances[2];
        for (int h = 0; h < 2; ++h) {
            const int32_t at = x + 8 * h;
            distances[h] =
                _mm_add_epi16(_mm_abs_epi16(_mm_sub_epi16(load(row.current[0][0] + at),
                                                          load(row.reference[0][0] + at))),
                              _mm_abs_epi16(_mm_sub_epi16(load(row.current[0][1] + at),
                                                          load(row.reference[0][1] + at))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row.lumaDistance + b),
                         _mm_hadd_epi16(distances[0], distances[1]));
        const __m128i low =
            _mm_add_epi16(load(row.reference[0][0] + x), load(row.reference[0][1] + x));
        const __m128i high =
            _mm_add_epi16(load(row.reference[0][0] + x + 8), load(row.reference[0][1] + x + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row.luma + b), _mm_hadd_epi16(low, high));
    }
    if (b < row.blocks) {
        BlockDifferencesRow rest = row;
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 2; ++r) {
                rest.current[c][r] += 2 * b;
                rest.reference[c][r] += 2 * b;
            }
            rest.difference[c] += b;
        }
        rest.luma += b;
        rest.lumaDistance += b;
        rest.blocks = row.blocks - b;
        planarKernels(SimdLevel::Scalar).blockDifferencesRow(rest);
    }
}

// Eight samples per step; the rounding multiply is exactly (d*w + 16384) >> 15.
void temporalBlendRowSse41(const uint16_t* current, uint16_t* reference, const int16_t* weights,
                           int32_t width)
{
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + x / 2));
        const __m128i r = load(reference + x);
        const __m128i d = _mm_sub_epi16(load(current + x), r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(reference + x),
                         _mm_add_epi16(r, _mm_mulhrs_epi16(d, _mm_unpacklo_epi16(w, w))));
    }
    if (x < width)
        planarKernels(SimdLevel::Scalar)
            .temporalBlendRow(current + x, reference + x, weights + x / 2, width - x);
}

// Eight samples per step over the columns whose neighbours are all inside
// the row; the ends go through the scalar span.
void spatialRowSse41(const SpatialRow& row)
{
    const __m128i sixteen = _mm_set1_epi16(16);
    const __m128i zero = _mm_setzero_si128();
    const __m128i guideMost = _mm_set1_epi16(kSpatialGuideMost);
    const bool guided = row.guide[0] != nullptr;
    const int32_t width = row.width;
    int32_t x = 1;
    for (; x + 8 <= width - 1; x += 8) {
        const __m128i centre = load(row.rows[1] + x);
        const __m128i gain = load(row.gain + x);
        const __m128i guideCentre = guided ? load(row.guide[1] + x) : zero;
        const __m128i guideGain = guided ? load(row.guideGain + x) : zero;
        __m128i sumLow = zero, sumHigh = zero, weights = zero;
        for (int r = 0; r < 3; ++r)
            for (int dx = -1; dx <= 1; ++dx) {
                const __m128i v = load(row.rows[r] + x + dx);
                const __m128i distance = _mm_abs_epi16(_mm_sub_epi16(v, centre));
                __m128i w = _mm_subs_epu16(sixteen, _mm_mulhi_epu16(distance, gain));
                if (guided) {
                    const __m128i guideDistance =
                        _mm_abs_epi16(_mm_sub_epi16(load(row.guide[r] + x + dx), guideCentre));
                    w = _mm_subs_epu16(
                        w, _mm_min_epu16(_mm_mulhi_epu16(guideDistance, guideGain), guideMost));
                }
                const __m128i product = _mm_mullo_epi16(w, v); // below 2^16
                sumLow = _mm_add_epi32(sumLow, _mm_unpacklo_epi16(product, zero));
                sumHigh = _mm_add_epi32(sumHigh, _mm_unpackhi_epi16(product, zero));
                weights = _mm_add_epi16(weights, w);
            }
        auto divide = [&](__m128i sum, __m128i w) {
            const __m128 numerator = _mm_cvtepi32_ps(_mm_add_epi32(_mm_slli_epi32(sum, 1), w));
            const __m128 denominator = _mm_cvtepi32_ps(_mm_slli_epi32(w, 1));
            return _mm_cvttps_epi32(_mm_div_ps(numerator, denominator));
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row.out + x),
                         _mm_packus_epi32(divide(sumLow, _mm_unpacklo_epi16(weights, zero)),
                                          divide(sumHigh, _mm_unpackhi_epi16(weights, zero))));
    }
    spatialSpanScalar(row, 0, std::min(1, width));
    spatialSpanScalar(row, x, width);
}

} // namespace

void installPlanarKernelsSse41(PlanarKernels& kernels)
{
    kernels.blockDifferencesRow = blockDifferencesRowSse41;
    kernels.temporalBlendRow = temporalBlendRowSse41;
    kernels.spatialRow = spatialRowSse41;
}
