#include "settings.h"

#include "options.h"
#include "tool_error.h"

#include "core/presets.h"
#include "core/script.h"
#include "filter/filter_instance.h"

bool runAsksForGpu(const Options& o)
{
    if (o.gpu || (o.preset && presetFollowsGpu(*o.preset)))
        return true;
    ScriptCommand command;
    std::string error;
    return o.config && parseScriptCommand(*o.config, command, error) && command.arguments[1] != 0;
}

void applySettings(FilterInstance& f, const Options& o, std::vector<std::string>& notes)
{
    bool gpuAsked = false;
    if (o.preset) {
        // As the settings dialog does when it opens: the presets that follow
        // the GPU take the highest level it runs (the bilateral presets the
        // biggest region), the table's own without a GPU twin.
        setPresetChoices(f.gpuOffer);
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
    // The strength options mean manual mode and are stored as a saved
    // command carries them (0 switches a pass off); --temporal is in the
    // dialog's units, a quarter of the stored ones.
    const struct {
        const std::optional<int>& value;
        int32_t Settings::*strength;
        int32_t scale;
    } strengths[] = {{o.temporal, &Settings::temporalStrength, 4},
                     {o.spatial, &Settings::spatialStrength, 1},
                     {o.bilateralSpatial, &Settings::bilateralSpatial, 1},
                     {o.bilateralPhotometric, &Settings::bilateralPhotometric, 1}};
    for (const auto& s : strengths)
        if (s.value) {
            f.automatic = false;
            storeManualStrength(f, s.strength, s.scale * *s.value);
        }
    if (o.period)
        f.estimationPeriod = *o.period;
    if (o.noiseModel)
        f.noiseModel = *o.noiseModel;
    else if (!o.preset && !o.config && f.automatic) {
        // The tool's own default: the full noise model where a row runs it
        // for this algorithm; a preset or a saved command keeps the noise
        // model it means.
        Settings full = f;
        full.noiseModel = kNoiseModelFull;
        if (&algorithmFor(full) != &choiceAlgorithm(full.algorithm))
            f.noiseModel = kNoiseModelFull;
    }

    const Algorithm& row = algorithmFor(f);
    if (o.motionDelay) {
        f.motionDelay = *o.motionDelay;
        if (row.delay != &Settings::motionDelay)
            notes.push_back(std::string("--motion-delay has no effect on ") + row.description);
    }
    const bool routed = &row != &choiceAlgorithm(f.algorithm);
    if ((gpuAsked || f.useGPU) && routed && !row.makeGpu)
        notes.push_back(std::string(row.description) + " has no GPU version; the CPU one serves");
    else if ((gpuAsked || f.useGPU) && !f.gpuAvailable())
        notes.push_back("GPU path not available for " + describeAlgorithm(f.algorithm) +
                        "; the CPU one serves");
    // Strength options for the strengths of another algorithm.
    const Algorithm& manualRow = choiceAlgorithm(f.algorithm);
    if ((o.temporal || o.spatial) && !manualRow.takes(&Settings::temporalStrength))
        notes.push_back("--temporal and --spatial have no effect on " +
                        describeAlgorithm(f.algorithm));
    if ((o.bilateralSpatial || o.bilateralPhotometric) &&
        !manualRow.takes(&Settings::bilateralSpatial))
        notes.push_back("--bilateral-spatial and --bilateral-photometric have no effect on " +
                        describeAlgorithm(f.algorithm));
}
