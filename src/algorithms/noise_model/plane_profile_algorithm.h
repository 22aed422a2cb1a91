#pragma once
// The row of a per-plane denoiser that the full noise model steers: reached
// from the temporal+spatial choice (0) in automatic mode with `noiseModel`,
// it measures its own planes (Denoiser::measureNoise) and takes nothing of
// the settings (the matrix comes with the run, the strengths with the noise
// it measures). It delivers the current frame and has no GPU twin.
#include "core/algorithms.h"
#include "core/settings.h"

template <class Denoiser>
constexpr Algorithm planeProfileAlgorithm(const char* id, const char* description,
                                          int32_t noiseModel)
{
    return {
        .id = id,
        .description = description,
        .choices = {},
        .route = {.algorithm = 0, .noiseModel = noiseModel},
        .noise = NoiseMeasurement::PlaneProfile,
        .takesColourMatrix = true,
        .configure = [](IDenoiser&, const Settings&) {},
        .retune = [](IDenoiser&, const Settings&) {},
        .makeCpu = [] { return makeDenoiser<Denoiser>(); },
        .measurePlanes =
            [](IDenoiser& denoiser, bool newShot, float bias) {
                static_cast<Denoiser&>(denoiser).measureNoise(newShot, bias);
            },
    };
}
