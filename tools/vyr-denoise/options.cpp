/*
 * Turns the command line into an Options object and writes the help text, both from one table,
 * kOptions. parseOptions() walks the arguments, finds the row of each option, stores its value
 * through applyOption(), and then checks what depends on the whole line: contradicting options and
 * the number of files. Mistakes come back as false with a message in `error`; options without
 * effect become notes and do not stop the run. helpText() goes through the same rows section by
 * section, so a new row is parsed and documented at once.
 */
#include "options.h"

#include "core/presets.h"
#include "core/script.h"
#include "core/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::string lower(std::string text)
{
    // The cast matters: tolower() is undefined for negative values, which bytes above 127 have
    // where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An argument as quoted back in a message: long ones shortened.
std::string shown(const std::string& text)
{
    constexpr size_t kLongest = 60;
    return text.size() <= kLongest
               ? text
               : text.substr(0, kLongest) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Reads the whole of `text` as a decimal number within lo..hi, both included, and writes `value`
// only on success. strtoll() skips leading blanks and takes a sign, so "+5" is 5, while "5x",
// "0x10" and "1.5" fail because something is left after the digits.
bool parseInteger(const std::string& text, int64_t lo, int64_t hi, int64_t& value)
{
    // strtoll() would read an empty text as 0 with nothing left over, and "--strength=" would pass
    // as 0.
    if (text.empty())
        return false;
    // strtoll() sets errno on overflow but does not clear it, so an old error would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// What the option of a table row does with its value (none for a flag).
using Parse = bool (*)(const std::string& value, Options& o, std::string& error);

// Bits of OptionRow::uses: the commands an option has an effect on.
enum Use : unsigned {
    // Separate bits, so that a row can name several commands and ignoredOptions() can test for
    // one. kAll is 1 + 2 + 4 and has to grow with a new bit.
    kDenoise = 1,     // IN OUT
    kAnalyze = 2,     // analyze IN
    kPrintConfig = 4, // --print-config
    kAll = 7,
};

// The groups of the help. Each needs an entry in kSections of helpText(), or its options stay out
// of the help.
enum class Section { Files, Settings, Video, Other };

// One option or, with an empty name, a paragraph of help alone. A named row sets exactly one of
// flag, integer, text and parse; that choice says whether it takes a value and how applyOption()
// stores it. The rows use designated initializers, which must keep the order of the fields here.
struct OptionRow {
    const char* name;
    const char* alias = nullptr;    // a short form
    const char* argument = nullptr; // shown in the help; none for a flag
    Section section = Section::Other;
    unsigned uses = kAll;
    // The help text, lines already broken; "{range}" stands for lo..hi.
    const char* help = "";
    bool Options::*flag = nullptr;
    // Optional, so that a 0 that was given differs from an option left out.
    std::optional<int> Options::*integer = nullptr;
    // Both included; they serve the check, the error message and the {range} of the help, so the
    // three agree.
    int lo = 0, hi = 0;
    std::string Options::*text = nullptr; // a value that must not be empty
    // On failure it leaves the rest of a sentence in `error`; applyOption() puts the option's name
    // in front.
    Parse parse = nullptr;
    // Written into the help after the text (the preset list).
    std::string (*more)() = nullptr;
};

bool parseSize(const std::string& text, Options& o, std::string& error)
{
    // The first x splits the text: "1920x1080" gives "1920" and "1080"; in "1920x1080x2" the
    // second part fails on its x. Width and height are stored only when both are good.
    const size_t x = text.find_first_of("xX");
    int64_t w, h;
    // Frames above 32768 pixels a side would overflow the filter's 32-bit pitches.
    if (x == std::string::npos || !parseInteger(text.substr(0, x), 1, 32768, w) ||
        !parseInteger(text.substr(x + 1), 1, 32768, h)) {
        error = "wants WIDTHxHEIGHT (1 to 32768 each), not '" + shown(text) + "'";
        return false;
    }
    o.width = static_cast<int>(w);
    o.height = static_cast<int>(h);
    return true;
}

// A number is tried first. Anything else, a number out of range too, goes to findPreset(), where a
// negative answer means there is no such preset.
bool parsePreset(const std::string& text, Options& o, std::string& error)
{
    int64_t n;
    if (parseInteger(text, 0, kPresetCount - 1, n)) {
        o.preset = static_cast<int>(n);
        return true;
    }
    if (const int index = findPreset(text); index >= 0) {
        o.preset = index;
        return true;
    }
    error = "unknown preset '" + shown(text) + "' (0 to 7 or a name listed by --help)";
    return false;
}

// helpText() appends this list as it is, so each line brings its own indent. The numbers are those
// parsePreset() takes.
std::string presetList()
{
    std::string list;
    for (int i = 0; i < kPresetCount; ++i)
        list += "                     " + std::to_string(i) + "  " + presetName(i) + "\n";
    return list;
}

// The command alone, also from the whole line the editor saves
// ("VirtualDub.video.filters.instance[0].ConfigManual(...);").
std::string scriptCommandOf(const std::string& text)
{
    // The dot is searched backwards from the first parenthesis, so one among the arguments does
    // not count. "VirtualDub.video.filters.instance[0].ConfigManual(...);" yields
    // "ConfigManual(...);", semicolon included. A bare command has no dot before its parenthesis
    // and comes back whole, as does text without a parenthesis, which is left for the parser to
    // judge.
    const size_t open = text.find('(');
    const size_t dot = text.rfind('.', open);
    if (open == std::string::npos || dot == std::string::npos)
        return text;
    return text.substr(dot + 1);
}

bool parseConfig(const std::string& text, Options& o, std::string& error)
{
    const std::string command = scriptCommandOf(text);
    // Parsed only to refuse a bad command here with the parser's reason. The result is dropped and
    // the text of the command kept in o.config.
    ScriptCommand parsed;
    std::string why;
    if (!parseScriptCommand(command, parsed, why)) {
        error = "\"" + shown(text) + "\": " + why;
        return false;
    }
    o.config = command;
    return true;
}

// The argument is put in lower case but optionName is not, so a name in the table has to be lower
// case to be found. A number from 0 to choiceCount() - 1 is stored as the choice's value itself,
// which relies on values that run from 0 without gaps.
bool parseAlgorithm(const std::string& text, Options& o, std::string& error)
{
    for (const Algorithm* row : algorithmTable())
        for (const AlgorithmChoice& choice : row->choices)
            if (lower(text) == choice.optionName) {
                o.algorithm = choice.value;
                return true;
            }
    int64_t n;
    if (parseInteger(text, 0, choiceCount() - 1, n)) {
        o.algorithm = static_cast<int>(n);
        return true;
    }
    error = "unknown algorithm '" + shown(text) + "' (vyr, small, medium or big)";
    return false;
}

bool parseNoiseModel(const std::string& text, Options& o, std::string& error)
{
    const std::string name = lower(text);
    if (name != "full" && name != "luma" && name != "motion") {
        error = "is full, motion or luma, not '" + shown(text) + "'";
        return false;
    }
    // Only the three names get this far, so the last branch can stand for luma untested. A further
    // model needs a place both here and in the check above.
    o.noiseModel = name == "full"     ? kNoiseModelFull
                   : name == "motion" ? kNoiseModelMotion
                                      : kNoiseModelLuma;
    return true;
}

bool parseCompareFrame(const std::string& text, Options& o, std::string& error)
{
    int64_t v;
    if (!parseInteger(text, 0, std::numeric_limits<int32_t>::max(), v)) {
        error = "wants a frame number, not '" + shown(text) + "'";
        return false;
    }
    o.compareFrame = v;
    return true;
}

bool parseCompare(const std::string& text, Options& o, std::string& error)
{
    // The last dot decides, and the case of the letters does not matter: "shot.PNG" passes,
    // "shot.png.bak" does not. The name is stored as typed.
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || lower(text.substr(dot)) != ".png" ||
        text.find('/', dot) != std::string::npos) {
        error = "writes a PNG picture; give it a name ending in .png, not '" + shown(text) + "'";
        return false;
    }
    o.compare = text;
    return true;
}

// For options that shape the filter's settings: they act on a denoising run and on the printed
// command, not on analyze.
constexpr unsigned kSettings = kDenoise | kPrintConfig;

// Within a section the help prints the rows in this order, which is why the nameless row stands
// right after --preset: its text continues below the preset list. findOption() takes the first
// match, so names and aliases must be unique. A row without `uses` gets kAll and never draws a
// note, so an option that only some commands heed has to say which. --noise-model has kAll because
// analyze takes it too.
const OptionRow kOptions[] = {
    {.name = "--size",
     .alias = "-s",
     .argument = "WxH",
     .section = Section::Files,
     .uses = kDenoise | kAnalyze,
     .help = "Raw frames instead: IN and OUT are raw BGRA frames (4 bytes\n"
             "a pixel: blue, green, red, unused; rows packed), frames back\n"
             "to back. The fourth byte of the output is 0 (bgr0 to FFmpeg).\n"
             "\"-\" is standard input or output, e.g.\n"
             "  ffmpeg -i in.mp4 -f rawvideo -pix_fmt bgra - |\n"
             "    vyr-denoise --size 1920x1080 - - |\n"
             "    ffmpeg -f rawvideo -pix_fmt bgr0 -s 1920x1080 -i - out.mkv",
     .parse = parseSize},
    {.name = "--preset",
     .argument = "N|NAME",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Choose a preset as in the settings dialog and press OK\n"
             "(the name with or without its comma, in any case):",
     .parse = parsePreset,
     .more = presetList},
    {.name = "",
     .section = Section::Settings,
     .help = "The bilateral presets take the biggest region the GPU\n"
             "filter can run (the small one without a GPU)."},
    {.name = "--config",
     .argument = "\"CMD\"",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "A saved script command, read as the editor reads it:\n"
             "  \"ConfigAuto(ALGORITHM, GPU, STRENGTH, CAREFUL)\"\n"
             "  \"ConfigManual(ALGORITHM, GPU, X, Y, CAREFUL)\"\n"
             "  \"ConfigAutoModel(ALGORITHM, GPU, STRENGTH, CAREFUL, MODEL)\"\n"
             "  \"ConfigAutoMotion(ALGORITHM, GPU, STRENGTH, CAREFUL)\"\n"
             "or the whole line the editor saves, e.g.\n"
             "  \"VirtualDub.video.filters.instance[0].ConfigManual(...);\"\n"
             "X, Y: temporal (4 x the dialog value) and spatial strength,\n"
             "0 = pass off; or bilateral spatial and photometric.\n"
             "CAREFUL: the estimation period with careful scene-change\n"
             "processing, 0 = off. MODEL: 1 the full noise model, 0 the\n"
             "luma level (ConfigAuto's), 2 following motion (what\n"
             "ConfigAutoMotion saves); --print-config writes it.",
     .parse = parseConfig},
    {.name = "--algorithm",
     .argument = "A",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "vyr (temporal+spatial denoiser, the default), or the\n"
             "bilateral filter with a small, medium or big region.",
     .parse = parseAlgorithm},
    {.name = "--gpu",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Use the GPU implementation of the algorithm where it can\n"
             "be built here; otherwise the CPU one serves (said on\n"
             "stderr). Without it the CPU runs.",
     .flag = &Options::gpu},
    {.name = "--careful",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Careful scene-change processing: look for cuts on every\n"
             "frame; at a cut the temporal filter restarts and the noise\n"
             "is measured again.",
     .flag = &Options::careful},
    {.name = "--strength",
     .argument = "N",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Automatic mode with strength N, {range} (50 neutral).",
     .integer = &Options::strength,
     .lo = 0,
     .hi = 100},
    {.name = "--temporal",
     .argument = "N",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Manual mode, temporal strength N (dialog units {range};\n"
             "0 turns the temporal pass off).",
     .integer = &Options::temporal,
     .lo = 0,
     .hi = 100},
    {.name = "--spatial",
     .argument = "N",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Manual mode, spatial strength N ({range}; 0 turns it off).",
     .integer = &Options::spatial,
     .lo = 0,
     .hi = 100},
    {.name = "--bilateral-spatial",
     .argument = "N",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Manual mode, bilateral spatial strength ({range}).",
     .integer = &Options::bilateralSpatial,
     .lo = 0,
     .hi = 100},
    {.name = "--bilateral-photometric",
     .argument = "N",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Manual mode, bilateral photometric strength ({range}).",
     .integer = &Options::bilateralPhotometric,
     .lo = 0,
     .hi = 100},
    {.name = "--period",
     .argument = "N",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "Frames between two noise measurements, {range} (30).\n"
             "The saved command carries it only with --careful.",
     .integer = &Options::period,
     .lo = 1,
     .hi = 300},
    {.name = "--noise-model",
     .argument = "M",
     .section = Section::Settings,
     .uses = kAll,
     .help = "How automatic mode measures the noise: full (the default:\n"
             "a level per plane of the source's YCbCr and per intensity,\n"
             "measured at two scales at every period and at every cut;\n"
             "the denoiser then works per plane, on the CPU), motion (the\n"
             "same model; the denoiser follows the motion between frames\n"
             "and averages along it, on the CPU) or luma (one\n"
             "level from the luma, one strength for all colours; what\n"
             "--preset, --config \"ConfigAuto(...)\" and the editor's\n"
             "automatic mode run).",
     .parse = parseNoiseModel},
    {.name = "--motion-delay",
     .argument = "N",
     .section = Section::Settings,
     .uses = kSettings,
     .help = "With --noise-model motion: frames of delay, {range} (0).\n"
             "Each frame is then also averaged along the motion with the\n"
             "N frames after it; the output keeps every frame, in order.\n"
             "The saved command carries it as ConfigAutoMotion's fifth number.",
     .integer = &Options::motionDelay,
     .lo = 0,
     .hi = 3},
    {.name = "--print-config",
     .section = Section::Settings,
     .uses = kPrintConfig,
     .help = "Print the resulting settings as the script command the\n"
             "editor saves, and stop (give it no files).",
     .flag = &Options::printConfig},
    {.name = "--codec",
     .argument = "NAME",
     .section = Section::Video,
     .uses = kDenoise,
     .help = "Video encoder (see \"ffmpeg -encoders\"). Default: H.264\n"
             "(libx264, crf 16, visually lossless) for .mp4, .mkv, .mov,\n"
             "else the container's own default.",
     .text = &Options::codec},
    {.name = "--crf",
     .argument = "N",
     .section = Section::Video,
     .uses = kDenoise,
     .help = "Constant rate factor for encoders that have one ({range}).",
     .integer = &Options::crf,
     .lo = 0,
     .hi = 63},
    {.name = "--lossless",
     .section = Section::Video,
     .uses = kDenoise,
     .help = "Lossless video: FFV1 for .mkv (and containers that hold\n"
             "it), else lossless H.264 where the container holds that.\n"
             "With --codec, only an encoder that is lossless.",
     .flag = &Options::lossless},
    {.name = "--compare",
     .argument = "FILE.png",
     .section = Section::Video,
     .uses = kDenoise,
     .help = "Also write a before/after picture of one frame: input on\n"
             "the left, output on the right.",
     .parse = parseCompare},
    {.name = "--compare-frame",
     .argument = "N",
     .section = Section::Video,
     .uses = kDenoise,
     .help = "The frame for it (default: the middle one, or the last\n"
             "one where the input is shorter than it states).",
     .parse = parseCompareFrame},
    {.name = "--compare-split",
     .section = Section::Video,
     .uses = kDenoise,
     .help = "Split view instead: left half input, right half output.",
     .flag = &Options::compareSplit},
    {.name = "--strict",
     .section = Section::Other,
     .uses = kDenoise | kAnalyze,
     .help = "Stop at the first damaged video data or damaged timestamp of\n"
             "a copied stream. Without it damaged video is concealed as\n"
             "FFmpeg's decoders do, copied packets whose timestamps go back\n"
             "are mended, and the numbers are said at the end.",
     .flag = &Options::strict},
    {.name = "--summary",
     .section = Section::Other,
     .uses = kAnalyze,
     .help = "analyze: a summary of the whole input instead of the lines\n"
             "(see analyze below).",
     .flag = &Options::summary},
    {.name = "--threads",
     .argument = "N",
     .section = Section::Other,
     .uses = kDenoise,
     .help = "Threads of the CPU filter, {range} (default: one per\n"
             "logical processor). The output is the same for every N.",
     .integer = &Options::threads,
     .lo = 1,
     .hi = 1024},
    {.name = "--quiet",
     .alias = "-q",
     .section = Section::Other,
     .help = "No progress line (it is shown only on a terminal anyway).",
     .flag = &Options::quiet},
    {.name = "--verbose",
     .alias = "-v",
     .section = Section::Other,
     .help = "Show FFmpeg's own messages.",
     .flag = &Options::verbose},
    {.name = "--help",
     .alias = "-h",
     .section = Section::Other,
     .help = "This text.",
     .flag = &Options::help},
    {.name = "--version",
     .section = Section::Other,
     .help = "The version.",
     .flag = &Options::version},
};

// Matches whole names only, so neither an abbreviation nor two short forms in one, such as "-qv",
// is known. The row with the empty name is passed over, as it has nothing to apply. The result
// points into kOptions and stays valid for the whole run, so parseOptions() can collect it.
const OptionRow* findOption(const std::string& name)
{
    for (const OptionRow& option : kOptions)
        if (*option.name && (name == option.name || (option.alias && name == option.alias)))
            return &option;
    return nullptr;
}

bool takesValue(const OptionRow& option)
{
    // A named row with none of these is a flag. parseOptions() relies on this to decide whether to
    // consume the next argument.
    return option.integer || option.text || option.parse;
}

std::string rangeText(const OptionRow& option)
{
    return std::to_string(option.lo) + ".." + std::to_string(option.hi);
}

// Stores one option in `o` by the kind of its row. parseOptions() has already matched value and
// row: a flag comes without a value, the others with one, which may be empty, as from "--codec=".
// A later value overwrites an earlier one, so of "--strength 20 --strength 40" the 40 stays.
// Messages use `name` as typed, short or long.
bool applyOption(const OptionRow& option, const std::string& name, const std::string& value,
                 Options& o, std::string& error)
{
    if (option.flag) {
        // Reads as o.*(option.flag): the plain dot binds tighter, so the row's member pointer is
        // fetched first.
        o.*option.flag = true;
        return true;
    }
    if (option.integer) {
        int64_t v;
        if (!parseInteger(value, option.lo, option.hi, v)) {
            error = name + " wants a whole number from " + std::to_string(option.lo) + " to " +
                    std::to_string(option.hi) + ", not '" + shown(value) + "'";
            return false;
        }
        o.*option.integer = static_cast<int>(v);
        return true;
    }
    if (option.text) {
        if (value.empty()) {
            error = name + " needs a value";
            return false;
        }
        o.*option.text = value;
        return true;
    }
    // Only rows with a parse function are left here; the nameless row, which has none, does not
    // come out of findOption().
    if (!option.parse(value, o, error)) {
        error = name + " " + error;
        return false;
    }
    return true;
}

// The names given that have no effect on the command run.
std::vector<std::string> ignoredOptions(const std::vector<const OptionRow*>& given,
                                        const Options& o)
{
    // A single bit, tested below against the `uses` of each row. For "analyze --gpu IN" it is
    // kAnalyze, 2, while --gpu has 1 + 4, so the & gives 0 and --gpu is listed. --print-config
    // counts as a command of its own only when no files are named.
    const unsigned use = o.command == Options::Command::Analyze ? kAnalyze
                         : o.printConfig && o.files.empty()     ? kPrintConfig
                                                                : kDenoise;
    std::vector<std::string> names;
    // The name comes from the row, so "-s" is listed as "--size"; an option given twice is listed
    // twice.
    for (const OptionRow* option : given)
        if (!(option->uses & use))
            names.push_back(option->name);
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    // Two names give "a and b", three give "a, b and c": " and " goes before the last, a comma
    // before those between.
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

} // namespace

// The reverse of parseAlgorithm(): the name that --algorithm takes for this value, or "?" where
// findChoice() knows no such choice.
const char* algorithmName(int algorithm)
{
    const AlgorithmChoice* choice = findChoice(algorithm);
    return choice ? choice->optionName : "?";
}

// Goes through the arguments first and then applies the rules for the line as a whole. After
// false, `o` may be half filled and only `error` counts. After true with help or version set,
// files and combinations are unchecked, so the caller has to deal with those two first, as main()
// does.
bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    int first = 1;
    // Only the first argument can be the command; further on, "analyze" is a file name. An input
    // file of that name in first place needs a path, as in "./analyze".
    if (argc > 1 && std::strcmp(argv[1], "analyze") == 0) {
        o.command = Options::Command::Analyze;
        first = 2;
    }
    bool optionsDone = false;
    std::vector<const OptionRow*> given;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        // File names are whatever follows "--", a lone "-", and arguments without a leading dash.
        // An empty argument gets in here by its size and is refused at once.
        if (optionsDone || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            if (arg.empty()) {
                error = "an empty file name";
                return false;
            }
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        // Only long options may carry a value after "=", and the first one splits:
        // "--size=1920x1080" gives "--size" and "1920x1080", and later "=" signs stay in the
        // value. hasValue tells "--codec=", whose value is empty, from "--codec", which takes the
        // next argument.
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        const OptionRow* option = findOption(name);
        if (!option) {
            error = "unknown option " + shown(name) + " (see --help)";
            return false;
        }
        if (!takesValue(*option) && hasValue) {
            error = name + " takes no value";
            return false;
        }
        if (takesValue(*option) && !hasValue) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is the value even if it begins with a dash, so "--strength -5" is
            // answered with the allowed range. The ++ keeps the loop from reading it again as an
            // option or a file.
            value = argv[++i];
        }
        if (!applyOption(*option, name, value, o, error))
            return false;
        // Kept for the notes, which need the command and the files to be known first.
        given.push_back(option);
    }
    // The loop has read the whole line by now, so an unknown option is refused even beside --help.
    // Only the checks below are skipped, as "--help" alone names no files.
    if (o.help || o.version)
        return true;

    // These are optionals, so the test is whether they were given: "--strength 0 --temporal 0" is
    // refused too. It applies to analyze as well.
    if (o.strength && (o.temporal || o.spatial || o.bilateralSpatial || o.bilateralPhotometric)) {
        error =
            "--strength sets automatic mode and the strength options manual mode; give one kind";
        return false;
    }
    // --print-config without files passes both branches by; with a file it has to name the two of
    // a denoising run.
    if (o.command == Options::Command::Analyze) {
        if (o.files.size() != 1) {
            error = "analyze takes one input file (see --help)";
            return false;
        }
    } else if (!o.printConfig || !o.files.empty()) {
        if (o.files.size() != 2) {
            // The count is not 2 here, so if it is not below 2 there are at least three names and
            // files[2] exists.
            error = o.files.size() < 2
                        ? "needs an input and an output file (see --help)"
                        : "too many file names: '" + shown(o.files[2]) + "' (see --help)";
            return false;
        }
        if (o.raw() && (!o.codec.empty() || o.crf || o.lossless)) {
            error = "--codec, --crf and --lossless are for video files, not raw frames (--size)";
            return false;
        }
        // An optional again: "--crf 0" contradicts --lossless like any other value.
        if (o.lossless && o.crf) {
            error = "--lossless and --crf contradict each other; give one";
            return false;
        }
    }
    // Having no effect is not a mistake: the names share one note, such as "--gpu and --careful
    // have no effect on analyze", and parsing still succeeds.
    const std::vector<std::string> ignored = ignoredOptions(given, o);
    if (!ignored.empty())
        o.notes.push_back(joined(ignored) + (ignored.size() == 1 ? " has" : " have") +
                          " no effect on " +
                          (o.command == Options::Command::Analyze ? "analyze" : "--print-config"));
    // Only for a denoising run with files. For analyze and for --print-config alone the list above
    // already names these two, as their rows have kDenoise only.
    if (o.compare.empty() && (o.compareFrame || o.compareSplit) &&
        o.command == Options::Command::Denoise && !o.files.empty())
        o.notes.push_back("--compare-frame and --compare-split have no effect without --compare");
    return true;
}

// Builds the text anew on each call: per section the heading and lead, then its options in table
// order, then the tail.
std::string helpText()
{
    static const struct {
        Section section;
        const char* heading;
        const char* lead;
        const char* tail;
    } kSections[] = {
        {Section::Files, "Files:",
         "  IN, OUT          Video files: anything FFmpeg can read goes in; the container\n"
         "                   of OUT follows its extension (.mkv, .mp4, .mov, ...). Audio\n"
         "                   and subtitle streams are copied unchanged with their\n"
         "                   timestamps, so the result stays in sync. IN may be \"-\"\n"
         "                   (standard input).\n",
         "  OUT is written under a temporary name next to it and renamed when complete\n"
         "  (with --compare, when both are complete); after an error nothing is left\n"
         "  under its name. A symbolic link is followed, a replaced file keeps its\n"
         "  permissions, a write-protected one is refused; a device or FIFO is written\n"
         "  in place.\n"
         "\n"
         "Output frames:\n"
         "  One output frame per input frame, in step: output frame i is the filter's\n"
         "  result centred on input frame i. The bilateral filter delivers the frame\n"
         "  before the one it is given; the tool makes up for it by dropping the first\n"
         "  result and feeding the last frame once more at the end.\n"},
        {Section::Settings, "Settings (applied in this order, whatever the order given):", "",
         "  Default: automatic mode with the full noise model, temporal+spatial\n"
         "  denoiser, CPU: ConfigAutoModel(0, 0, 50, 0, 1).\n"
         "\n"
         "Automatic mode measures the noise every --period frames and derives the\n"
         "strengths from it and --strength. Manual mode uses the strengths as given.\n"},
        {Section::Video, "Video output:", "",
         "\n"
         "analyze:\n"
         "  Prints one CSV line per frame: the frame index, the measured noise level\n"
         "  (luma conversion and MAD estimator, as automatic mode measures it) and 1\n"
         "  where the shot detector sees a cut (it sees every frame), else 0.\n"
         "  With --noise-model full, then the noise model of the frame per plane of\n"
         "  the source's YCbCr (8-bit units): y,cb,cr (its levels), the same from the\n"
         "  finest scale (y_fine, ...) and from the coarse one (y_coarse, ...), and the\n"
         "  level function over eight luma bands of 32 (y0..y7, cb0..cb7, cr0..cr7).\n"
         "  It takes --size, --noise-model and --strict; other settings have no effect.\n"
         "  With --summary, instead: the frames, the cuts, the luma noise level (median\n"
         "  and range), the noise of each plane of the source's YCbCr (the full model's\n"
         "  medians), and the strengths automatic mode with the luma level gives the\n"
         "  median level at strength 50, as the saved command of that manual setting.\n"},
        {Section::Other, "Other:", "",
         "\n"
         "Exit status: 0 on success; 1 on an error, with one line on stderr naming the\n"
         "file and the cause; 2 for a mistake in the command line.\n"},
    };
    // Where the text beside the names begins. The lead of "Files:" and the lines of presetList()
    // carry blanks of their own, so they have to be changed along with it.
    constexpr size_t kColumn = 19;
    std::string text = "Usage:\n"
                       "  vyr-denoise [SETTINGS] [OUTPUT OPTIONS] IN OUT\n"
                       "  vyr-denoise --size WxH [SETTINGS] IN OUT\n"
                       "  vyr-denoise analyze [--summary] [--size WxH] IN\n"
                       "  vyr-denoise [SETTINGS] --print-config\n"
                       "\n"
                       "Denoises a video with the Vyr Denoiser filter, run exactly as the editor\n"
                       "runs it: the settings below, then every frame in order.\n";
    for (const auto& s : kSections) {
        text += std::string("\n") + s.heading + "\n" + s.lead;
        for (const OptionRow& option : kOptions) {
            if (option.section != s.section)
                continue;
            // The left column, with at least one blank before the text. "  --motion-delay N" is 18
            // characters, and 18 + 1 does not exceed 19, so it is padded by one; "  --compare
            // FILE.png" is 20 and sends its text to the next line. The nameless row becomes 19
            // blanks, so its text lines up with the rest.
            std::string names = "  ";
            if (option.alias)
                names += std::string(option.alias) + ", ";
            names += option.name;
            if (option.argument)
                names += std::string(" ") + option.argument;
            // Long names get their text on the next line.
            if (names.size() + 1 > kColumn)
                names += "\n" + std::string(kColumn, ' ');
            else
                names.resize(kColumn, ' ');
            std::string help = option.help;
            // 7 is the length of "{range}". Each turn removes one, and the range put in its place
            // contains none, so the loop ends.
            for (size_t at; (at = help.find("{range}")) != std::string::npos;)
                help.replace(at, 7, rangeText(option));
            // Indents every line but the first. Adding kColumn moves from the newline to the last
            // blank just inserted; from the newline itself the search would find the same one for
            // ever.
            for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += kColumn)
                help.insert(at + 1, kColumn, ' ');
            text += names + help + "\n";
            if (option.more)
                text += option.more();
        }
        text += s.tail;
    }
    return text;
}
