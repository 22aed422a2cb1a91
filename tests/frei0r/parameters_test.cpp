/*
 * Checks how host-side parameter values become PluginSettings fields and then a filter
 * configuration. Numbers go in through setNumber and text through setText, and numberValue reads a
 * number back on the host's scale of 0 to 1. The last two tests go further: written() applies the
 * settings to a filter and compares the script text that the filter reports. In that text a
 * command in "config" wins over a preset, and a preset wins over the single parameters.
 */
#include "frei0r/parameters.h"

#include "core/script.h"
#include "filter/filter_instance.h"
#include "frei0r/parameter_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The config parameter; answers whether the text was taken without an error.
bool setConfig(PluginSettings& settings, const char* text)
{
    std::string error;
    // Both conditions matter: setText also returns true for text it can't parse and then reports
    // the problem only through error. Index 0 is written out here; the last test asserts that it
    // is "config".
    return setText(settings, 0, text, error) && error.empty();
}

// Builds a new filter instance per call, so nothing carries over from settings applied earlier and
// the text depends on this settings object alone.
std::string written(const PluginSettings& settings)
{
    FilterInstance instance(nullptr, FilterInstance::CpuOnly{});
    settings.applyTo(instance);
    char text[256];
    writeScript(instance, text, sizeof text);
    return text;
}

// Ties a parameter's name to the field it sets, through a pointer to member, so that one loop can
// cover all the integer parameters. Both bounds are inclusive.
struct Range {
    const char* name;
    int32_t PluginSettings::*field;
    int32_t low, high;
};

// Two ranges don't start at zero, preset at -1 and period at 1, so a conversion that took zero as
// the low end would fail on them.
const Range kRanges[] = {
    {"preset", &PluginSettings::preset, -1, 7},
    {"algorithm", &PluginSettings::algorithm, 0, 3},
    {"strength", &PluginSettings::autoStrength, 0, 100},
    {"temporal", &PluginSettings::temporal, 0, 400},
    {"spatial", &PluginSettings::spatial, 0, 100},
    {"bilateral_spatial", &PluginSettings::bilateralSpatial, 0, 100},
    {"bilateral_photometric", &PluginSettings::bilateralPhotometric, 0, 100},
    {"period", &PluginSettings::period, 1, 300},
};

TEST(Frei0rParameters, EveryIntegerSettingRoundTripsThroughItsHostValue)
{
    for (const Range& r : kRanges) {
        const int index = parameterIndex(r.name);
        for (int32_t k = r.low; k <= r.high; ++k) {
            PluginSettings settings;
            settings.*r.field = k;
            const double value = numberValue(settings, index);
            ASSERT_GE(value, 0.0);
            ASSERT_LE(value, 1.0);
            PluginSettings back;
            ASSERT_TRUE(setNumber(back, index, value));
            ASSERT_EQ(back.*r.field, k) << r.name << " " << value;
            // As a host would type it: the value printed with six decimals.
            PluginSettings typed;
            // Six decimals shift the value by up to 0.0000005, in either direction. A value
            // printed slightly low must still come back as k, which a conversion that truncates
            // instead of rounding would miss.
            ASSERT_TRUE(setNumber(typed, index, std::stod(std::to_string(value))));
            EXPECT_EQ(typed.*r.field, k) << r.name << " " << std::to_string(value);
        }
    }
}

TEST(Frei0rParameters, OutOfRangeValuesAreClampedAndNaNRefused)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const Range& r : kRanges) {
        const int index = parameterIndex(r.name);
        PluginSettings settings;
        EXPECT_TRUE(setNumber(settings, index, -0.5));
        EXPECT_EQ(settings.*r.field, r.low) << r.name;
        EXPECT_TRUE(setNumber(settings, index, inf));
        EXPECT_EQ(settings.*r.field, r.high) << r.name;
        // Coming down from the high end shows that the clamp really writes the low bound, even
        // where the default already equals it.
        EXPECT_TRUE(setNumber(settings, index, -inf));
        EXPECT_EQ(settings.*r.field, r.low) << r.name;
        // Puts the field at its high end first, so that a NaN treated as zero or clamped to the
        // low bound would show up below.
        EXPECT_TRUE(setNumber(settings, index, 7.0));
        EXPECT_FALSE(setNumber(settings, index, std::nan("")));
        EXPECT_EQ(settings.*r.field, r.high) << r.name << ": NaN changed it";
    }
    // The switches turn on at 0.5: 0.49 reads back as 0.0, and 12.0 as 1.0. The refused NaN must
    // then leave the switch on.
    for (const char* name : {"automatic", "careful", "noise_model", "gpu", "motion"}) {
        PluginSettings settings;
        const int index = parameterIndex(name);
        EXPECT_TRUE(setNumber(settings, index, 0.5));
        EXPECT_EQ(numberValue(settings, index), 1.0);
        EXPECT_TRUE(setNumber(settings, index, 0.49));
        EXPECT_EQ(numberValue(settings, index), 0.0);
        EXPECT_TRUE(setNumber(settings, index, 12.0));
        EXPECT_FALSE(setNumber(settings, index, -std::nan("")));
        EXPECT_EQ(numberValue(settings, index), 1.0) << name;
    }
}

TEST(Frei0rParameters, WrongIndexOrTypeIsRefused)
{
    PluginSettings settings;
    const int config = parameterIndex("config");
    EXPECT_FALSE(setNumber(settings, config, 0.5));
    EXPECT_FALSE(setNumber(settings, -1, 0.5));
    EXPECT_FALSE(setNumber(settings, parameterCount(), 0.5));
    std::string error;
    EXPECT_FALSE(setText(settings, parameterIndex("preset"), "ConfigAuto(0, 0, 50, 0)", error));
    EXPECT_FALSE(setText(settings, parameterCount(), "ConfigAuto(0, 0, 50, 0)", error));
    EXPECT_FALSE(setText(settings, parameterIndex("config"), nullptr, error));
    EXPECT_EQ(parameterInfo(parameterCount()), nullptr);
    // One settings object takes all the refused calls, so a single comparison with the defaults
    // shows that none of them left a trace.
    EXPECT_TRUE(settings == PluginSettings());
}

