/*
 * Turns a filter's settings into a one-line text command and back. Writing picks the command from
 * the automatic flag and the noise model. Reading takes two stages: the text is first parsed into
 * a ScriptCommand, and only then applied to a Settings object, so text that fails to parse never
 * touches the settings. The config functions build on one another, the more specific calling the
 * more general first and then overwriting what it reset.
 */
#include "core/script.h"

#include "core/settings.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

// Answers true even without a buffer to write to. The branches run from the most specific
// automatic form to the plain one, with manual mode as what is left.
bool writeScript(const Settings& settings, char* buffer, int length)
{
    if (!buffer || length <= 0)
        return true;
    // One number carries both the flag and the period: 0 means off, so a period of 30 with the
    // flag off is written as 0 and is not saved.
    const int careful = settings.carefulSceneChanges ? settings.estimationPeriod : 0;
    const int gpu = settings.useGPU ? 1 : 0;
    // Automatic mode with another noise model than today's has a command of
    // its own, so that every saved ConfigAuto keeps its meaning; the mode that
    // follows motion one that a module without it refuses, rather than run
    // another mode in its place.
    // Its delay is a fifth number where there is one (four numbers mean none).
    if (settings.automatic && settings.noiseModel == kNoiseModelMotion) {
        // The effective delay, not the raw motionDelay: where the algorithm's row names a delay
        // field, outputDelay clamps it to 0 up to the row's mostDelay.
        const int32_t delay = settings.outputDelay();
        if (delay > 0)
            std::snprintf(buffer, static_cast<size_t>(length),
                          "ConfigAutoMotion(%d, %d, %d, %d, %d)", settings.algorithm, gpu,
                          settings.autoStrength, careful, delay);
        else
            std::snprintf(buffer, static_cast<size_t>(length), "ConfigAutoMotion(%d, %d, %d, %d)",
                          settings.algorithm, gpu, settings.autoStrength, careful);
        return true;
    }
    if (settings.automatic && settings.noiseModel != kNoiseModelLuma) {
        std::snprintf(buffer, static_cast<size_t>(length), "ConfigAutoModel(%d, %d, %d, %d, %d)",
                      settings.algorithm, gpu, settings.autoStrength, careful, settings.noiseModel);
        return true;
    }
    if (settings.automatic) {
        std::snprintf(buffer, static_cast<size_t>(length), "ConfigAuto(%d, %d, %d, %d)",
                      settings.algorithm, gpu, settings.autoStrength, careful);
        return true;
    }
    // The two strengths of the algorithm's row; a pass that is off is 0.
    int32_t values[2] = {};
    const Algorithm& row = choiceAlgorithm(settings.algorithm);
    for (int i = 0; i < 2; ++i) {
        // A null strength pointer means the row has no such slot, and its number stays 0. A null
        // enabled pointer means the pass has no switch, so its strength is always written.
        const ManualStrength& m = row.manual[i];
        if (m.strength)
            values[i] = m.enabled && !(settings.*m.enabled) ? 0 : settings.*m.strength;
    }
    std::snprintf(buffer, static_cast<size_t>(length), "ConfigManual(%d, %d, %d, %d, %d)",
                  settings.algorithm, gpu, values[0], values[1], careful);
    return true;
}

namespace {

// Reverses the folding done by writeScript: 30 turns the flag on with a period of 30, while 0
// turns it off and leaves the period already in settings.
void readCareful(Settings& settings, int32_t careful)
{
    settings.carefulSceneChanges = careful != 0;
    if (careful != 0)
        settings.estimationPeriod = careful;
}

} // namespace

void configAuto(Settings& settings, int32_t algorithm, int32_t gpu, int32_t strength,
                int32_t careful)
{
    // Sets both together because whether the GPU is granted depends on the new algorithm.
    settings.setAlgorithm(algorithm, gpu != 0);
    settings.autoStrength = strength;
    readCareful(settings, careful);
    settings.automatic = true;
    // The model and the delay are reset so that values from an earlier command do not survive a
    // plain ConfigAuto.
    settings.noiseModel = kNoiseModelLuma;
    settings.motionDelay = 0;
}

void configAutoModel(Settings& settings, int32_t algorithm, int32_t gpu, int32_t strength,
                     int32_t careful, int32_t noiseModel)
{
    // Must come first: configAuto sets the luma model, which would overwrite the one given here.
    configAuto(settings, algorithm, gpu, strength, careful);
    settings.noiseModel = noiseModel;
}

void configAutoMotion(Settings& settings, int32_t algorithm, int32_t gpu, int32_t strength,
                      int32_t careful, int32_t delay)
{
    configAutoModel(settings, algorithm, gpu, strength, careful, kNoiseModelMotion);
    settings.motionDelay = delay;
}

// Leaves autoStrength, noiseModel and motionDelay as they were.
void configManual(Settings& settings, int32_t algorithm, int32_t gpu, int32_t first, int32_t second,
                  int32_t careful)
{
    settings.setAlgorithm(algorithm, gpu != 0);
    const int32_t values[2] = {first, second};
    const Algorithm& row = choiceAlgorithm(algorithm);
    // A number for a slot the row lacks is dropped without an error.
    for (int i = 0; i < 2; ++i)
        if (row.manual[i].strength)
            storeManualStrength(settings, row.manual[i], values[i]);
    readCareful(settings, careful);
    settings.automatic = false;
}

