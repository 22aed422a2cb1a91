#include "algorithms/bilateral/bilateral_algorithm.h"

#include "algorithms/bilateral/bilateral_cpu.h"
#include "algorithms/bilateral/bilateral_glsl.h"
#include "core/presets.h"
#include "core/settings.h"

#include <algorithm>

namespace {

// The level of each choice is its region size.
const AlgorithmChoice kChoices[] = {
    {1, L"Bilateral, small region (fast)", "small", "the bilateral filter (small region)", 1},
    {2, L"Bilateral, medium region", "medium", "the bilateral filter (medium region)", 2},
    {3, L"Bilateral, big region (best quality)", "big", "the bilateral filter (big region)", 3},
};

// The region of the choice, at most the largest the object runs; a value
// without a choice keeps the region of the previous run.
void configure(IDenoiser& denoiser, const Settings& s)
{
    Bilateral& bilateral = static_cast<Bilateral&>(denoiser);
    if (const AlgorithmChoice* choice = findChoice(s.algorithm))
        bilateral.level = std::min(bilateral.maxLevel, choice->level);
    bilateral.spatial = s.bilateralSpatial;
    bilateral.photometric = s.bilateralPhotometric;
}

void retune(IDenoiser& denoiser, const Settings& s)
{
    Bilateral::Parameters parameters;
    parameters.spatial = s.bilateralSpatial;
    parameters.photometric = s.bilateralPhotometric;
    denoiser.setParameters(&parameters);
}

DenoiserPtr makeCpu()
{
    return makeDenoiser<BilateralCPU>();
}

DenoiserPtr makeGpu(std::ostream&, platform::ModuleHandle module)
{
    return makeDenoiser<BilateralGLSL>(module);
}

int32_t gpuLevel(const IDenoiser& gpu)
{
    return static_cast<const Bilateral&>(gpu).maxLevel;
}

} // namespace

// It delivers the frame before the one it is given. Careful processing
// changes nothing in it (it has no temporal state to restart).
const Algorithm kBilateralAlgorithm = {
    .id = "bilateral",
    .description = "the bilateral filter",
    .choices = kChoices,
    .takesOtherValues = true,
    .outputDelay = 1,
    .restartsAtCuts = false,
    .manual = {{&Settings::bilateralSpatial, nullptr, &Preset::bilateralSpatial,
                &DialogStrengths::bilateralSpatial},
               {&Settings::bilateralPhotometric, nullptr, &Preset::bilateralPhotometric,
                &DialogStrengths::bilateralPhotometric}},
    .manualPage = ManualPage::Bilateral,
    .configure = configure,
    .retune = retune,
    .makeCpu = makeCpu,
    .makeGpu = makeGpu,
    .gpuLevel = gpuLevel,
};
