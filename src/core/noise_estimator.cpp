#include "core/noise_estimator.h"

namespace NE {

void INoiseEstimator::init(int32_t newWidth, int32_t newHeight)
{
    width = newWidth;
    height = newHeight;
    pixelCount = newWidth * newHeight;
    results[0] = 0.0f;
    results[1] = 0.0f;
}

void INoiseEstimator::getResults(float* first, float* second, float* third)
{
    *first = results[0];
    *second = results[1];
    *third = results[2];
}

} // namespace NE
