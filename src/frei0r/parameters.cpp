/*
 * Maps the host's parameter indexes onto the fields of PluginSettings through one table, and turns
 * those values into the filter's Settings. setNumber and numberValue reach a field through the
 * member pointer in its row, so they need no code per parameter; setText alone handles the config
 * text and leaves either a parsed command or a preset index behind. applyTo then layers everything
 * in order of precedence, each later layer writing over the earlier ones. Nothing here locks:
 * PluginInstance calls the setters and getters under its own mutex.
 */
#include "frei0r/parameters.h"

#include "core/presets.h"
#include "core/settings.h"

#include <cmath>

namespace {

// One integer setting on [0, 1]: value (k - low) / (high - low).
struct NumberRange {
    // Null in the rows that leave the range empty, the Boolean and Text ones; it may be followed
    // only where flag is null and the kind is Number.
    int32_t PluginSettings::*field;
    int32_t low, high;
};

// One table row. A Number row fills number, a Boolean row fills flag, and a Text row neither.
struct Parameter {
    ParameterInfo info;
    NumberRange number;
    bool PluginSettings::*flag;
};

// A row's position is the index the host uses, so inserting or reordering rows renumbers the
// parameters. Each Number row needs high above low, since numberValue divides by the difference.
// The preset row starts at -1 so that a host value of 0 means no preset and 1/8 gives preset index
// 0.
const Parameter kParameters[] = {
    {{"config", ParameterKind::Text,
      "A saved \"ConfigAuto(a, g, s, c)\", \"ConfigManual(a, g, x, y, c)\" or "
      "\"ConfigAutoModel(a, g, s, c, m)\" command, as the editor and vyr-denoise --config read it, "
      "or a preset's name (\"High noise, Vyr\" or \"High noise Vyr\"); "
      "what it carries is set over the preset and the "
      "parameters below. Its GPU argument is ignored (see gpu). A text that is neither is said "
      "once on stderr and ignored"},
     {},
     nullptr},
    {{"preset", ParameterKind::Number,
      "Preset, in eighths: 0 none, 1/8 Automatic Vyr, 2/8 Automatic Bilateral, 3/8 Low noise "
      "Vyr, 4/8 Medium noise Vyr, 5/8 High noise Vyr, 6/8 Low noise Bilateral, 7/8 Medium "
      "noise Bilateral, 1 High noise Bilateral; set over the parameters below"},
     {&PluginSettings::preset, -1, 7},
     nullptr},
    {{"algorithm", ParameterKind::Number,
      "0 the temporal+spatial denoiser; 1/3, 2/3, 1 the bilateral filter with the small, "
      "medium, big region. The bilateral filter never sees the next frame here: the current "
      "frame stands in for it, at twice the cost"},
     {&PluginSettings::algorithm, 0, 3},
     nullptr},
    {{"automatic", ParameterKind::Boolean,
      "Automatic mode: measure the noise and derive the strengths from it and the strength"},
     {},
     &PluginSettings::automatic},
    {{"strength", ParameterKind::Number, "Automatic strength, 0..1 for 0..100 (0.5 neutral)"},
     {&PluginSettings::autoStrength, 0, 100},
     nullptr},
    {{"temporal", ParameterKind::Number,
      "Manual temporal strength of the temporal+spatial denoiser, 0..1 for 0..400 (the "
      "dialog's 0..100 times 4); 0 switches the temporal pass off"},
     {&PluginSettings::temporal, 0, 400},
     nullptr},
    {{"spatial", ParameterKind::Number,
      "Manual spatial strength of the temporal+spatial denoiser, 0..1 for 0..100; 0 switches "
      "the spatial pass off"},
     {&PluginSettings::spatial, 0, 100},
     nullptr},
    {{"bilateral_spatial", ParameterKind::Number,
      "Manual spatial strength of the bilateral filter, 0..1 for 0..100"},
     {&PluginSettings::bilateralSpatial, 0, 100},
     nullptr},
    {{"bilateral_photometric", ParameterKind::Number,
      "Manual photometric strength of the bilateral filter, 0..1 for 0..100"},
     {&PluginSettings::bilateralPhotometric, 0, 100},
     nullptr},
    {{"careful", ParameterKind::Boolean,
      "Careful scene changes: look for cuts on every frame, restart the temporal filter and "
      "measure the noise again at each"},
     {},
     &PluginSettings::careful},
    {{"period", ParameterKind::Number, "Frames between two noise measurements, 0..1 for 1..300"},
     {&PluginSettings::period, 1, 300},
     nullptr},
    {{"noise_model", ParameterKind::Boolean,
      "The full noise model in automatic mode with the temporal+spatial denoiser: a noise level "
      "per plane of the frame's YCbCr (BT.601) and per intensity, and the per-plane denoiser; "
      "off: one level from the luma"},
     {},
     &PluginSettings::fullNoiseModel},
    {{"gpu", ParameterKind::Boolean,
      "Run on the GPU (OpenGL) where a context can be made and the algorithm has a GPU "
      "version; otherwise, and after a GPU failure, the CPU. Saved commands do not switch it"},
     {},
     &PluginSettings::gpu},
    {{"motion", ParameterKind::Boolean,
      "Follow the motion in automatic mode with the temporal+spatial denoiser: the per-plane "
      "noise model, with a denoiser that averages each block along its motion over the frames "
      "(on the CPU); over noise_model"},
     {},
     &PluginSettings::motion},
};

constexpr int kCount = static_cast<int>(sizeof kParameters / sizeof kParameters[0]);

// The kind check keeps a caller from following a member pointer that the row leaves null.
const Parameter* find(int index, ParameterKind kind)
{
    if (index < 0 || index >= kCount || kParameters[index].info.kind != kind)
        return nullptr;
    return &kParameters[index];
}

const Parameter* findNumeric(int index)
{
    const Parameter* p = find(index, ParameterKind::Number);
    return p ? p : find(index, ParameterKind::Boolean);
}

} // namespace

