#pragma once
#include <cstdint>

namespace NE {

// Measures the noise level of a luma plane; results[0] is the level.
class INoiseEstimator {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelCount = 0;
    float results[3] = {0.0f, 0.0f, 0.0f};

    INoiseEstimator() = default;
    INoiseEstimator(const INoiseEstimator&) = delete;
    INoiseEstimator& operator=(const INoiseEstimator&) = delete;

    virtual ~INoiseEstimator() = default;
    virtual void init(int32_t width, int32_t height);
    virtual void release() {}
    // luma: `width` x `height` bytes, pitch = width. The two further arguments
    // are reserved; callers pass 0.
    virtual void estimate(const uint8_t* luma, int32_t reserved1, int32_t reserved2) = 0;
    virtual void getResults(float* first, float* second, float* third);
};

} // namespace NE
