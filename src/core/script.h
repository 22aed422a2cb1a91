#pragma once
// The script commands through which the host saves and restores a filter's
// settings: "ConfigAuto(a, g, s, c)" and "ConfigManual(a, g, x, y, c)", and
// "ConfigAutoModel(a, g, s, c, m)" for automatic mode with noise model m
// (which ConfigAuto sets to today's luma model), and "ConfigAutoMotion(a, g,
// s, c)" for automatic mode following the motion (ConfigAutoModel with the
// motion model, as a command of its own), "ConfigAutoMotion(a, g, s, c, d)"
// the same with d frames of delay (the four-number form means none).
#include <cstdint>
#include <string>
#include <string_view>

struct Settings;

// Writes the settings as one command into buffer (at most length bytes,
// terminated); answers true as the host expects.
bool writeScript(const Settings& settings, char* buffer, int length);

// The readers. Values are stored unchanged; a GPU request is honoured only
// where a GPU implementation exists for the new algorithm.
void configAuto(Settings& settings, int32_t algorithm, int32_t gpu, int32_t strength,
                int32_t careful);
void configAutoModel(Settings& settings, int32_t algorithm, int32_t gpu, int32_t strength,
                     int32_t careful, int32_t noiseModel);
void configAutoMotion(Settings& settings, int32_t algorithm, int32_t gpu, int32_t strength,
                      int32_t careful, int32_t delay);
void configManual(Settings& settings, int32_t algorithm, int32_t gpu, int32_t first, int32_t second,
                  int32_t careful);

// A command in its text form, as a saved configuration line carries it.
struct ScriptCommand {
    // AutoMotionDelay: ConfigAutoMotion with its fifth number.
    enum class Kind { Auto, Manual, AutoModel, AutoMotion, AutoMotionDelay };
    Kind kind = Kind::Auto;
    int32_t arguments[5] = {};
};
// The integers a command of this kind takes (4 for ConfigAuto and
// ConfigAutoMotion without a delay, else 5).
int scriptArgumentCount(ScriptCommand::Kind kind);

// Parses "ConfigAuto(0, 1, 50, 30)", "ConfigManual(0, 0, 168, 8, 0)",
// "ConfigAutoModel(0, 0, 50, 0, 1)", "ConfigAutoMotion(0, 0, 50, 0)" or
// "ConfigAutoMotion(0, 0, 50, 0, 2)", with
// optional surrounding spaces and a trailing ';'. On failure fills error
// with a one-line reason and answers false.
bool parseScriptCommand(std::string_view text, ScriptCommand& command, std::string& error);
void applyScriptCommand(Settings& settings, const ScriptCommand& command);