namespace {

// A cursor over the text that only moves forward. A failed accept or integer consumes nothing but
// leading spaces, so the caller can try something else at the same place.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    void skipSpaces()
    {
        // The cast matters: isspace is undefined for a negative char, which a non-ASCII byte can
        // be.
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    bool accept(char c)
    {
        skipSpaces();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Returns a view into the parsed text, empty when the next character is neither a letter nor a
    // digit.
    std::string_view identifier()
    {
        skipSpaces();
        const size_t begin = pos_;
        while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        return text_.substr(begin, pos_ - begin);
    }
    // Takes an optional sign directly followed by decimal digits, so "+5" is read and "- 5"
    // refused. On failure value is untouched.
    bool integer(int32_t& value)
    {
        skipSpaces();
        size_t end = pos_;
        if (end < text_.size() && (text_[end] == '-' || text_[end] == '+'))
            ++end;
        const size_t digits = end;
        while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end])))
            ++end;
        if (end == digits)
            return false;
        // Copied because strtoll needs a terminated string, which a view does not promise.
        const std::string number(text_.substr(pos_, end - pos_));
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // look like a failure.
        errno = 0;
        const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
        // Two limits: 2147483648 fits long long but not int32_t, and a number too long even for
        // long long gives ERANGE.
        if (errno == ERANGE || parsed < std::numeric_limits<int32_t>::min() ||
            parsed > std::numeric_limits<int32_t>::max())
            return false;
        value = static_cast<int32_t>(parsed);
        pos_ = end;
        return true;
    }
    bool atEnd()
    {
        skipSpaces();
        return pos_ == text_.size();
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace

int scriptArgumentCount(ScriptCommand::Kind kind)
{
    return kind == ScriptCommand::Kind::Auto || kind == ScriptCommand::Kind::AutoMotion ? 4 : 5;
}

namespace {

// What a malformed list of a command says it takes.
std::string takes(std::string_view name, ScriptCommand::Kind kind)
{
    if (kind == ScriptCommand::Kind::AutoMotion || kind == ScriptCommand::Kind::AutoMotionDelay)
        return std::string(name) + " takes 4 or 5 integers";
    return std::string(name) + " takes " + std::to_string(scriptArgumentCount(kind)) + " integers";
}

} // namespace


// The command is filled in as parsing goes, so after a failure it may hold a kind and some
// arguments; use it only when the answer is true.
bool parseScriptCommand(std::string_view text, ScriptCommand& command, std::string& error)
{
    Parser parser(text);
    const std::string_view name = parser.identifier();
    if (name == "ConfigAuto") {
        command.kind = ScriptCommand::Kind::Auto;
    } else if (name == "ConfigAutoModel") {
        command.kind = ScriptCommand::Kind::AutoModel;
    } else if (name == "ConfigAutoMotion") {
        command.kind = ScriptCommand::Kind::AutoMotion;
    } else if (name == "ConfigManual") {
        command.kind = ScriptCommand::Kind::Manual;
    } else {
        error = "unknown command \"" + std::string(name) +
                "\" (expected ConfigAuto, ConfigManual, ConfigAutoModel or ConfigAutoMotion)";
        return false;
    }
    // Taken before a fifth number can change the kind, so ConfigAutoMotion first reads its four
    // required ones.
    const int count = scriptArgumentCount(command.kind);
    if (!parser.accept('(')) {
        error = std::string(name) + ": expected '(' after the name";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !parser.accept(',')) {
            error = takes(name, command.kind);
            return false;
        }
        if (!parser.integer(command.arguments[i])) {
            error = std::string(name) + ": argument " + std::to_string(i + 1) +
                    " is not a 32-bit integer";
            return false;
        }
    }
    // ConfigAutoMotion's fifth number, the delay.
    if (command.kind == ScriptCommand::Kind::AutoMotion && parser.accept(',')) {
        // The kind records that a delay was given, which tells applyScriptCommand to read the
        // fifth argument.
        command.kind = ScriptCommand::Kind::AutoMotionDelay;
        if (!parser.integer(command.arguments[4])) {
            error = std::string(name) + ": argument 5 is not a 32-bit integer";
            return false;
        }
    }
    // Surplus numbers end up here: in "ConfigAuto(0, 1, 50, 30, 2)" the parser stands at the
    // fourth comma.
    if (!parser.accept(')')) {
        error = takes(name, command.kind);
        return false;
    }
    // The result is ignored because the semicolon is optional; a second one fails the check for
    // the end.
    parser.accept(';');
    if (!parser.atEnd()) {
        error = "unexpected text after the command";
        return false;
    }
    return true;
}

// Needs a successfully parsed command. The four-number motion form passes a delay of 0 rather than
// reading a[4], which its parsing does not set.
void applyScriptCommand(Settings& settings, const ScriptCommand& command)
{
    const int32_t* a = command.arguments;
    if (command.kind == ScriptCommand::Kind::Auto)
        configAuto(settings, a[0], a[1], a[2], a[3]);
    else if (command.kind == ScriptCommand::Kind::AutoModel)
        configAutoModel(settings, a[0], a[1], a[2], a[3], a[4]);
    else if (command.kind == ScriptCommand::Kind::AutoMotion)
        configAutoMotion(settings, a[0], a[1], a[2], a[3], 0);
    else if (command.kind == ScriptCommand::Kind::AutoMotionDelay)
        configAutoMotion(settings, a[0], a[1], a[2], a[3], a[4]);
    else
        configManual(settings, a[0], a[1], a[2], a[3], a[4]);
}
