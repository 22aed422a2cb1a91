#include "core/noise_estimator.h"

#include <limits>
#include <new>

namespace NE {

void INoiseEstimator::init(int32_t newWidth, int32_t newHeight)
{
    width = newWidth;
    height = newHeight;
    // A plane whose pixel count does not fit the count's type cannot be held.
    const int64_t count = static_cast<int64_t>(newWidth) * newHeight;
    if (count < 0 || count > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    pixelCount = static_cast<int32_t>(count);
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
