/*
 * Looks presets up by name and index, applies them to a FilterInstance and reads the settings
 * back, then compares stored strengths with what the dialog shows. The presets table is shared
 * state: setPresetChoices changes the algorithm of its bilateral rows, so it has to run before
 * applyPreset, and the test that calls it resets the choices at its end. Tests that create a
 * FilterInstance ask for a GL context first.
 */
#include "core/presets.h"

#include "algorithms/bilateral/bilateral_algorithm.h"
#include "filter/filter_instance.h"
#include "support/gpu_required.h"

#include <gtest/gtest.h>

namespace {

TEST(Presets, TableHasTheDialogsOrderAndNames)
{
    const char* names[] = {"Automatic, Vyr",          "Automatic, Bilateral",
                           "Low noise, Vyr",          "Medium noise, Vyr",
                           "High noise, Vyr",         "Low noise, Bilateral",
                           "Medium noise, Bilateral", "High noise, Bilateral"};
    for (int i = 0; i < kPresetCount; ++i) {
        EXPECT_EQ(presetName(i), names[i]);
        EXPECT_EQ(findPreset(names[i]), i);
        // The bilateral rows take the region the GPU runs.
        EXPECT_EQ(presetFollowsGpu(i), presets[i].algorithm != 0);
    }
    EXPECT_EQ(findPreset("Nonsense"), -1);
}

TEST(Presets, NamesAreFoundInEitherSpelling)
{
    // Case, commas and extra spaces make no difference, but the words must be complete, separate
    // and followed by nothing else; -1 means no preset matched.
    const struct {
        const char* typed;
        int index;
    } cases[] = {
        {"High noise Vyr", 4},       {"high noise, vyr", 4},
        {"  HIGH   noise ,Vyr ", 4}, {"Medium noise Bilateral", 6},
        {"Automatic Vyr", 0},        {"Low noise,Bilateral", 5},
        {"High noise", -1},          {"High noise Vyr x", -1},
        {"Highnoise Vyr", -1},       {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findPreset(c.typed), c.index) << "'" << c.typed << "'";
}

TEST(Presets, MediumNoiseVyrSetsManualStrengths)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    // Cleared first so that the check below proves the preset switches it on.
    instance.temporalEnabled = false;
    applyPreset(instance, findPreset("Medium noise, Vyr"));
    EXPECT_FALSE(instance.automatic);
    EXPECT_EQ(instance.algorithm, 0);
    EXPECT_EQ(instance.temporalStrength, 168);
    EXPECT_EQ(instance.spatialStrength, 8);
    EXPECT_TRUE(instance.temporalEnabled);
    EXPECT_TRUE(instance.spatialEnabled);
    EXPECT_TRUE(instance.carefulSceneChanges);
}

TEST(Presets, BilateralPresetsLeaveCarefulProcessingAlone)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    applyPreset(instance, findPreset("Automatic, Vyr"));
    EXPECT_TRUE(instance.carefulSceneChanges);
    EXPECT_TRUE(instance.automatic);

    applyPreset(instance, findPreset("High noise, Bilateral"));
    EXPECT_TRUE(instance.carefulSceneChanges);
    EXPECT_FALSE(instance.automatic);
    EXPECT_EQ(instance.algorithm, presets[7].algorithm);
    EXPECT_EQ(instance.bilateralSpatial, 17);
    EXPECT_EQ(instance.bilateralPhotometric, 81);

    // The bilateral preset above left the flag at true; starting from false shows that these
    // presets do not switch it on either.
    instance.carefulSceneChanges = false;
    applyPreset(instance, findPreset("Automatic, Bilateral"));
    EXPECT_FALSE(instance.carefulSceneChanges);
    EXPECT_TRUE(instance.automatic);
}

TEST(Presets, BilateralRowsFollowTheRegionSizeTheDialogWrites)
{
    VYR_REQUIRE_GL_CONTEXT();
    // The highest region the GPU twin runs, the first without one.
    GpuOffer offer;
    // Indexed by the offered level, with results kept within 1 to 3: level 0 still gives 1, and
    // level 4 gives 3.
    const int32_t expected[] = {1, 1, 2, 3, 3};
    for (int32_t level = 0; level <= 4; ++level) {
        offer.setLevel(kBilateralAlgorithm, level);
        setPresetChoices(offer);
        FilterInstance instance(nullptr);
        applyPreset(instance, findPreset("Low noise, Bilateral"));
        EXPECT_EQ(instance.algorithm, expected[level]) << level;
        for (int i : {1, 5, 6, 7})
            EXPECT_EQ(presets[i].algorithm, expected[level]) << i;
        EXPECT_EQ(presets[0].algorithm, 0);
        EXPECT_EQ(presets[2].algorithm, 0);
    }
    // The table outlives this test, so tests that run later would otherwise see the choices made
    // for level 4.
    setPresetChoices(GpuOffer{});
}

TEST(Presets, OkStoresWhatTheEditsShow)
{
    VYR_REQUIRE_GL_CONTEXT();
    // Pressing OK stores the edits' values: the temporal strength is shown
    // in quarters and stored back as four times the edit.
    FilterInstance instance(nullptr);
    applyPreset(instance, findPreset("Automatic, Vyr"));
    EXPECT_EQ(instance.temporalStrength, 48);
    EXPECT_EQ(instance.spatialStrength, 20);
    EXPECT_EQ(instance.autoStrength, 50);

    struct Case {
        int32_t stored;
        int32_t shown;
    };
    // Values out of range on either side show as 100, so -5 does not become 0.
    const Case cases[] = {{0, 0}, {100, 100}, {250, 100}, {-5, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(editValue(c.stored), c.shown) << c.stored;
    // 203 / 4 is 50.75 and shows as 50, so pressing OK would store 200.
    instance.temporalStrength = 203;
    EXPECT_EQ(DialogStrengths::shownFor(instance).temporal, 50);
}

} // namespace
