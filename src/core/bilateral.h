#pragma once
#include "core/denoiser.h"

// The edge-preserving bilateral filter: a temporal pass over three frames and
// separable horizontal and vertical passes of radius `level`. Implemented by
// BilateralCPU and BilateralGLSL, which share the strength mapping here.
// Both deliver the frame before the current one.
class Bilateral : public IDenoiser {
public:
    struct Parameters : IDenoiser::IParameters {
        int32_t spatial = 0;
        int32_t photometric = 0;
    };

    int32_t level = 3;
    int32_t maxLevel = 3;
    int32_t spatial = 50;
    int32_t photometric = 65;

    bool query(int32_t* value, int32_t argument) override;

protected:
    Bilateral() = default;
    ~Bilateral() = default;
};
