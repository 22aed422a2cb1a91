#pragma once
// Row kernels of the per-plane temporal+spatial denoiser, on 16-bit planes
// with four fraction bits. One signature per kernel; the table is filled with
// the scalar versions and overridden per supported instruction-set level.
// All of them are exact integer arithmetic (the one division is of integers
// below 2^24 in single precision, exact as a floor), so every version writes
// the same values. Every kernel works on one or two rows, so frames can be cut
// into row bands.
#include "core/simd.h"

#include <cstddef>
#include <cstdint>

// Blocks of 2x2 samples of rows 2m and 2m+1, for `blocks` blocks:
// difference[c][b] = sum over the block of current - reference in plane c,
// luma[b] = sum over the block of the reference's luma,
// lumaDistance[b] = sum over the block of |current - reference| in luma.
struct BlockDifferencesRow {
    const uint16_t* current[3][2]; // planes Y, Cb, Cr; rows 2m, 2m+1
    const uint16_t* reference[3][2];
    int16_t* difference[3];
    uint16_t* luma;
    uint16_t* lumaDistance;
    int32_t blocks;
};

// One row of the recursive blend, in place in the reference:
// reference += (current - reference) * weight >> 15, rounded as
// (d * weight + 16384) >> 15, with the weight of the sample's block (x / 2).
// A weight of 32767 takes the current sample exactly.
using PlanarTemporalBlendRowFn = void (*)(const uint16_t* current, uint16_t* reference,
                                          const int16_t* weights, int32_t width);
using PlanarBlockDifferencesRowFn = void (*)(const BlockDifferencesRow& row);
// One row of the spatial pass of one plane, output samples x in [0, width):
// over the 3x3 neighbours v of centre c (rows above, row, below; columns
// clamped at the row's ends), weight = max(0, 16 - ((|v - c| * k) >> 16)
// - min(kSpatialGuideMost, (|g(v) - g(c)| * guideGain) >> 16)) with the gains
// of sample x and g the guide plane at the same places (no guide term without
// one); out = floor(sum(w*v)/sum(w) + 1/2). Gains are read for x up to the
// next multiple of 16 past width.
// An edge of the guide takes at most half the weight: across it the plane
// still averages what its own differences allow at half the reach, so that
// a sample whose neighbours all lie across guide edges is not left with all
// its noise.
constexpr int kSpatialGuideMost = 8;
struct SpatialRow {
    const uint16_t* rows[3];   // above, row, below
    const uint16_t* guide[3];  // the same rows of the guide, or all null
    const uint16_t* gain;      // per sample
    const uint16_t* guideGain; // per sample, or null without a guide
    uint16_t* out;
    int32_t width;
};
using PlanarSpatialRowFn = void (*)(const SpatialRow& row);

// The temporal test of one row of blocks. With level = min(luma[b] >> 10,
// kPlanarLevels - 1) and, per plane, d = |difference[c][b]| and its
// sixteenths of the threshold u = min((d * reciprocal[c][level] + 2048)
// >> 12, 64): a block moved where any d exceeds 4 * threshold[c][level], the
// sum of the three u^2 exceeds 12 * 256 or 2 * lumaDistance[b] exceeds
// 3 * distanceThreshold[level]; else it is near where that sum exceeds
// 3 * 256 or lumaDistance[b] exceeds distanceThreshold[level].
// frames[b] (below kPlanarMaxFrames) becomes 0 where it moved, frames[b] / 2
// where it is near, else min(frames[b] + 1, kPlanarMaxFrames - 1); then
// weight[b] = weights[frames[b]]. Thresholds lie in [0, 16383], distance
// thresholds in [0, 10922]; |difference| and lumaDistance are at most
// 4 * 4095.
constexpr int kPlanarLevels = 16;
constexpr int kPlanarMaxFrames = 16;
struct TemporalTestRow {
    const int16_t* difference[3];
    const uint16_t* luma;
    const uint16_t* lumaDistance;
    uint8_t* frames;
    int16_t* weight;
    int32_t blocks;
    const int16_t* threshold[3];      // kPlanarLevels each
    const uint16_t* reciprocal[3];    // kPlanarLevels each
    const int16_t* distanceThreshold; // kPlanarLevels
    const int16_t* weights;           // kPlanarMaxFrames
};
using PlanarTemporalTestRowFn = void (*)(const TemporalTestRow& row);

// The spatial gains of one row of blocks (samples 2b and 2b+1 of each row of
// gains): with level = min(luma sum of block b >> 10, kPlanarLevels - 1) and
// n = frames[b], gain[c] = table[c][level * kPlanarMaxFrames + n] for c < 3,
// and gain[3] = gain[0] >> guideShift.
struct SpatialGainsRow {
    const uint16_t* luma[2]; // rows 2m and 2m+1
    const uint8_t* frames;
    const uint16_t* table[3];
    int guideShift;
    uint16_t* gain[4];
    int32_t blocks;
};
using PlanarSpatialGainsRowFn = void (*)(const SpatialGainsRow& row);

struct PlanarKernels {
    PlanarBlockDifferencesRowFn blockDifferencesRow;
    PlanarTemporalTestRowFn temporalTestRow;
    PlanarTemporalBlendRowFn temporalBlendRow;
    PlanarSpatialGainsRowFn spatialGainsRow;
    PlanarSpatialRowFn spatialRow;
};

// The family: every level's table, for the kernel tests.
const KernelFamily<PlanarKernels>& planarKernelFamily();
// The kernels of a level (capped at what this build and processor support).
const PlanarKernels& planarKernels(SimdLevel level);
// The kernels of the level in use (simdLevel()).
const PlanarKernels& planarKernels();

// The spatial pass over output samples [first, last) of a row; the
// scalar kernel is this over the whole row, SIMD versions use it at the ends.
void spatialSpanScalar(const SpatialRow& row, int32_t first, int32_t last);

// Per-level overrides, applied in ascending order by planarKernelFamily.
void installPlanarKernelsSse2(PlanarKernels& kernels);
void installPlanarKernelsSse41(PlanarKernels& kernels);
#ifdef VYR_HAVE_AVX2
void installPlanarKernelsAvx2(PlanarKernels& kernels);
#endif
