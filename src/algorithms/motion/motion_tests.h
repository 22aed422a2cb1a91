#pragma once
// The motion tests of a denoiser along motion, from its luma noise: per luma
// level the largest difference of an 8x8 block at its vector that the noise
// explains, and the estimator's penalty and least rise (MotionEstimator).
#include "algorithms/noise_model/planar_kernels.h"

#include <cstdint>

struct MotionTests {
    uint32_t vectorLimit[kPlanarLevels] = {};
    uint32_t penalty = 0, leastRise = 0;
};

// lumaLevel: the luma noise per level (8-bit units), taken no lower than
// leastLevel; test: the limit in times what noise gives a block whose two
// sides' differences have `spread` times the deviation of one sample's
// noise; bias -1 .. +1 as for the tables.
MotionTests motionTests(const float lumaLevel[kPlanarLevels], double leastLevel, double test,
                        double spread, float bias);
