#include "algorithms/vyr/vyr_denoiser.h"

#include "core/numeric.h"

namespace {
// Single-precision constants, used widened to double.
constexpr float kThresholdPerNoise = 27.845f;
constexpr float kLinearLimit = 4.615f;
constexpr float kQuadratic = 0.553f;
constexpr float kLinear = 3.538f;
constexpr float kOffset = 9.164f;
} // namespace

void VyrDenoiser::adjust(float noise, float bias)
{
    const float c = static_cast<float>((static_cast<double>(bias) * 0.25 + 1.0) * noise);
    // Extreme biases (only a script can make them) push c far past any useful
    // threshold; the conversion saturates instead of overflowing.
    temporalThreshold = saturatingTruncate(static_cast<double>(c) * kThresholdPerNoise + 0.5);
    if (c < kLinearLimit)
        spatialStrength = c;
    else
        spatialStrength = static_cast<float>(
            static_cast<double>(c) * (static_cast<double>(kQuadratic) * c - kLinear) + kOffset);
}

void VyrDenoiser::setParameters(const IParameters* parameters)
{
    const auto* record = dynamic_cast<const Parameters*>(parameters);
    if (!record)
        return; // a record of the other algorithm carries nothing for us
    temporalThreshold = record->temporalThreshold;
    spatialStrength = static_cast<float>(record->spatialStrength);
    temporalEnabled = record->temporalEnabled;
    spatialEnabled = record->spatialEnabled;
}

bool VyrDenoiser::query(int32_t* value, int32_t)
{
    if (value)
        *value = 0;
    return false;
}