// PluginInstance compares settings with this to decide whether a run must restart, so a new field
// has to be added here or its change goes unnoticed. parsed is left out because setText derives it
// from command.
bool PluginSettings::operator==(const PluginSettings& o) const
{
    return command == o.command && namedPreset == o.namedPreset && preset == o.preset &&
           algorithm == o.algorithm && automatic == o.automatic && autoStrength == o.autoStrength &&
           temporal == o.temporal && spatial == o.spatial &&
           bilateralSpatial == o.bilateralSpatial &&
           bilateralPhotometric == o.bilateralPhotometric && careful == o.careful &&
           period == o.period && fullNoiseModel == o.fullNoiseModel && gpu == o.gpu &&
           motion == o.motion;
}

void PluginSettings::applyTo(Settings& f) const
{
    // Kept aside because the reset on the next line would wipe it; the reset in turn keeps values
    // of an earlier call from showing through.
    const GpuOffer offer = f.gpuOffer;
    f = Settings();
    f.gpuOffer = offer;
    f.algorithm = algorithm;
    f.automatic = automatic;
    f.autoStrength = autoStrength;
    // As a saved manual command carries the passes: 0 is off, the strength
    // then keeps its default.
    storeManualStrength(f, &Settings::temporalStrength, temporal);
    storeManualStrength(f, &Settings::spatialStrength, spatial);
    storeManualStrength(f, &Settings::bilateralSpatial, bilateralSpatial);
    storeManualStrength(f, &Settings::bilateralPhotometric, bilateralPhotometric);
    f.carefulSceneChanges = careful;
    f.estimationPeriod = period;
    // motion wins when both model switches are on.
    f.noiseModel = motion ? kNoiseModelMotion : fullNoiseModel ? kNoiseModelFull : kNoiseModelLuma;
    if (preset >= 0)
        applyPreset(f, preset);
    // After the numeric preset, so a preset named in the config text wins over it.
    if (namedPreset >= 0)
        applyPreset(f, namedPreset);
    if (parsed)
        applyScriptCommand(f, *parsed);
    // Comes last because a saved command carries a GPU argument; PluginInstance::configure sets
    // the flag after this call.
    f.useGPU = false;
}

int parameterCount()
{
    return kCount;
}

const ParameterInfo* parameterInfo(int index)
{
    return index >= 0 && index < kCount ? &kParameters[index].info : nullptr;
}

bool setNumber(PluginSettings& settings, int index, double value)
{
    const Parameter* p = findNumeric(index);
    if (!p || std::isnan(value))
        return false;
    // NaN has to be refused before this: std::fmax(NaN, 0.0) is 0.0, so it would pass as the
    // lowest value.
    value = std::fmin(std::fmax(value, 0.0), 1.0);
    if (p->flag) {
        settings.*p->flag = value >= 0.5;
    } else {
        const NumberRange& r = p->number;
        // Adding 0.5 before floor rounds to the nearest step. For period, 0.5 gives floor(0.5 *
        // 299 + 0.5) = 150, stored as 151; for algorithm, 1/3 gives floor(1.5) = 1.
        settings.*r.field =
            r.low + static_cast<int32_t>(std::floor(value * (r.high - r.low) + 0.5));
    }
    return true;
}

double numberValue(const PluginSettings& settings, int index)
{
    const Parameter* p = findNumeric(index);
    if (!p)
        return 0.0;
    if (p->flag)
        return settings.*p->flag ? 1.0 : 0.0;
    const NumberRange& r = p->number;
    // For example, a period of 30 reads back as 29 / 299, about 0.097, which setNumber rounds to
    // 30 again.
    return static_cast<double>(settings.*r.field - r.low) / (r.high - r.low);
}

bool setText(PluginSettings& settings, int index, const char* text, std::string& error)
{
    if (!find(index, ParameterKind::Text) || !text)
        return false;
    // Cleared on success too, since the caller takes a non-empty error as the sign of an unusable
    // text.
    error.clear();
    settings.command = text;
    // Both results of the previous text go first, so at most one of them is set afterwards and an
    // empty text leaves neither.
    settings.parsed.reset();
    settings.namedPreset = -1;
    if (*text == '\0')
        return true;
    ScriptCommand parsed;
    if (parseScriptCommand(text, parsed, error)) {
        settings.parsed = parsed;
    } else if (const int preset = findPreset(text); preset >= 0) {
        settings.namedPreset = preset;
        // Drops the reason the command parser gave, as the text proved to be a preset's name.
        error.clear();
    } else {
        error = "\"" + std::string(text) + "\" is neither a saved command (" + error +
                ") nor a preset's name";
    }
    return true;
}
