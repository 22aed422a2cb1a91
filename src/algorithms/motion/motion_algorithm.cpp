#include "algorithms/motion/motion_algorithm.h"

#include "algorithms/motion/motion_denoiser_cpu.h"
#include "core/settings.h"

namespace {

// Nothing of the settings: the matrix comes with the run, the strengths
// with the noise it measures.
void configure(IDenoiser&, const Settings&) {}
void retune(IDenoiser&, const Settings&) {}

DenoiserPtr makeCpu()
{
    return makeDenoiser<MotionDenoiserCPU>();
}

void measurePlanes(IDenoiser& denoiser, bool newShot, float bias)
{
    static_cast<MotionDenoiserCPU&>(denoiser).measureNoise(newShot, bias);
}

} // namespace

// Reached as the full noise model's per-plane denoiser is, with the noise
// model that follows motion (--noise-model motion). It delivers the current
// frame and has no GPU twin.
const Algorithm kMotionAlgorithm = {
    .id = "motion",
    .description = "the motion-following denoiser of --noise-model motion",
    .choices = {},
    .route = {.algorithm = 0, .noiseModel = kNoiseModelMotion},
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
