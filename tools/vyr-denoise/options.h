#pragma once
// The command line of vyr-denoise.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    enum class Command { Denoise, Analyze };
    Command command = Command::Denoise;
    bool help = false;
    bool version = false;

    std::vector<std::string> files; // IN [OUT]
    // Raw frames: both sides are raw BGRA of this size.
    int width = 0, height = 0;

    // Filter settings, applied in this order whatever the order given.
    std::optional<int> preset;
    std::optional<std::string> config;
    std::optional<int> algorithm;
    bool gpu = false;
    bool careful = false;
    std::optional<int> strength;
    std::optional<int> temporal;
    std::optional<int> spatial;
    std::optional<int> bilateralSpatial;
    std::optional<int> bilateralPhotometric;
    std::optional<int> period;
    // 0 luma (the MAD estimator), 1 full (the per-plane noise model).
    std::optional<int> noiseModel;
    std::optional<int> motionDelay; // frames of delay of the motion mode
    bool printConfig = false;

    // Output of video files.
    std::string codec;
    std::optional<int> crf;
    bool lossless = false;

    std::string compare;
    std::optional<int64_t> compareFrame;
    bool compareSplit = false;

    bool strict = false;  // stop at the first damaged video data
    bool summary = false; // analyze: a summary instead of the lines

    std::optional<int> threads; // of the CPU filter; none: all processors
    bool quiet = false;
    bool verbose = false;

    // Lines for stderr about what the command line asks that has no effect.
    std::vector<std::string> notes;

    bool raw() const { return width > 0; }
};

// Parses argv; on a mistake fills error with a one-line reason and answers false.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

std::string helpText();

// Names of --algorithm: vyr, small, medium, big for 0..3.
const char* algorithmName(int algorithm);
