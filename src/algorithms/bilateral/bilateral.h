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

    // The two Gaussians that the strengths select: widths in pixels and in
    // channel levels, and the exponent coefficients -0.5/sigma^2, all single
    // precision.
    struct Gaussians {
        float spatialSigma;
        float photometricSigma;
        float spatialCoefficient;
        float photometricCoefficient;
    };

    int32_t level = 3;
    int32_t maxLevel = 3;
    int32_t spatial = 50;
    int32_t photometric = 65;

    // Widths and coefficients for any pair of strengths. Strengths outside the
    // dialog's range (only a script or the automatic adjustment make them)
    // still give defined coefficients: a width that rounds to 0 gives -inf
    // (weight 0 for every nonzero distance), an infinite one gives 0 (weight 1).
    static Gaussians gaussians(int32_t spatial, int32_t photometric);

    // exp(coefficient * distanceSquared) with the product rounded to single
    // before the exponential and the result rounded to single. Distance 0 has
    // weight 1 whatever the coefficient; a NaN coefficient gives weight 0.
    static float gaussianWeight(float coefficient, int32_t distanceSquared);

    // The automatic adjustment: strengths from a noise level and a bias in
    // -1..+1. Saturates instead of overflowing for extreme inputs.
    static void adjustedStrengths(float noise, float bias, int32_t& spatial, int32_t& photometric);

    bool query(int32_t* value, int32_t argument) override;

protected:
    Bilateral() = default;
    ~Bilateral() = default;

    // For the implementations' adjust: sets `spatial` and `photometric`; the
    // caller then rebuilds what it derives from them.
    void applyAdjustment(float noise, float bias);
    // For the implementations' setParameters: takes `spatial` and
    // `photometric` from a record of this algorithm and answers true; a record
    // of the other algorithm carries nothing for us and changes nothing.
    bool applyParameters(const IParameters* parameters);
};
