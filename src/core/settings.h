#pragma once
#include "core/algorithms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// The values of `algorithm` and the rows that run them are the table of
// algorithms (core/algorithms.h).

// What the GPU denoisers built on this system can run: per row of the table,
// the highest choice level its GPU twin reaches, 0 without one.
constexpr size_t kMaxAlgorithms = 8;
struct GpuOffer {
    int32_t levels[kMaxAlgorithms] = {};

    int32_t level(const Algorithm& row) const
    {
        const int32_t index = algorithmIndex(row);
        return index >= 0 ? levels[index] : 0;
    }
    void setLevel(const Algorithm& row, int32_t level) { levels[algorithmIndex(row)] = level; }
    // Whether a GPU twin runs the choice of this value.
    bool runs(int32_t algorithm) const
    {
        const AlgorithmChoice* choice = findChoice(algorithm);
        return choice && choice->level <= level(choiceAlgorithm(algorithm)) &&
               level(choiceAlgorithm(algorithm)) > 0;
    }
};

constexpr int32_t kNoiseModelLuma = 0;
constexpr int32_t kNoiseModelFull = 1;
// The full noise model with the denoiser that follows motion.
constexpr int32_t kNoiseModelMotion = 2;
// The most frames of delay of the denoiser that follows motion.
constexpr int32_t kMostMotionDelay = 3;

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
    // intensity, and the per-plane denoiser, which the table routes to) or
    // kNoiseModelMotion (the same model, and the denoiser that follows motion).
    int32_t noiseModel = 0;
    // The source's matrix (a ColourMatrix value) for the full noise model.
    int32_t colourMatrix = 0;
    // Frames of delay of the denoiser that follows motion (0 .. 3): with d,
    // frame n is delivered after frame n + d and averaged with the frames up
    // to it too.
    int32_t motionDelay = 0;
    // Set by the owner of the GPU denoisers.
    GpuOffer gpuOffer;

    // Whether a GPU implementation can run the current algorithm.
    bool gpuAvailable() const { return gpuOffer.runs(algorithm); }

    // The algorithm and the GPU choice together, as the script commands set
    // them: the GPU only where a GPU implementation runs the new algorithm.
    void setAlgorithm(int32_t value, bool gpu)
    {
        algorithm = value;
        useGPU = gpu && gpuAvailable();
    }

    // Whether start takes a GPU denoiser: useGPU with the GPU object of the
    // algorithm built. It may hold where gpuAvailable does not (the dialog
    // leaves useGPU set when the algorithm changes); the GPU bilateral filter
    // then runs at its largest region.
    bool runsOnGpu() const
    {
        const Algorithm& row = algorithmFor(*this);
        return useGPU && row.makeGpu && gpuOffer.level(row) > 0;
    }
    // Frames between a source frame and its result.
    int32_t outputDelay() const
    {
        const Algorithm& row = algorithmFor(*this);
        if (!row.delay)
            return row.outputDelay;
        return std::clamp(this->*row.delay, 0, row.mostDelay);
    }
};
