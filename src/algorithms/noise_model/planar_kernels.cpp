/*
 * Holds the plain C++ row kernels of the temporal and spatial steps and the table that offers them
 * beside the SIMD sets. For a row of 2x2 blocks, the differences feed the test, the test sets
 * frame counts and weights, and the blend applies those weights to the reference. The gains are
 * then looked up from the blended luma and the counts, and steer the 3x3 filter. The arithmetic is
 * fixed point, apart from the filter's final division.
 */
#include "algorithms/noise_model/planar_kernels.h"

#include <algorithm>
#include <cstdlib>

namespace {

void blockDifferencesRowScalar(const BlockDifferencesRow& row)
{
    for (int32_t b = 0; b < row.blocks; ++b) {
        const int32_t x = 2 * b;
        for (int c = 0; c < 3; ++c) {
            int32_t sum = 0;
            for (int r = 0; r < 2; ++r)
                sum += (row.current[c][r][x] - row.reference[c][r][x]) +
                       (row.current[c][r][x + 1] - row.reference[c][r][x + 1]);
            // The sum fits int16_t while each of the four differences stays within 8191 in
            // magnitude.
            row.difference[c][b] = static_cast<int16_t>(sum);
        }
        int32_t distance = 0;
        // Signed differences can cancel where magnitudes do not: +40, -40, +40, -40 sums to 0
        // above but gives a distance of 160 here.
        for (int r = 0; r < 2; ++r)
            distance += std::abs(row.current[0][r][x] - row.reference[0][r][x]) +
                        std::abs(row.current[0][r][x + 1] - row.reference[0][r][x + 1]);
        row.lumaDistance[b] = static_cast<uint16_t>(distance);
        row.luma[b] = static_cast<uint16_t>(row.reference[0][0][x] + row.reference[0][0][x + 1] +
                                            row.reference[0][1][x] + row.reference[0][1][x + 1]);
    }
}

void temporalTestRowScalar(const TemporalTestRow& row)
{
    for (int32_t b = 0; b < row.blocks; ++b) {
        // Shifting the sum of four by 10 divides their mean by 256: four samples of 2000 give 8000
        // >> 10 = level 7.
        const int level = std::min(row.luma[b] >> 10, kPlanarLevels - 1);
        int worst = 0; // 0 noise, 1 near, 2 moved
        int32_t sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t d = std::abs(row.difference[c][b]);
            if (d > 4 * row.threshold[c][level])
                worst = 2;
            // A value of 16 is one unit of the test. The cap of 64 is enough for one plane alone
            // to count as moved, since 64 * 64 = 4096 exceeds 12 * 256 = 3072.
            const int32_t u = std::min((d * row.reciprocal[c][level] + 2048) >> 12, 64);
            sum += u * u;
        }
        // The planes are judged together: values 20, 10 and 10 sum to 600, within 768, although
        // the first exceeds 16.
        worst = std::max(worst, sum <= 3 * 256 ? 0 : sum <= 12 * 256 ? 1 : 2);
        const int32_t distance = row.lumaDistance[b], limit = row.distanceThreshold[level];
        // Near reaches up to one and a half times the limit: with a limit of 100, 150 is near and
        // 151 has moved.
        worst = std::max(worst, distance <= limit ? 0 : 2 * distance <= 3 * limit ? 1 : 2);
        int n = row.frames[b];
        // A count of 7 becomes 8, 3 or 0. The cap keeps it a valid column of the gain tables,
        // which have kPlanarMaxFrames entries per level.
        n = worst == 0 ? std::min(n + 1, kPlanarMaxFrames - 1) : worst == 1 ? n / 2 : 0;
        row.frames[b] = static_cast<uint8_t>(n);
        row.weight[b] = row.weights[n];
    }
}

