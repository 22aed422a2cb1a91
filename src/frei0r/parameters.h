#pragma once
// The plug-in's frei0r parameters: what each one holds, how a host's value in
// [0, 1] maps onto it, and how the values become the filter's settings.
#include "core/script.h"

#include <cstdint>
#include <string>

#include <optional>

struct Settings;

// The values as the host set them; the defaults give the tool's defaults.
struct PluginSettings {
    // The config text as the host set it: a saved ConfigAuto/ConfigManual/
    // ConfigAutoModel command or a preset's name; "" for none. A text that
    // is neither sets nothing.
    std::string command;
    std::optional<ScriptCommand> parsed;
    int32_t namedPreset = -1;
    // -1 for none, else the preset's index.
    int32_t preset = -1;
    int32_t algorithm = 0;
    bool automatic = true;
    int32_t autoStrength = 50;
    // Internal units, 0..400; 0 switches the pass off.
    int32_t temporal = 50;
    // 0..100; 0 switches the pass off.
    int32_t spatial = 20;
    int32_t bilateralSpatial = 20;
    int32_t bilateralPhotometric = 70;
    bool careful = false;
    int32_t period = 30;
    // The full noise model instead of the luma level, in automatic mode.
    bool fullNoiseModel = false;
    // The GPU where it can run the algorithm.
    bool gpu = false;
    // The noise model that follows motion, over fullNoiseModel.
    bool motion = false;

    bool operator==(const PluginSettings& other) const;

    // Writes every setting but the GPU offer: the parameters, then the
    // preset over them, then the config text over both; the CPU (the owner
    // decides on the GPU).
    void applyTo(Settings& settings) const;
};

enum class ParameterKind { Boolean, Number, Text };

struct ParameterInfo {
    const char* name;
    ParameterKind kind;
    const char* explanation;
};

int parameterCount();
// Null for an index outside the table.
const ParameterInfo* parameterInfo(int index);

// A host's value for a Boolean or Number parameter: out-of-range values are
// clamped to [0, 1], NaN is refused (false, settings unchanged). Numbers land
// on the nearest step of the integer setting, so the value read back for an
// integer k of a range lo..hi is (k - lo) / (hi - lo) and maps to k again.
bool setNumber(PluginSettings& settings, int index, double value);
double numberValue(const PluginSettings& settings, int index);

// The config parameter: "" clears it. A text that is neither a saved command
// nor a preset's name is kept as the host's text but sets nothing, and
// `error` says why. False, and nothing changed, for another parameter or no
// text.
bool setText(PluginSettings& settings, int index, const char* text, std::string& error);
