#include "options.h"

#include "core/presets.h"
#include "core/script.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

namespace {

constexpr const char* kAlgorithmNames[] = {"vyr", "small", "medium", "big"};

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool parseInteger(const std::string& text, int64_t lo, int64_t hi, int64_t& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool parseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    int64_t w, h;
    // Frames above 32768 pixels a side would overflow the filter's 32-bit pitches.
    if (!parseInteger(text.substr(0, x), 1, 32768, w) ||
        !parseInteger(text.substr(x + 1), 1, 32768, h))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

int parsePreset(const std::string& text)
{
    int64_t n;
    if (parseInteger(text, 0, kPresetCount - 1, n))
        return static_cast<int>(n);
    for (int i = 0; i < kPresetCount; ++i)
        if (lower(presetName(i)) == lower(text))
            return i;
    return -1;
}

int parseAlgorithm(const std::string& text)
{
    for (int i = 0; i < 4; ++i)
        if (lower(text) == kAlgorithmNames[i])
            return i;
    int64_t n;
    if (parseInteger(text, 0, 3, n))
        return static_cast<int>(n);
    return -1;
}

} // namespace

const char* algorithmName(int algorithm)
{
    return algorithm >= 0 && algorithm < 4 ? kAlgorithmNames[algorithm] : "?";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "analyze") == 0) {
        o.command = Options::Command::Analyze;
        first = 2;
    }
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsDone || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        auto flag = [&](bool& target) {
            if (hasValue) {
                error = name + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        auto take = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto integer = [&](std::optional<int>& target, int lo, int hi) {
            if (!take())
                return false;
            int64_t v;
            if (!parseInteger(value, lo, hi, v)) {
                error = name + " wants a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", not '" + value + "'";
                return false;
            }
            target = static_cast<int>(v);
            return true;
        };
        bool ok = true;
        if (name == "-h" || name == "--help")
            ok = flag(o.help);
        else if (name == "--version")
            ok = flag(o.version);
        else if (name == "--size" || name == "-s") {
            ok = take();
            if (ok && !parseSize(value, o.width, o.height)) {
                error = name + " wants WIDTHxHEIGHT (1 to 32768 each), not '" + value + "'";
                ok = false;
            }
        } else if (name == "--preset") {
            ok = take();
            if (ok) {
                const int p = parsePreset(value);
                if (p < 0) {
                    error = "unknown preset '" + value + "' (0 to 7 or a name listed by --help)";
                    ok = false;
                }
                o.preset = p;
            }
        } else if (name == "--config") {
            ok = take();
            ScriptCommand command;
            std::string why;
            if (ok && !parseScriptCommand(value, command, why)) {
                error = "--config \"" + value + "\": " + why;
                ok = false;
            }
            o.config = value;
        } else if (name == "--algorithm") {
            ok = take();
            if (ok) {
                const int a = parseAlgorithm(value);
                if (a < 0) {
                    error = "unknown algorithm '" + value + "' (vyr, small, medium or big)";
                    ok = false;
                }
                o.algorithm = a;
            }
        } else if (name == "--gpu")
            ok = flag(o.gpu);
        else if (name == "--careful")
            ok = flag(o.careful);
        else if (name == "--strength")
            ok = integer(o.strength, 0, 100);
        else if (name == "--temporal")
            ok = integer(o.temporal, 0, 100);
        else if (name == "--spatial")
            ok = integer(o.spatial, 0, 100);
        else if (name == "--bilateral-spatial")
            ok = integer(o.bilateralSpatial, 0, 100);
        else if (name == "--bilateral-photometric")
            ok = integer(o.bilateralPhotometric, 0, 100);
        else if (name == "--period")
            ok = integer(o.period, 1, 300);
        else if (name == "--noise-model") {
            ok = take();
            if (ok && lower(value) != "full" && lower(value) != "luma") {
                error = "--noise-model is full or luma, not '" + value + "'";
                ok = false;
            }
            o.noiseModel = lower(value) == "full" ? 1 : 0;
        } else if (name == "--print-config")
            ok = flag(o.printConfig);
        else if (name == "--codec")
            ok = take() && !(o.codec = value).empty();
        else if (name == "--crf")
            ok = integer(o.crf, 0, 63);
        else if (name == "--lossless")
            ok = flag(o.lossless);
        else if (name == "--compare")
            ok = take() && !(o.compare = value).empty();
        else if (name == "--compare-frame") {
            ok = take();
            int64_t v;
            if (ok && !parseInteger(value, 0, std::numeric_limits<int32_t>::max(), v)) {
                error = name + " wants a frame number, not '" + value + "'";
                ok = false;
            } else if (ok) {
                o.compareFrame = v;
            }
        } else if (name == "--compare-split")
            ok = flag(o.compareSplit);
        else if (name == "--strict")
            ok = flag(o.strict);
        else if (name == "-q" || name == "--quiet")
            ok = flag(o.quiet);
        else if (name == "-v" || name == "--verbose")
            ok = flag(o.verbose);
        else {
            error = "unknown option " + name + " (see --help)";
            ok = false;
        }
        if (!ok) {
            if (error.empty())
                error = name + " needs a value";
            return false;
        }
    }
    if (o.help || o.version)
        return true;

    if (o.strength && (o.temporal || o.spatial || o.bilateralSpatial || o.bilateralPhotometric)) {
        error =
            "--strength sets automatic mode and the strength options manual mode; give one kind";
        return false;
    }
    if (o.command == Options::Command::Analyze) {
        if (o.files.size() != 1) {
            error = "analyze takes one input file (see --help)";
            return false;
        }
        return true;
    }
    if (o.printConfig && o.files.empty())
        return true;
    if (o.files.size() != 2) {
        error = o.files.size() < 2 ? "needs an input and an output file (see --help)"
                                   : "too many file names: '" + o.files[2] + "' (see --help)";
        return false;
    }
    if (o.raw() && (!o.codec.empty() || o.crf || o.lossless)) {
        error = "--codec, --crf and --lossless are for video files, not raw frames (--size)";
        return false;
    }
    return true;
}

