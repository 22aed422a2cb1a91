/*
 * Replaces each sample of a row with a weighted mean of its 3x3 neighbourhood, sixteen columns at
 * a time. A neighbour's weight falls as it differs more from the centre, and can fall further with
 * the difference in a guide plane. The guided or plain build is picked once per row; its column
 * loop runs the vector step and leaves the edges to the scalar span.
 */
#include "cpu/planar_kernels.h"

#include <immintrin.h>

#include <algorithm>

namespace {

__m256i load(const uint16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen output samples from x on. The centre always weighs 16.
template <bool guided>
inline __attribute__((always_inline)) void spatialStepAvx2(const SpatialRow& row, int32_t x)
{
    const __m256i sixteen = _mm256_set1_epi16(16);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i centre = load(row.rows[1] + x);
    const __m256i gain = load(row.gain + x);
    const __m256i guideCentre = guided ? load(row.guide[1] + x) : zero;
    const __m256i guideGain = guided ? load(row.guideGain + x) : zero;
    const __m256i guideMost = _mm256_set1_epi16(kSpatialGuideMost);
    // Unpacking works within each 128-bit half, so sumLow holds samples 0-3 and 8-11. The final
    // pack works by halves too and restores the order.
    __m256i sumLow = _mm256_slli_epi32(_mm256_unpacklo_epi16(centre, zero), 4);
    __m256i sumHigh = _mm256_slli_epi32(_mm256_unpackhi_epi16(centre, zero), 4);
    __m256i weights = sixteen;
    // The other eight neighbours in pairs, their products summed by one
    // multiply-add (weights <= 16, samples < 4096).
    auto weight = [&](int r, int dx, __m256i v) __attribute__((always_inline))
    {
        const __m256i distance = _mm256_abs_epi16(_mm256_sub_epi16(v, centre));
        // The high product is distance * gain >> 16: distance 100 with gain 2000 takes off 3 and
        // leaves 13. The saturating subtraction stops at 0.
        __m256i w = _mm256_subs_epu16(sixteen, _mm256_mulhi_epu16(distance, gain));
        if (guided) {
            const __m256i guideDistance =
                _mm256_abs_epi16(_mm256_sub_epi16(load(row.guide[r] + x + dx), guideCentre));
            w = _mm256_subs_epu16(
                w, _mm256_min_epu16(_mm256_mulhi_epu16(guideDistance, guideGain), guideMost));
        }
        return w;
    };
    auto pair = [&](int r0, int dx0, int r1, int dx1) __attribute__((always_inline))
    {
        const __m256i v0 = load(row.rows[r0] + x + dx0), v1 = load(row.rows[r1] + x + dx1);
        const __m256i w0 = weight(r0, dx0, v0), w1 = weight(r1, dx1, v1);
        weights = _mm256_add_epi16(weights, _mm256_add_epi16(w0, w1));
        sumLow = _mm256_add_epi32(sumLow, _mm256_madd_epi16(_mm256_unpacklo_epi16(w0, w1),
                                                            _mm256_unpacklo_epi16(v0, v1)));
        sumHigh = _mm256_add_epi32(sumHigh, _mm256_madd_epi16(_mm256_unpackhi_epi16(w0, w1),
                                                              _mm256_unpackhi_epi16(v0, v1)));
    };
    pair(0, -1, 0, 0);
    pair(0, 1, 1, -1);
    pair(1, 1, 2, -1);
    pair(2, 0, 2, 1);
    auto divide = [&](__m256i sum, __m256i w) {
        // Computes (2 * sum + w) / (2 * w), truncated, which rounds halves up: sum 168 with w 16
        // gives 352 / 32 = 11. The centre's 16 keeps w above zero, and the values stay below 2^24,
        // exact as floats.
        const __m256 numerator = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_slli_epi32(sum, 1), w));
        const __m256 denominator = _mm256_cvtepi32_ps(_mm256_slli_epi32(w, 1));
        return _mm256_cvttps_epi32(_mm256_div_ps(numerator, denominator));
    };
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.out + x),
                        _mm256_packus_epi32(divide(sumLow, _mm256_unpacklo_epi16(weights, zero)),
                                            divide(sumHigh, _mm256_unpackhi_epi16(weights, zero))));
}

template <bool guided> void spatialColumnsAvx2(const SpatialRow& row)
{
    const int32_t width = row.width;
    int32_t x = 1;
    for (; x + 16 <= width - 1; x += 16)
        spatialStepAvx2<guided>(row, x);
    // With width 40, steps at 1 and 17 leave x at 33; one more at 23 covers 23..38. Requiring x >
    // 1 means a full step fitted, so the moved-back start is at least 1; narrower rows stay scalar
    // from column 1.
    if (x > 1 && x < width - 1) {
        spatialStepAvx2<guided>(row, width - 1 - 16);
        x = width - 1;
    }
    spatialSpanScalar(row, 0, std::min(1, width));
    spatialSpanScalar(row, x, width);
}

// The columns whose neighbours are all inside the row, sixteen per step,
// the last step moved back to end at the last such column (it writes some
// outputs twice, the same values); the two end columns go through the
// scalar span.
void spatialRowAvx2(const SpatialRow& row)
{
    // guide[0] alone decides; the guided build also reads guide[1], guide[2] and guideGain.
    if (row.guide[0] != nullptr)
        spatialColumnsAvx2<true>(row);
    else
        spatialColumnsAvx2<false>(row);
}

} // namespace

void installPlanarKernelsAvx2(PlanarKernels& kernels)
{
    kernels.spatialRow = spatialRowAvx2;
}
