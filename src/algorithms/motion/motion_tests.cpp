#include "algorithms/motion/motion_tests.h"

#include <algorithm>
#include <cmath>

namespace {

// The search's cost per sample of distance from the predicted vector (or
// from none), in deviations of the luma noise.
constexpr double kPenalty = 2.0;
// A vector takes a fraction where the difference one sample off rises by
// this share of the difference that noise alone gives a block.
constexpr double kLeastRise = 0.1;

} // namespace

MotionTests motionTests(const float lumaLevel[kPlanarLevels], double leastLevel, double test,
                        double spread, float bias)
{
    const double scale =
        1.0 + 0.5 * std::min(std::max(std::isfinite(bias) ? bias : 0.0f, -1.0f), 1.0f);
    MotionTests t;
    double most = 0.0;
    for (int l = 0; l < kPlanarLevels; ++l) {
        // The mean magnitude of a sample's difference is about 0.8 times its
        // deviation; 64 samples with four fraction bits.
        const double level = std::max<double>(lumaLevel[l], leastLevel);
        t.vectorLimit[l] =
            static_cast<uint32_t>(test * scale * 64.0 * 16.0 * 0.8 * spread * level + 0.5);
        most = std::max(most, level);
    }
    t.penalty = static_cast<uint32_t>(kPenalty * 16.0 * most + 0.5);
    t.leastRise = static_cast<uint32_t>(kLeastRise * 64.0 * 16.0 * 0.8 * spread * most + 0.5);
    return t;
}
