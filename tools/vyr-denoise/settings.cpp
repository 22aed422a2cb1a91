#include "settings.h"

#include "options.h"
#include "tool_error.h"

#include "core/presets.h"
#include "core/script.h"
#include "filter/filter_instance.h"

bool runAsksForGpu(const Options& o)
{
    if (o.gpu || (o.preset && isBilateralPreset(*o.preset)))
        return true;
    ScriptCommand command;
    std::string error;
    return o.config && parseScriptCommand(*o.config, command, error) && command.arguments[1] != 0;
}

void applySettings(FilterInstance& f, const Options& o, std::vector<std::string>& notes)
{
    bool gpuAsked = false;
    if (o.preset) {
        // As the settings dialog does when it opens: the bilateral presets
        // take the biggest region the GPU runs; the table keeps its own
        // without a GPU bilateral filter.
        if (f.largestGpuRegion() > 0)
            setBilateralPresetAlgorithm(f.largestGpuRegion());
        applyPreset(f, *o.preset);
    }
    if (o.config) {
        ScriptCommand command;
        std::string error;
        if (!parseScriptCommand(*o.config, command, error))
            throw ToolError("--config \"" + *o.config + "\": " + error);
        applyScriptCommand(f, command);
        gpuAsked = command.arguments[1] != 0;
    }
    // A GPU choice holds only where a GPU implementation runs the algorithm.
    if (o.algorithm)
        f.setAlgorithm(*o.algorithm, f.useGPU);
    if (o.gpu) {
        gpuAsked = true;
        f.setAlgorithm(f.algorithm, true);
    }
    if (o.careful)
        f.carefulSceneChanges = true;
    if (o.strength) {
        f.automatic = true;
        f.autoStrength = *o.strength;
    }
    // The strength options mean manual mode; 0 switches a pass off, as the
    // saved command carries it.
    if (o.temporal) {
        f.automatic = false;
        f.temporalEnabled = *o.temporal != 0;
        if (*o.temporal != 0)
            f.temporalStrength = 4 * *o.temporal;
    }
    if (o.spatial) {
        f.automatic = false;
        f.spatialEnabled = *o.spatial != 0;
        if (*o.spatial != 0)
            f.spatialStrength = *o.spatial;
    }
    if (o.bilateralSpatial) {
        f.automatic = false;
        f.bilateralSpatial = *o.bilateralSpatial;
    }
    if (o.bilateralPhotometric) {
        f.automatic = false;
        f.bilateralPhotometric = *o.bilateralPhotometric;
    }
    if (o.period)
        f.estimationPeriod = *o.period;
    if (o.noiseModel)
        f.noiseModel = *o.noiseModel;
    else if (!o.preset && !o.config && f.automatic && f.algorithm == kAlgorithmVyr)
        // The tool's own default; a preset or a saved command keeps the
        // noise model it means.
        f.noiseModel = kNoiseModelFull;

    if ((gpuAsked || f.useGPU) && f.runsNoiseModel())
        notes.push_back("the per-plane denoiser of --noise-model full has no GPU version; the CPU "
                        "one serves");
    else if ((gpuAsked || f.useGPU) && !f.gpuAvailable())
        notes.push_back("GPU path not available for " + describeAlgorithm(f.algorithm) +
                        "; the CPU one serves");
    if ((o.temporal || o.spatial) && isBilateral(f.algorithm))
        notes.push_back("--temporal and --spatial have no effect on " +
                        describeAlgorithm(f.algorithm));
    if ((o.bilateralSpatial || o.bilateralPhotometric) && !isBilateral(f.algorithm))
        notes.push_back("--bilateral-spatial and --bilateral-photometric have no effect on " +
                        describeAlgorithm(f.algorithm));
}
