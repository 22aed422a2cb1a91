/*
 * Fills the table row through which the temporal+spatial denoiser is made, configured and retuned.
 * makeCpu and makeGpu both yield a VyrDenoiser, which is what lets configure cast without a check
 * and write the strengths straight into its members. retune carries the same four settings in a
 * record instead and leaves the assignment to the denoiser.
 */
#include "algorithms/vyr/vyr_algorithm.h"

#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "algorithms/vyr/vyr_denoiser_glsl.h"
#include "core/presets.h"
#include "core/settings.h"

namespace {

const AlgorithmChoice kChoices[] = {
    {0, L"Vyr Denoiser", "vyr", "the temporal+spatial denoiser", 1},
};

// The manual strengths as they are: the threshold in internal units, the
// spatial strength as a float.
void configure(IDenoiser& denoiser, const Settings& s)
{
    VyrDenoiser& vyr = static_cast<VyrDenoiser&>(denoiser);
    vyr.spatialStrength = static_cast<float>(s.spatialStrength);
    vyr.temporalThreshold = s.temporalStrength;
    vyr.spatialEnabled = s.spatialEnabled;
    vyr.temporalEnabled = s.temporalEnabled;
}

void retune(IDenoiser& denoiser, const Settings& s)
{
    // The record can live on the stack: VyrDenoiser::setParameters finds its type by dynamic_cast,
    // copies the four fields and keeps no pointer to it.
    VyrDenoiser::Parameters parameters;
    parameters.temporalThreshold = s.temporalStrength;
    parameters.spatialStrength = s.spatialStrength;
    parameters.temporalEnabled = s.temporalEnabled;
    parameters.spatialEnabled = s.spatialEnabled;
    denoiser.setParameters(&parameters);
}

DenoiserPtr makeCpu()
{
    return makeDenoiser<VyrDenoiserCPU>();
}

DenoiserPtr makeGpu(std::ostream& log, platform::ModuleHandle module)
{
    return makeDenoiser<VyrDenoiserGLSL>(log, module);
}

int32_t gpuLevel(const IDenoiser&)
{
    return 1;
}

} // namespace

const Algorithm kVyrAlgorithm = {
    .id = "vyr",
    .description = "the temporal+spatial denoiser",
    .choices = kChoices,
    .manual = {{&Settings::temporalStrength, &Settings::temporalEnabled, &Preset::temporal,
                &DialogStrengths::temporal},
               {&Settings::spatialStrength, &Settings::spatialEnabled, &Preset::spatial,
                &DialogStrengths::spatial}},
    .configure = configure,
    .retune = retune,
    .makeCpu = makeCpu,
    .makeGpu = makeGpu,
    .gpuLevel = gpuLevel,
};
