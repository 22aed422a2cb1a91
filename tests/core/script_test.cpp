/*
 * Checks the text commands that save and restore a filter's settings. A FilterInstance is turned
 * into text by writeScript; on the way back, parseScriptCommand turns text into a ScriptCommand
 * and applyScriptCommand stores that in an instance. Some tests skip the text and call the config
 * functions directly with the same numbers. The first two numbers are the algorithm and the GPU
 * choice, then come the strengths, then the estimation period, where 0 means careful scene changes
 * are off. Tests that build a FilterInstance ask for a GL context first, while the pure parser
 * test does not need one.
 */
#include "core/script.h"

#include "algorithms/motion/motion_algorithm.h"
#include "algorithms/noise_model/noise_model_algorithm.h"
#include "algorithms/vyr/vyr_algorithm.h"
#include "filter/filter_instance.h"
#include "support/gpu_required.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// A failed write is reported without ending the calling test, because EXPECT_TRUE is not fatal and
// a function that returns a value could not use ASSERT_TRUE. The text returned ends at the
// terminator that writeScript puts in the buffer.
std::string written(const FilterInstance& instance)
{
    char buffer[4096];
    EXPECT_TRUE(writeScript(instance, buffer, sizeof buffer));
    return buffer;
}

TEST(ScriptWriter, WritesTheDefaultsAsAnAutomaticCommand)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    // The default GPU choice depends on the machine, so the second number is taken from the
    // instance; the other three are fixed.
    const std::string expected =
        instance.gpuAvailable() ? "ConfigAuto(0, 1, 50, 0)" : "ConfigAuto(0, 0, 50, 0)";
    EXPECT_EQ(written(instance), expected);
}

TEST(ScriptWriter, WritesManualCommands)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance vyr(nullptr);
    vyr.automatic = false;
    vyr.useGPU = false;
    vyr.temporalStrength = 48;
    vyr.spatialStrength = 20;
    vyr.carefulSceneChanges = true;
    vyr.estimationPeriod = 30;
    EXPECT_EQ(written(vyr), "ConfigManual(0, 0, 48, 20, 30)");

    // A switched-off pass is written as 0 whatever its strength.
    vyr.spatialEnabled = false;
    // The period is written only while careful scene changes are on: estimationPeriod is still 30
    // here, yet the last number becomes 0. In the same way spatialStrength stays 20 while its
    // number is 0.
    vyr.carefulSceneChanges = false;
    EXPECT_EQ(written(vyr), "ConfigManual(0, 0, 48, 0, 0)");

    FilterInstance bilateral(nullptr);
    bilateral.automatic = false;
    bilateral.algorithm = 2;
    bilateral.bilateralSpatial = 12;
    bilateral.bilateralPhotometric = 56;
    // Set directly, so the expected second number is 1 on any machine, unlike in the defaults
    // test. Algorithm 2 takes its two strengths from the bilateral fields, not from the temporal
    // and spatial ones.
    bilateral.useGPU = true;
    EXPECT_EQ(written(bilateral), "ConfigManual(2, 1, 12, 56, 0)");
}

TEST(ScriptWriter, TruncatesIntoASmallBufferAndTerminates)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    char buffer[8];
    // Filled with a non-zero byte so that a missing terminator could not pass unnoticed. Eight
    // bytes leave room for seven characters, "ConfigA", and the terminator.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(writeScript(instance, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), "ConfigA");
    // Truncation counts as success, and so does having no buffer at all when the size is 0.
    EXPECT_TRUE(writeScript(instance, nullptr, 0));
}

TEST(ScriptReader, ManualVyrKeepsTheStrengthOfASwitchedOffPass)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    // Both fields are set beforehand to show what a last number of 0 does: it clears the switch
    // but leaves the period of 45 for later use.
    instance.carefulSceneChanges = true;
    instance.estimationPeriod = 45;
    configManual(instance, 0, 0, 0, 20, 0);
    EXPECT_FALSE(instance.temporalEnabled);
    EXPECT_EQ(instance.temporalStrength, 50);
    EXPECT_TRUE(instance.spatialEnabled);
    EXPECT_EQ(instance.spatialStrength, 20);
    EXPECT_FALSE(instance.carefulSceneChanges);
    EXPECT_EQ(instance.estimationPeriod, 45);
    EXPECT_FALSE(instance.automatic);
}

TEST(ScriptReader, ZeroStrengthReadsBackAsPassOff)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance saved(nullptr);
    saved.automatic = false;
    // The text has no way to tell a pass that is on with strength 0 from one that is off. The
    // round trip therefore ends with the pass off and the new instance's own strength of 50.
    saved.temporalStrength = 0; // on, with strength 0
    const std::string text = written(saved);
    EXPECT_EQ(text, "ConfigManual(0, 0, 0, 20, 0)");

    FilterInstance restored(nullptr);
    ScriptCommand command;
    std::string error;
    ASSERT_TRUE(parseScriptCommand(text, command, error)) << error;
    applyScriptCommand(restored, command);
    EXPECT_FALSE(restored.temporalEnabled);
    EXPECT_EQ(restored.temporalStrength, 50);
}

