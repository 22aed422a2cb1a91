#include "algorithms/bilateral/bilateral.h"

#include "core/numeric.h"

#include <cmath>
#include <limits>

namespace {
// Single-precision constants, used widened to double.
constexpr float kSpatialBase = 0.4f;
constexpr float kSpatialPerStep = 0.02f;
constexpr float kPhotometricBase = 0.01f;
constexpr float kPhotometricPerStep = 0.0004f;
constexpr float kLevels = 255.0f;

constexpr float kNoiseToRange = 0.003946666f;
constexpr float kRangeOffset = 0.008097777f;
constexpr float kNoiseToSpace = 0.19259f;
constexpr float kSpaceOffset = 0.16949f;

// -0.5/sigma^2 rounded to single. sigma^2 == 0 gives -inf, an infinite or NaN
// sigma gives 0 (a flat Gaussian) rather than NaN.
float coefficientOf(float sigma)
{
    const double s = sigma;
    if (!std::isfinite(s))
        return 0.0f;
    return static_cast<float>(-0.5 / (s * s));
}
} // namespace

Bilateral::Gaussians Bilateral::gaussians(int32_t spatial, int32_t photometric)
{
    Gaussians g;
    g.spatialSigma = static_cast<float>(static_cast<double>(kSpatialBase) +
                                        static_cast<double>(kSpatialPerStep) * spatial);
    g.photometricSigma =
        static_cast<float>((static_cast<double>(kPhotometricBase) +
                            static_cast<double>(kPhotometricPerStep) * photometric) *
                           static_cast<double>(kLevels));
    g.spatialCoefficient = coefficientOf(g.spatialSigma);
    g.photometricCoefficient = coefficientOf(g.photometricSigma);
    return g;
}

float Bilateral::gaussianWeight(float coefficient, int32_t distanceSquared)
{
    if (distanceSquared == 0)
        return 1.0f; // also for a coefficient of -inf, where the product would be NaN
    const float exponent = static_cast<float>(static_cast<double>(coefficient) * distanceSquared);
    if (std::isnan(exponent))
        return 0.0f;
    return static_cast<float>(std::exp(static_cast<double>(exponent))); // exp(-inf) = 0
}

void Bilateral::adjustedStrengths(float noise, float bias, int32_t& spatial, int32_t& photometric)
{
    const float c =
        static_cast<float>(static_cast<double>(noise) * (1.0 + 0.25 * static_cast<double>(bias)));
    const float t = static_cast<float>(static_cast<double>(kNoiseToRange) * c +
                                       static_cast<double>(kRangeOffset));
    photometric =
        saturatingTruncate((static_cast<double>(t) - static_cast<double>(kPhotometricBase)) /
                               static_cast<double>(kPhotometricPerStep) +
                           0.5);
    // A negative c (a negative noise level or a bias below -4, which only a
    // script can give) takes the root of 0, the value at c = 0, instead of NaN.
    const float root = c < 0.0f ? 0.0f : static_cast<float>(std::sqrt(static_cast<double>(c)));
    const float u = static_cast<float>(static_cast<double>(kNoiseToSpace) * root +
                                       static_cast<double>(kSpaceOffset));
    spatial = saturatingTruncate((static_cast<double>(u) - static_cast<double>(kSpatialBase)) /
                                     static_cast<double>(kSpatialPerStep) +
                                 0.5);
}

void Bilateral::applyAdjustment(float noise, float bias)
{
    adjustedStrengths(noise, bias, spatial, photometric);
}

bool Bilateral::applyParameters(const IParameters* parameters)
{
    const auto* record = dynamic_cast<const Parameters*>(parameters);
    if (!record)
        return false;
    spatial = record->spatial;
    photometric = record->photometric;
    return true;
}

bool Bilateral::query(int32_t* value, int32_t)
{
    if (value)
        *value = 0;
    return false;
}
