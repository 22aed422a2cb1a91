#pragma once
#include <cstdint>

// What the GPU denoisers built on this system can run.
struct GpuOffer {
    bool vyr = false;
    // The largest bilateral region the GPU runs, 0 without a GPU bilateral filter.
    int32_t bilateralLevels = 0;

    bool runs(int32_t algorithm) const
    {
        switch (algorithm) {
        case 0: return vyr;
        case 1:
        case 2:
        case 3: return bilateralLevels >= algorithm;
        default: return false;
        }
    }
};

constexpr int32_t kNoiseModelLuma = 0;
constexpr int32_t kNoiseModelFull = 1;

// The user's settings of one filter instance, as the dialog, the script
// commands and the presets read and write them.
struct Settings {
    bool useGPU = false;
    int32_t algorithm = 0;
    bool carefulSceneChanges = false;
    bool automatic = true;
    int32_t estimationPeriod = 30;
    int32_t autoStrength = 50;
    int32_t bilateralSpatial = 20;
    int32_t bilateralPhotometric = 70;
    int32_t temporalStrength = 50;
    int32_t spatialStrength = 20;
    bool temporalEnabled = true;
    bool spatialEnabled = true;
    // How automatic mode measures and follows the noise with the
    // temporal+spatial denoiser: kNoiseModelLuma (one level from the luma)
    // or kNoiseModelFull (a level per plane of the source's YCbCr and per
    // intensity, and the per-plane denoiser).
    int32_t noiseModel = 0;
    // The source's matrix (a ColourMatrix value) for the full noise model.
    int32_t colourMatrix = 0;
    // Whether this run takes the per-plane denoiser.
    bool runsNoiseModel() const { return algorithm == 0 && automatic && noiseModel == 1; }
    // Set by the owner of the GPU denoisers.
    GpuOffer gpuOffer;

    // Whether a GPU implementation can run the current algorithm.
    bool gpuAvailable() const { return gpuOffer.runs(algorithm); }
};