TEST(ScriptReader, AutomaticWithoutAGpuBilateralFilter)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    // Cleared first, so that the final check proves the command itself turns automatic mode on.
    instance.automatic = false;
    configAuto(instance, 1, 1, 70, 15);
    EXPECT_EQ(instance.algorithm, 1);
    // The command asks for the GPU with a 1, but the choice holds only if the instance has one, so
    // the expected value comes from the instance.
    EXPECT_EQ(instance.useGPU, instance.gpuAvailable());
    EXPECT_EQ(instance.autoStrength, 70);
    EXPECT_TRUE(instance.carefulSceneChanges);
    EXPECT_EQ(instance.estimationPeriod, 15);
    EXPECT_TRUE(instance.automatic);
}

TEST(ScriptReader, BilateralManualStoresBothStrengthsUnchanged)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    // The extreme values would show any clamping or arithmetic on the strengths. The period of -7
    // turns careful scene changes on, since only 0 means off.
    configManual(instance, 3, 0, INT_MIN, INT_MAX, -7);
    EXPECT_EQ(instance.algorithm, 3);
    EXPECT_EQ(instance.bilateralSpatial, INT_MIN);
    EXPECT_EQ(instance.bilateralPhotometric, INT_MAX);
    EXPECT_TRUE(instance.carefulSceneChanges);
    EXPECT_EQ(instance.estimationPeriod, -7);
    // Out-of-range values are kept as they are, including an unknown algorithm.
    configAuto(instance, 9, 1, -1000, 0);
    EXPECT_EQ(instance.algorithm, 9);
    EXPECT_FALSE(instance.useGPU);
    EXPECT_EQ(instance.autoStrength, -1000);
}

TEST(ScriptReader, RoundTripsEverySavedForm)
{
    VYR_REQUIRE_GL_CONTEXT();
    struct Case {
        const char* text;
    };
    // Each text is in the exact form the writer produces, so a motion command without delay has
    // four numbers. The GPU number is 0 throughout, which keeps the result the same on machines
    // with and without a GPU.
    const Case cases[] = {
        {"ConfigAuto(0, 0, 50, 0)"},         {"ConfigAuto(2, 0, 100, 300)"},
        {"ConfigManual(0, 0, 168, 8, 30)"},  {"ConfigManual(0, 0, 0, 0, 0)"},
        {"ConfigManual(1, 0, 5, 25, 0)"},    {"ConfigManual(3, 0, -4, 153, 1)"},
        {"ConfigAutoModel(0, 0, 50, 0, 1)"}, {"ConfigAutoModel(0, 0, 70, 15, 1)"},
        {"ConfigAutoMotion(0, 0, 50, 0)"},   {"ConfigAutoMotion(0, 0, 80, 15)"},
        {"ConfigAutoMotion(0, 0, 50, 0, 1)"}, {"ConfigAutoMotion(0, 0, 60, 30, 3)"},
    };
    for (const Case& c : cases) {
        // A new instance per case, so no setting left by an earlier command can make a later one
        // pass.
        FilterInstance instance(nullptr);
        ScriptCommand command;
        std::string error;
        ASSERT_TRUE(parseScriptCommand(c.text, command, error)) << c.text << ": " << error;
        applyScriptCommand(instance, command);
        EXPECT_EQ(written(instance), c.text);
    }
}

// The full noise model has a command of its own; ConfigAuto always means
// today's luma model, whatever the instance held, so old scripts keep their
// meaning; manual commands leave the choice alone for the next automatic run.
TEST(ScriptReader, NoiseModelOnlyThroughItsOwnCommand)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    EXPECT_EQ(instance.noiseModel, kNoiseModelLuma);
    configAutoModel(instance, 0, 0, 50, 0, kNoiseModelFull);
    EXPECT_EQ(instance.noiseModel, kNoiseModelFull);
    EXPECT_TRUE(instance.automatic);
    // Compares addresses: algorithmFor returns a reference to the one shared object of each
    // algorithm, so identity tells which was chosen.
    EXPECT_EQ(&algorithmFor(instance), &kNoiseModelAlgorithm);
    configManual(instance, 0, 0, 168, 8, 30);
    EXPECT_EQ(instance.noiseModel, kNoiseModelFull);
    // The full model is still stored, but it selects the noise model algorithm only in automatic
    // mode, which configManual has switched off.
    EXPECT_EQ(&algorithmFor(instance), &kVyrAlgorithm);
    EXPECT_EQ(written(instance), "ConfigManual(0, 0, 168, 8, 30)");
    configAuto(instance, 0, 0, 50, 0);
    EXPECT_EQ(instance.noiseModel, kNoiseModelLuma);
    EXPECT_EQ(written(instance), "ConfigAuto(0, 0, 50, 0)");
}

