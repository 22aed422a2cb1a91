#pragma once
#include "core/denoiser.h"

// The temporal+spatial denoiser: a motion-adaptive recursive blend with the
// previous output, then a variance-steered 3x3 smoothing. Implemented by
// VyrDenoiserCPU and VyrDenoiserGLSL, which share the strength mapping here.
class VyrDenoiser : public IDenoiser {
public:
    struct Parameters : IDenoiser::IParameters {
        int32_t temporalThreshold = 0;
        int32_t spatialStrength = 0;
        bool temporalEnabled = false;
        bool spatialEnabled = false;
    };

    bool temporalEnabled = true;
    bool spatialEnabled = true;
    float spatialStrength = 20.0f;
    int32_t temporalThreshold = 30;

    void adjust(float noise, float bias) override;
    void setParameters(const IParameters* parameters) override;
    bool query(int32_t* value, int32_t argument) override;

protected:
    VyrDenoiser() = default;
    ~VyrDenoiser() = default;
};
