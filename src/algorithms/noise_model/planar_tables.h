#pragma once
// The look-up tables of the per-plane temporal test and spatial pass, from
// the measured noise: per plane and luma level the block-sum threshold of the
// temporal test and its reciprocal, the luma distance threshold, the blend
// weight per number of frames averaged, and the spatial gain per level and
// number of frames. The denoisers that run the planar kernels share them.
#include "algorithms/noise_model/planar_kernels.h"
#include "analysis/noise_model.h"

#include <cstdint>

// The constants that turn noise levels into tables.
struct PlanarTuning {
    // A plane's temporal threshold is `motion` times the deviation that noise
    // alone gives its block difference (see temporalTestRow).
    double motion = 1.2;
    // The same for the block's sum of absolute luma differences, which sees
    // changes that cancel in the block's mean: noise alone gives it a mean of
    // about 3.8 and a deviation of about 1.4 deviations of the pixel noise.
    double distance = 4.0;
    // Whatever the model reads, a block whose luma changed by more than 40
    // levels a sample on average moved (texture read as noise must not smear).
    double mostDistance = 4 * 16 * 40.0;
    // Correlated noise makes the four differences of a block alike, so their
    // sum spreads more: the distance threshold grows by this share for noise
    // whose 2x2 mean keeps all its deviation (none for white noise).
    double distanceCorrelated = 0.0;
    // The spatial weights reach 0 at this many deviations of the noise left,
    // in luma and in chroma; never beyond 96 levels (texture read as noise
    // must not be blurred away).
    double range = 4.0;
    double rangeChroma = 5.0;
    double mostReach = 16 * 96.0;
    // The least noise the spatial pass assumes, in 8-bit units: what
    // compression and rounding leave even where the model reads none.
    double leastLevel = 1.5;
    double leastLevelChroma = 2.0;
    // Passes of the 3x3 spatial filter: white noise takes `passes`, noise
    // whose coarse reading is more than `correlated` times its fine one
    // `correlatedPasses`.
    int passes = 2;
    int correlatedPasses = 4;
    // The luma's passes for correlated noise; 0: `correlatedPasses`.
    int lumaCorrelatedPasses = 0;
    float correlated = 2.0f;
};

struct PlanarTables {
    static constexpr int kLevels = kPlanarLevels;
    static constexpr int kMaxFrames = kPlanarMaxFrames;

    PlanarTables();

    // One level for all planes and intensities (white noise).
    void setLevel(float noise, float bias, const PlanarTuning& tuning);
    // The levels of a measured profile; one that is not valid leaves the
    // tables as they were.
    void setProfile(const NE::NoiseProfile& profile, float bias, const PlanarTuning& tuning);
    // level: the noise's deviation per plane and luma level; blockLevel: the
    // deviation of its 2x2 mean, which the temporal test sees; bias -1 .. +1.
    void setLevels(const float level[3][kLevels], const float blockLevel[3][kLevels],
                   const float correlation[3], float bias, const PlanarTuning& tuning);

    // Per plane and luma level: the block-sum threshold of the temporal test.
    int16_t threshold[3][kLevels] = {};
    // 65536 / threshold (thresholds from 2): (|difference| * reciprocal) >> 12
    // is the difference in sixteenths of the threshold, in 16 bits.
    uint16_t reciprocal[3][kLevels] = {};
    // The same for the block's sum of absolute luma differences.
    int16_t distanceThreshold[kLevels] = {};
    // The blend weight per number of frames averaged.
    int16_t blendWeights[kMaxFrames] = {};
    // The spatial gain per plane, luma level and frames averaged (0: none).
    uint16_t spatialGain[3][kLevels][kMaxFrames] = {};
    int spatialPasses[3] = {};
    // The noise per luma level of the luma, in 8-bit units, as last set.
    float lumaLevel[kLevels] = {};

    // The temporal test of the blocks whose differences `row` holds, against
    // these thresholds: frames and weight per block, from the weight per
    // number of frames `weights`.
    TemporalTestRow testRow(const BlockDifferencesRow& row, uint8_t* frames, int16_t* weight,
                            const int16_t* weights) const;
};