// The mode that follows motion is saved as a command of its own, which a
// module without the mode refuses; ConfigAutoModel with its model reaches it
// too and is saved in the new form.
TEST(ScriptReader, MotionModeHasACommandOfItsOwn)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    configAutoMotion(instance, 0, 0, 60, 15, 0);
    EXPECT_EQ(instance.noiseModel, kNoiseModelMotion);
    EXPECT_TRUE(instance.automatic);
    EXPECT_TRUE(instance.carefulSceneChanges);
    EXPECT_EQ(&algorithmFor(instance), &kMotionAlgorithm);
    // The delay of 0 passed as the last argument is left out of the text, giving the four-number
    // form.
    EXPECT_EQ(written(instance), "ConfigAutoMotion(0, 0, 60, 15)");
    configAutoModel(instance, 0, 0, 50, 0, kNoiseModelMotion);
    EXPECT_EQ(written(instance), "ConfigAutoMotion(0, 0, 50, 0)");
    configAuto(instance, 0, 0, 50, 0);
    EXPECT_EQ(&algorithmFor(instance), &kVyrAlgorithm);
    EXPECT_EQ(written(instance), "ConfigAuto(0, 0, 50, 0)");
}

// The motion mode's delay is ConfigAutoMotion's fifth number: a saved
// four-number command keeps meaning none, whatever the instance held; a
// stored delay beyond the mode's is saved as what runs.
TEST(ScriptReader, TheMotionDelayIsAFifthNumber)
{
    VYR_REQUIRE_GL_CONTEXT();
    // Shared by all cases on purpose, which makes their order matter: the four-number command
    // follows one that set a delay of 2 and must bring it back to 0, and the closing ConfigAuto
    // follows a delay of 3.
    FilterInstance instance(nullptr);
    struct Case {
        const char* text;
        int32_t delay;
        const char* saved;
    };
    for (const Case& c : {Case{"ConfigAutoMotion(0, 0, 50, 0, 2)", 2, "ConfigAutoMotion(0, 0, 50, 0, 2)"},
                          Case{"ConfigAutoMotion(0, 0, 50, 0)", 0, "ConfigAutoMotion(0, 0, 50, 0)"},
                          Case{"ConfigAutoMotion(0, 0, 50, 0, 9)", 3, "ConfigAutoMotion(0, 0, 50, 0, 3)"},
                          Case{"ConfigAutoMotion(0, 0, 50, 0, -1)", 0, "ConfigAutoMotion(0, 0, 50, 0)"},
                          Case{"ConfigAutoMotion(0, 0, 50, 0, 3)", 3, "ConfigAutoMotion(0, 0, 50, 0, 3)"},
                          Case{"ConfigAuto(0, 0, 50, 0)", 0, "ConfigAuto(0, 0, 50, 0)"}}) {
        ScriptCommand command;
        std::string error;
        ASSERT_TRUE(parseScriptCommand(c.text, command, error)) << c.text << ": " << error;
        applyScriptCommand(instance, command);
        // Delays are held within 0 to 3: 9 runs and is saved as 3, while -1 runs as 0 and so loses
        // its fifth number.
        EXPECT_EQ(instance.outputDelay(), c.delay) << c.text;
        EXPECT_EQ(written(instance), c.saved) << c.text;
    }
    ScriptCommand command;
    std::string error;
    EXPECT_FALSE(parseScriptCommand("ConfigAutoMotion(0, 0, 50)", command, error));
    EXPECT_EQ(error, "ConfigAutoMotion takes 4 or 5 integers");
    EXPECT_FALSE(parseScriptCommand("ConfigAutoMotion(0, 0, 50, 0, 1, 2)", command, error));
    // The exact match also shows that a second failure replaces the earlier message instead of
    // adding to it.
    EXPECT_EQ(error, "ConfigAutoMotion takes 4 or 5 integers");
}

TEST(ScriptParser, AcceptsTheHostsLineFormAndRejectsMalformedText)
{
    ScriptCommand command;
    std::string error;
    // Spaces around the numbers, a plus sign and a closing semicolon are all accepted. The
    // assertion is fatal because the arguments are read only after a successful parse.
    ASSERT_TRUE(parseScriptCommand("  ConfigManual( 1 ,0,-12, +56 , 0 ) ; ", command, error));
    EXPECT_EQ(command.kind, ScriptCommand::Kind::Manual);
    EXPECT_EQ(command.arguments[2], -12);
    EXPECT_EQ(command.arguments[3], 56);

    // Covers missing and surplus numbers for each command, a value one above the largest 32-bit
    // integer, a word in place of a number, text after the closing bracket, a name in the wrong
    // case and an unknown name.
    const char* bad[] = {
        "",
        "ConfigAuto",
        "ConfigAuto(0, 1, 50)",
        "ConfigAuto(0, 1, 50, 0, 1)",
        "ConfigManual(0, 0, 168, 8)",
        "ConfigAutoModel(0, 0, 50, 0)",
        "ConfigAutoMotion(0, 0, 50, 0, 2, 1)",
        "ConfigAuto(0, 1, 50, 2147483648)",
        "ConfigAuto(0, 1, fifty, 0)",
        "ConfigAuto(0, 1, 50, 0) trailing",
        "configauto(0, 1, 50, 0)",
        "Config(0)",
    };
    for (const char* text : bad) {
        // Emptied each time, so a message left from the previous text cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(parseScriptCommand(text, command, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
