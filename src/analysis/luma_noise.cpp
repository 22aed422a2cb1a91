#include "analysis/luma_noise.h"

#include "analysis/extract_luma.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace NE {

void LumaNoise::init(int32_t width, int32_t height)
{
    // A size beyond what can be addressed fails like any other allocation.
    const int64_t bytes = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    if (static_cast<uint64_t>(bytes) > PTRDIFF_MAX)
        throw std::bad_alloc();
    luma_.reset(new uint8_t[static_cast<size_t>(bytes)]);
    estimator_.init(width, height);
}

void LumaNoise::release()
{
    estimator_.release();
    luma_.reset();
}

float LumaNoise::measure(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    extractLuma(pixels, luma_.get(), width, height, pitch, width);
    estimator_.estimate(luma_.get(), 0, 0);
    float noise = 0.0f, second = 0.0f, third = 0.0f;
    estimator_.getResults(&noise, &second, &third);
    return noise;
}

} // namespace NE