std::string helpText()
{
    std::string presetList;
    for (int i = 0; i < kPresetCount; ++i)
        presetList += "                     " + std::to_string(i) + "  " + presetName(i) + "\n";
    return R"HELP(Usage:
  vyr-denoise [SETTINGS] [OUTPUT OPTIONS] IN OUT
  vyr-denoise --size WxH [SETTINGS] IN OUT
  vyr-denoise analyze [--size WxH] IN
  vyr-denoise [SETTINGS] --print-config

Denoises a video with the Vyr Denoiser filter, run exactly as the editor runs
it: the settings below, then every frame in order.

Files:
  IN, OUT          Video files: anything FFmpeg can read goes in; the container
                   of OUT follows its extension (.mkv, .mp4, .mov, ...). Audio
                   and subtitle streams are copied unchanged with their
                   timestamps, so the result stays in sync. IN may be "-"
                   (standard input).
  --size WxH       Raw frames instead: IN and OUT are raw BGRA frames (4 bytes
                   a pixel: blue, green, red, unused; rows packed), frames back
                   to back. The fourth byte of the output is 0 (bgr0 to FFmpeg).
                   "-" is standard input or output, e.g.
                     ffmpeg -i in.mp4 -f rawvideo -pix_fmt bgra - |
                       vyr-denoise --size 1920x1080 - - |
                       ffmpeg -f rawvideo -pix_fmt bgr0 -s 1920x1080 -i - out.mkv
  OUT is written under a temporary name next to it and renamed when complete
  (with --compare, when both are complete); after an error nothing is left
  under its name. A symbolic link is followed, a replaced file keeps its
  permissions, a write-protected one is refused; a device or FIFO is written
  in place.

Output frames:
  One output frame per input frame, in step: output frame i is the filter's
  result centred on input frame i. The bilateral filter delivers the frame
  before the one it is given; the tool makes up for it by dropping the first
  result and feeding the last frame once more at the end.

Settings (applied in this order, whatever the order given):
  --preset N|NAME  Choose a preset as in the settings dialog and press OK:
)HELP" + presetList +
           R"HELP(                   The bilateral presets take the biggest region the GPU
                   filter can run (the small one without a GPU).
  --config "CMD"   A saved script command, read as the editor reads it:
                     "ConfigAuto(ALGORITHM, GPU, STRENGTH, CAREFUL)"
                     "ConfigManual(ALGORITHM, GPU, X, Y, CAREFUL)"
                   X, Y: temporal (4 x the dialog value) and spatial strength,
                   0 = pass off; or bilateral spatial and photometric.
                   CAREFUL: the estimation period with careful scene-change
                   processing, 0 = off.
  --algorithm A    vyr (temporal+spatial denoiser, the default), or the
                   bilateral filter with a small, medium or big region.
  --gpu            Use the GPU implementation of the algorithm where it can
                   be built here; otherwise the CPU one serves (said on
                   stderr). Without it the CPU runs.
  --careful        Careful scene-change processing: look for cuts on every
                   frame; at a cut the temporal filter restarts and the noise
                   is measured again.
  --strength N     Automatic mode with strength N, 0..100 (50 neutral).
  --temporal N     Manual mode, temporal strength N (dialog units 0..100;
                   0 turns the temporal pass off).
  --spatial N      Manual mode, spatial strength N (0..100; 0 turns it off).
  --bilateral-spatial N, --bilateral-photometric N
                   Manual mode, bilateral strengths (0..100).
  --period N       Frames between two noise measurements, 1..300 (30).
  --noise-model M  How automatic mode measures the noise: luma (the default:
                   one level from the luma, one strength for all colours) or
                   full (a level per plane of the source's YCbCr and per
                   intensity, measured at two scales at every period and at
                   every cut; the denoiser then works per plane).
  --print-config   Print the resulting settings as the script command the
                   editor saves, and stop (give it no files).
  Default: automatic mode, temporal+spatial denoiser, CPU: ConfigAuto(0, 0, 50, 0).