TEST(Frei0rParameters, MalformedCommandsAreReportedAndSetNothing)
{
    PluginSettings settings;
    const int config = parameterIndex("config");
    // A valid manual command comes before each bad one. If bad text merely left the old command in
    // force, written() would still give ConfigManual rather than the automatic defaults.
    ASSERT_TRUE(setConfig(settings, "ConfigManual(0, 0, 168, 8, 30)"));
    for (const char* bad : {"ConfigAuto(0, 0, 50)", "ConfigAuto(0, 0, 50, 99999999999)",
                            "ConfigManual(0, 0, 168, 8, 30) x", "Config(1)", "50", " ; ",
                            "ConfigAuto(0, 0, nan, 0)", "High noise Vyrr"}) {
        std::string error;
        // True here means that the text was stored, not that it was understood; the error string
        // carries the complaint and must quote the text.
        EXPECT_TRUE(setText(settings, config, bad, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << bad << ": " << error;
        EXPECT_NE(error.find("neither a saved command ("), std::string::npos) << error;
        // The host's text, as it set it; the filter's defaults.
        EXPECT_EQ(settings.command, bad);
        EXPECT_EQ(written(settings), "ConfigAuto(0, 0, 50, 0)") << bad;
        ASSERT_TRUE(setConfig(settings, "ConfigManual(0, 0, 168, 8, 30)"));
    }
    EXPECT_EQ(written(settings), "ConfigManual(0, 0, 168, 8, 30)");
    EXPECT_TRUE(setConfig(settings, ""));
    EXPECT_EQ(written(settings), "ConfigAuto(0, 0, 50, 0)");
}

TEST(Frei0rParameters, SettingsAsTheyReachTheFilter)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*set)(PluginSettings&);
        const char* expected;
    };
    const Case cases[] = {
        {"defaults: the tool's", [](PluginSettings&) {}, "ConfigAuto(0, 0, 50, 0)"},
        {"automatic with careful processing",
         [](PluginSettings& s) {
             s.autoStrength = 70;
             // This flag leaves no mark in the text; only 70 and 15 show, as the third and fourth
             // arguments.
             s.careful = true;
             s.period = 15;
         },
         "ConfigAuto(0, 0, 70, 15)"},
        {"the full noise model", [](PluginSettings& s) { s.fullNoiseModel = true; },
         "ConfigAutoModel(0, 0, 50, 0, 1)"},
        {"the mode that follows motion, over the full noise model",
         [](PluginSettings& s) {
             s.fullNoiseModel = true;
             s.motion = true;
             s.careful = true;
             s.period = 15;
         },
         "ConfigAutoMotion(0, 0, 50, 15)"},
        {"a command without a noise model over the parameter",
         [](PluginSettings& s) {
             s.fullNoiseModel = true;
             // ASSERT_TRUE needs a function that returns void. On failure it leaves only this
             // lambda, and the loop below still compares the case.
             ASSERT_TRUE(setConfig(s, "ConfigAuto(0, 0, 50, 0)"));
         },
         "ConfigAuto(0, 0, 50, 0)"},
        {"manual, temporal pass off",
         [](PluginSettings& s) {
             s.automatic = false;
             // The zero becomes the third argument. The 20 after it isn't set here, so it comes
             // from the defaults.
             s.temporal = 0;
         },
         "ConfigManual(0, 0, 0, 20, 0)"},
        {"manual bilateral, medium region",
         [](PluginSettings& s) {
             s.automatic = false;
             s.algorithm = 2;
             // With this algorithm the third and fourth arguments carry the two bilateral
             // strengths, 12 and 56, in the places that the temporal and spatial strengths take
             // for algorithm 0.
             s.bilateralSpatial = 12;
             s.bilateralPhotometric = 56;
         },
         "ConfigManual(2, 0, 12, 56, 0)"},
        {"a preset over the parameters",
         [](PluginSettings& s) {
             s.temporal = 0;
             s.preset = 3;
         },
         "ConfigManual(0, 0, 168, 8, 30)"},
        {"a command over the preset, its GPU request ignored",
         [](PluginSettings& s) {
             s.preset = 3;
             // The second argument goes in as 1 and comes out as 0, while 70 and 15 pass through
             // unchanged.
             ASSERT_TRUE(setConfig(s, "ConfigAuto(0, 1, 70, 15)"));
         },
         "ConfigAuto(0, 0, 70, 15)"},
        {"a preset's name in either spelling",
         [](PluginSettings& s) { ASSERT_TRUE(setConfig(s, "Medium noise Vyr")); },
         "ConfigManual(0, 0, 168, 8, 30)"},
        {"a preset's name over the preset parameter",
         [](PluginSettings& s) {
             s.preset = 0;
             ASSERT_TRUE(setConfig(s, "high noise, bilateral"));
         },
         "ConfigManual(1, 0, 17, 81, 30)"},
    };
    // setConfig relies on this index, so the test stops here if the parameter order changes
    // instead of failing in each case that sets a command.
    ASSERT_EQ(std::strcmp(parameterInfo(0)->name, "config"), 0);
    for (const Case& c : cases) {
        PluginSettings settings;
        c.set(settings);
        EXPECT_EQ(written(settings), c.expected) << c.what;
    }
}

} // namespace
