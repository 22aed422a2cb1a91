#pragma once
#include <cstdint>
#include <string>

// Values of `algorithm`: the temporal+spatial denoiser, or the bilateral
// filter with its region size. A script may store any other value; the
// instance then runs the bilateral filter at the region it had.
constexpr int32_t kAlgorithmVyr = 0;
constexpr int32_t kAlgorithmBilateralSmall = 1;
constexpr int32_t kAlgorithmBilateralMedium = 2;
constexpr int32_t kAlgorithmBilateralBig = 3;
constexpr int32_t kAlgorithmCount = 4;

constexpr bool isBilateral(int32_t algorithm)
{
    return algorithm != kAlgorithmVyr;
}
// The region size 1..3 of a bilateral algorithm; 0 for values without one.
constexpr int32_t regionOf(int32_t algorithm)
{
    return algorithm >= kAlgorithmBilateralSmall && algorithm <= kAlgorithmBilateralBig ? algorithm
                                                                                        : 0;
}

// The names of the algorithms: the dialog's list, the command-line tool's
// option value and its wording in messages.
struct AlgorithmName {
    const wchar_t* dialog;
    const char* option;
    const char* description;
};
extern const AlgorithmName kAlgorithmNames[kAlgorithmCount];
// The description, or "algorithm N" for a value without a name.
std::string describeAlgorithm(int32_t algorithm);

// What the GPU denoisers built on this system can run.
struct GpuOffer {
    bool vyr = false;
    // The largest bilateral region the GPU runs, 0 without a GPU bilateral filter.
    int32_t bilateralLevels = 0;

    bool runs(int32_t algorithm) const
    {
        if (algorithm == kAlgorithmVyr)
            return vyr;
        const int32_t region = regionOf(algorithm);
        return region > 0 && bilateralLevels >= region;
    }
};

constexpr int32_t kNoiseModelLuma = 0;
constexpr int32_t kNoiseModelFull = 1;
// The full noise model with the denoiser that follows motion.
constexpr int32_t kNoiseModelMotion = 2;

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
    bool runsNoiseModel() const
    {
        return algorithm == kAlgorithmVyr && automatic &&
               (noiseModel == kNoiseModelFull || noiseModel == kNoiseModelMotion);
    }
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
        if (!useGPU || runsNoiseModel())
            return false;
        return isBilateral(algorithm) ? gpuOffer.bilateralLevels > 0 : gpuOffer.vyr;
    }
    // The largest region the GPU bilateral filter runs, 0 without one.
    int32_t largestGpuRegion() const { return gpuOffer.bilateralLevels; }
    // Frames between a source frame and its result: the bilateral filter
    // delivers the frame before the one it is given.
    int32_t outputDelay() const { return isBilateral(algorithm) ? 1 : 0; }
};