void temporalBlendRowScalar(const uint16_t* current, uint16_t* reference, const int16_t* weights,
                            int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        const int32_t d = current[x] - reference[x];
        // Weights have 15 fraction bits: reference 1000, current 1100 and weight 16384 give 1050.
        reference[x] = static_cast<uint16_t>(reference[x] + ((d * weights[x / 2] + 16384) >> 15));
    }
}

void spatialGainsRowScalar(const SpatialGainsRow& row)
{
    for (int32_t b = 0; b < row.blocks; ++b) {
        const int32_t x = 2 * b;
        const int32_t sum =
            row.luma[0][x] + row.luma[0][x + 1] + row.luma[1][x] + row.luma[1][x + 1];
        const int index = std::min(sum >> 10, kPlanarLevels - 1) * kPlanarMaxFrames + row.frames[b];
        uint16_t gains[4];
        for (int c = 0; c < 3; ++c)
            gains[c] = row.table[c][index];
        gains[3] = static_cast<uint16_t>(gains[0] >> row.guideShift);
        // Each gain is written twice so that the spatial filter can index it by sample.
        for (int c = 0; c < 4; ++c)
            row.gain[c][x] = row.gain[c][x + 1] = gains[c];
    }
}

void spatialRowScalar(const SpatialRow& row)
{
    spatialSpanScalar(row, 0, row.width);
}

} // namespace

// Filters samples [first, last) of a row. The edge columns are clamped against row.width, not the
// span, so a part of a row comes out as it would in a whole one.
void spatialSpanScalar(const SpatialRow& row, int32_t first, int32_t last)
{
    const bool guided = row.guide[0] != nullptr;
    for (int32_t x = first; x < last; ++x) {
        const int32_t centre = row.rows[1][x];
        const int32_t guideCentre = guided ? row.guide[1][x] : 0;
        const uint32_t gain = row.gain[x];
        const uint32_t guideGain = guided ? row.guideGain[x] : 0;
        const int32_t columns[3] = {std::max(x - 1, 0), x, std::min(x + 1, row.width - 1)};
        int32_t sum = 0, weights = 0;
        for (int r = 0; r < 3; ++r)
            for (int32_t column : columns) {
                const int32_t v = row.rows[r][column];
                const uint32_t distance = static_cast<uint32_t>(std::abs(v - centre));
                // The product is unsigned because two 16-bit factors can exceed int32_t. A
                // distance of 100 at gain 2048 takes off 3 and leaves 13.
                int32_t w = 16 - static_cast<int32_t>((distance * gain) >> 16);
                if (guided) {
                    const uint32_t guideDistance =
                        static_cast<uint32_t>(std::abs(row.guide[r][column] - guideCentre));
                    w -= std::min(kSpatialGuideMost,
                                  static_cast<int32_t>((guideDistance * guideGain) >> 16));
                }
                w = std::max(w, 0);
                sum += w * v;
                weights += w;
            }
        // This is sum / weights rounded to nearest. The centre always weighs 16, so the divisor is
        // never zero.
        row.out[x] = static_cast<uint16_t>(static_cast<float>(2 * sum + weights) /
                                           static_cast<float>(2 * weights));
    }
}

const KernelFamily<PlanarKernels>& planarKernelFamily()
{
    // Built once on the first call, even if several threads arrive together.
    static const KernelFamily<PlanarKernels> family(
        PlanarKernels{blockDifferencesRowScalar, temporalTestRowScalar, temporalBlendRowScalar,
                      spatialGainsRowScalar, spatialRowScalar},
        {
            {SimdLevel::SSE2, installPlanarKernelsSse2},
            {SimdLevel::SSE41, installPlanarKernelsSse41},
#ifdef VYR_HAVE_AVX2
            {SimdLevel::AVX2, installPlanarKernelsAvx2},
#endif
        });
    return family;
}

const PlanarKernels& planarKernels(SimdLevel level)
{
    return planarKernelFamily()(level);
}

const PlanarKernels& planarKernels()
{
    return planarKernelFamily()();
}
