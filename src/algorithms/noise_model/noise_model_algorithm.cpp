#include "algorithms/noise_model/noise_model_algorithm.h"

#include "algorithms/noise_model/noise_model_denoiser_cpu.h"
#include "core/settings.h"

namespace {

// Nothing of the settings: the matrix comes with the run, the strengths
// with the noise it measures.
void configure(IDenoiser&, const Settings&) {}
void retune(IDenoiser&, const Settings&) {}

DenoiserPtr makeCpu()
{
    return makeDenoiser<NoiseModelDenoiserCPU>();
}

void measurePlanes(IDenoiser& denoiser, bool newShot, float bias)
{
    static_cast<NoiseModelDenoiserCPU&>(denoiser).measureNoise(newShot, bias);
}

} // namespace

// No choice of its own: saved settings reach it as they always have, the
// temporal+spatial denoiser's choice in automatic mode with the full noise
// model ("ConfigAutoModel(0, g, s, c, 1)", the tool's --noise-model full).
// It delivers the current frame and has no GPU twin.
const Algorithm kNoiseModelAlgorithm = {
    .id = "noise-model",
    .description = "the per-plane denoiser of --noise-model full",
    .choices = {},
    .route = {.algorithm = 0, .noiseModel = kNoiseModelFull},
    .takesOtherValues = false,
    .outputDelay = 0,
    .restartsAtCuts = true,
    .noise = NoiseMeasurement::PlaneProfile,
    .takesPool = true,
    .takesColourMatrix = true,
    .manual = {},
    .manualPage = ManualPage::TemporalSpatial,
    .configure = configure,
    .retune = retune,
    .makeCpu = makeCpu,
    .makeGpu = nullptr,
    .gpuLevel = nullptr,
    .measurePlanes = measurePlanes,
};