Automatic mode measures the noise every --period frames and derives the
strengths from it and --strength. Manual mode uses the strengths as given.

Video output:
  --codec NAME     Video encoder (see "ffmpeg -encoders"). Default: H.264
                   (libx264, crf 16, visually lossless) for .mp4, .mkv, .mov,
                   else the container's own default.
  --crf N          Constant rate factor for encoders that have one.
  --lossless       Lossless video: FFV1 for .mkv (and containers that hold
                   it), else lossless H.264 where the container holds that.
  --compare FILE.png
                   Also write a before/after picture of one frame: input on
                   the left, output on the right.
  --compare-frame N  The frame for it (default: the middle one).
  --compare-split  Split view instead: left half input, right half output.

analyze:
  Prints one CSV line per frame: the frame index, the measured noise level
  (luma conversion and MAD estimator, as automatic mode measures it) and 1
  where the shot detector sees a cut (it sees every frame), else 0.
  With --noise-model full, then the noise model of the frame per plane of
  the source's YCbCr (8-bit units): y,cb,cr (its levels), the same from the
  finest scale (y_fine, ...) and from the coarse one (y_coarse, ...), and the
  level function over eight luma bands of 32 (y0..y7, cb0..cb7, cr0..cr7).

Other:
  --strict         Stop at the first damaged video data. Without it damage is
                   concealed as FFmpeg's decoders do, and the number of
                   damaged places is said at the end.
  -q, --quiet      No progress line (it is shown only on a terminal anyway).
  -v, --verbose    Show FFmpeg's own messages.
  -h, --help       This text.
  --version        The version.

Exit status: 0 on success; 1 on an error, with one line on stderr naming the
file and the cause; 2 for a mistake in the command line.
)HELP";
}
