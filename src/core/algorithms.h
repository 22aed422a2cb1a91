#pragma once
// The table of algorithms: one row per denoiser, with everything the filter
// instance, the settings glue (script commands, presets) and the hosts (the
// dialog, the tool, the frei0r plug-in) know of it. Nothing outside the rows
// asks which algorithm a setting names.
//
// Adding a denoiser: a folder src/algorithms/<name>/ with its classes and a
// <name>_algorithm.cpp that defines its row (see vyr/vyr_algorithm.cpp for
// the pattern), declared in <name>_algorithm.h; then one line in the table,
// core/algorithms.cpp. Its choices take the next values of `algorithm`; the
// dialog, the tool's --algorithm, the frei0r "algorithm" parameter and the
// script commands list them from there. A GPU twin's shaders go in its
// folder's shaders/ with a shaders.cmake of their ids.
#include "core/denoiser.h"
#include "platform/module.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <utility>

struct Settings;
struct Preset;
struct DialogStrengths;

// A denoiser made by a row's factory. IDenoiser has no virtual destructor:
// the deleter is the row's own, which destroys it through its class.
struct DenoiserDeleter {
    void (*destroy)(IDenoiser*) = nullptr;
    void operator()(IDenoiser* denoiser) const { destroy(denoiser); }
};
using DenoiserPtr = std::unique_ptr<IDenoiser, DenoiserDeleter>;

// One value of the `algorithm` setting that a row runs.
struct AlgorithmChoice {
    int32_t value;
    // The dialog's "Algorithm:" list, the tool's --algorithm value, and the
    // wording in messages.
    const wchar_t* dialogName;
    const char* optionName;
    const char* description;
    // The variant of the row's denoiser it runs (the bilateral region); a
    // GPU twin runs the choices whose level it reaches.
    int32_t level;
};

// One manual strength: the Settings field, the switch that a stored 0 turns
// off (none: the value is stored as it comes), the preset's slider and the
// dialog's edit.
struct ManualStrength {
    int32_t Settings::*strength;
    bool Settings::*enabled;
    int32_t Preset::*preset;
    int32_t DialogStrengths::*dialog;
};

// How automatic mode measures the noise for a row.
enum class NoiseMeasurement {
    // One level from the luma (NE::LumaNoise) into adjust.
    LumaLevel,
    // The row's own planes through the run's noise model (RunContext).
    PlaneProfile,
};

// The dialog page that holds a row's manual strengths.
enum class ManualPage { TemporalSpatial, Bilateral };

// A row states what differs from the defaults below.
struct Algorithm {
    // Its own name in code and tests; unique in the table.
    const char* id;
    // What messages call the row as a whole.
    const char* description;
    // The values of `algorithm` that choose it, in order; none for a row
    // reached only through `route`.
    std::span<const AlgorithmChoice> choices;
    // A row reached instead of the one that owns choice `route.algorithm`,
    // in automatic mode with noise model `route.noiseModel` (a saved
    // ConfigAutoModel reaches it so); -1: none.
    struct Route {
        int32_t algorithm = -1;
        int32_t noiseModel = -1;
    } route = {};
    // Values that no row owns (only a script can store one) run this row, at
    // the level its denoiser had; one row of the table has it.
    bool takesOtherValues = false;
    // Frames between a source frame and its result; for a row whose delay is
    // a setting, that setting (`delay`) limited to 0 .. mostDelay.
    int32_t outputDelay = 0;
    int32_t Settings::*delay = nullptr;
    int32_t mostDelay = 0;
    // How the last outputDelay results of a run are had after its last
    // frame: false, that frame given once more (the bilateral filter takes it
    // as its own next frame); true, calls without a source, each delivering
    // the next frame held with the later frames there are.
    bool endsWithoutSource = false;
    // Careful scene-change processing restarts its temporal part: the
    // dialog offers the switch and its presets set it.
    bool restartsAtCuts = true;
    NoiseMeasurement noise = NoiseMeasurement::LumaLevel;
    // What it takes from the run besides its frames.
    bool takesPool = true;
    bool takesColourMatrix = false;
    // The two numbers of "ConfigManual(a, g, x, y, c)" (x, y) and the
    // settings they are; none for a row without a choice.
    ManualStrength manual[2] = {};
    ManualPage manualPage = ManualPage::TemporalSpatial;
    // Writes the settings of a run into the row's denoiser before init.
    void (*configure)(IDenoiser& denoiser, const Settings& settings);
    // Hands the manual strengths of the settings to the row's denoiser
    // during a run (setParameters with the row's own record).
    void (*retune)(IDenoiser& denoiser, const Settings& settings);
    DenoiserPtr (*makeCpu)();
    // None: no GPU twin. It may throw where the GPU cannot run it.
    DenoiserPtr (*makeGpu)(std::ostream& log, platform::ModuleHandle module) = nullptr;
    // The highest choice level the built GPU twin runs.
    int32_t (*gpuLevel)(const IDenoiser& gpu) = nullptr;
    // PlaneProfile rows: measures the noise of the planes of the frame set
    // (newShot: the model starts over) and follows it with bias -1 .. +1.
    void (*measurePlanes)(IDenoiser& denoiser, bool newShot, float bias) = nullptr;

    bool takes(int32_t Settings::*strength) const;
};

// Stores a manual strength as a saved command carries it: where the strength
// has a switch, 0 switches it off and keeps the strength as it was.
void storeManualStrength(Settings& settings, const ManualStrength& manual, int32_t value);
// The same for a Settings field, by the row that has it.
void storeManualStrength(Settings& settings, int32_t Settings::*strength, int32_t value);

// The rows in order; a row's index is its place here.
std::span<const Algorithm* const> algorithmTable();
int32_t algorithmIndex(const Algorithm& row);
const Algorithm* findAlgorithm(const std::string& id);
// The row that owns choice `value`, or for a value no row owns the row that
// takes other values.
const Algorithm& choiceAlgorithm(int32_t value);
// The choice of that value, or none.
const AlgorithmChoice* findChoice(int32_t value);
// The row that runs these settings: choiceAlgorithm, or the row routed
// from it in this mode.
const Algorithm& algorithmFor(const Settings& settings);
// The values 0 .. choiceCount() - 1 all have a choice.
int32_t choiceCount();
// The choice's description, or "algorithm N" for a value without one.
std::string describeAlgorithm(int32_t value);

// Destroys a denoiser through its own class; for a row's deleter.
template <class T> void destroyDenoiser(IDenoiser* denoiser)
{
    delete static_cast<T*>(denoiser);
}
template <class T, class... Args> DenoiserPtr makeDenoiser(Args&&... args)
{
    return DenoiserPtr(new T(std::forward<Args>(args)...), DenoiserDeleter{&destroyDenoiser<T>});
}
