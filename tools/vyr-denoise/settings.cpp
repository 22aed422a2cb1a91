#include "settings.h"

#include "options.h"
#include "tool_error.h"

#include "core/presets.h"
#include "core/script.h"
#include "filter/filter_instance.h"

namespace {

// What the settings dialog writes into the bilateral presets when it opens:
// the biggest region the GPU bilateral filter can run; the table keeps its
// own value when there is none.
void openDialogPresets(FilterInstance& instance)
{
    const int32_t saved = instance.algorithm;
    int32_t maxLevel = 0;
    for (int32_t level = 3; level >= 1 && maxLevel == 0; --level) {
        instance.algorithm = level;
        if (instance.gpuAvailable())
            maxLevel = level;
    }
    instance.algorithm = saved;
    if (maxLevel > 0)
        setBilateralPresetAlgorithm(maxLevel);
}

} // namespace

bool runAsksForGpu(const Options& o)
{
    if (o.gpu || (o.preset && isBilateralPreset(*o.preset)))
        return true;
    ScriptCommand command;
    std::string error;
    return o.config && parseScriptCommand(*o.config, command, error) && command.arguments[1] != 0;
}

std::string describeAlgorithm(int algorithm)
{
    switch (algorithm) {
    case 0: return "the temporal+spatial denoiser";
    case 1: return "the bilateral filter (small region)";
    case 2: return "the bilateral filter (medium region)";
    case 3: return "the bilateral filter (big region)";
    default: return "algorithm " + std::to_string(algorithm);
    }
}

void applySettings(FilterInstance& f, const Options& o, std::vector<std::string>& notes)
{
    bool gpuAsked = false;
    if (o.preset) {
        openDialogPresets(f);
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
    if (o.algorithm)
        f.algorithm = *o.algorithm;
    if (o.gpu) {
        gpuAsked = true;
        f.useGPU = f.gpuAvailable();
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

    if ((gpuAsked || f.useGPU) && f.runsNoiseModel())
        notes.push_back("the per-plane denoiser of --noise-model full has no GPU version; the CPU "
                        "one serves");
    else if ((gpuAsked || f.useGPU) && !f.gpuAvailable())
        notes.push_back("GPU path not available for " + describeAlgorithm(f.algorithm) +
                        "; the CPU one serves");
    if ((o.temporal || o.spatial) && f.algorithm != 0)
        notes.push_back("--temporal and --spatial have no effect on " +
                        describeAlgorithm(f.algorithm));
    if ((o.bilateralSpatial || o.bilateralPhotometric) && f.algorithm == 0)
        notes.push_back("--bilateral-spatial and --bilateral-photometric have no effect on " +
                        describeAlgorithm(f.algorithm));
}
