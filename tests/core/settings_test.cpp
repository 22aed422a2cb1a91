#include "core/settings.h"

#include "algorithms/bilateral/bilateral_algorithm.h"
#include "algorithms/motion/motion_algorithm.h"
#include "algorithms/noise_model/noise_model_algorithm.h"
#include "algorithms/vyr/vyr_algorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

namespace {

// What a system's GPU twins run: the temporal+spatial one or not, the
// bilateral one up to this region.
struct Offer {
    bool vyr;
    int32_t bilateralLevels;
    operator GpuOffer() const
    {
        GpuOffer offer;
        offer.setLevel(kVyrAlgorithm, vyr ? 1 : 0);
        offer.setLevel(kBilateralAlgorithm, bilateralLevels);
        return offer;
    }
};

struct AlgorithmCase {
    Offer offer;
    int32_t algorithm;
    bool gpu;
    bool useGPU;
};

// The GPU choice holds only where a GPU implementation runs the algorithm,
// whatever was set before.
TEST(Settings, SetAlgorithmKeepsTheGpuOnlyWhereItRunsTheAlgorithm)
{
    const AlgorithmCase cases[] = {
        {{true, 3}, 0, true, true},   {{false, 3}, 0, true, false}, {{true, 3}, 0, false, false},
        {{true, 3}, 1, true, true},   {{true, 2}, 2, true, true},   {{true, 2}, 3, true, false},
        {{true, 0}, 1, true, false},  {{true, 3}, 7, true, false},  {{true, 3}, -1, true, false},
        {{true, 3}, 3, false, false},
    };
    for (const AlgorithmCase& c : cases) {
        // Both earlier values must lead to the same result, so the old choice has no influence.
        for (bool before : {false, true}) {
            Settings settings;
            settings.gpuOffer = c.offer;
            settings.useGPU = before;
            settings.setAlgorithm(c.algorithm, c.gpu);
            EXPECT_EQ(settings.algorithm, c.algorithm);
            EXPECT_EQ(settings.useGPU, c.useGPU) << "algorithm " << c.algorithm << " gpu " << c.gpu
                                                 << " levels " << c.offer.bilateralLevels;
            EXPECT_EQ(settings.runsOnGpu(), c.useGPU);
        }
    }
}

// The dialog leaves useGPU set when the algorithm changes: start then takes
// the GPU object of the new algorithm where one exists.
TEST(Settings, RunsOnGpuFollowsTheGpuObjectsWhenUseGpuStaysSet)
{
    struct Case {
        Offer offer;
        int32_t algorithm;
        bool runs;
    };
    const Case cases[] = {{{true, 2}, 3, true},
                          {{false, 1}, 2, true},
                          {{true, 0}, 1, false},
                          {{false, 3}, 0, false},
                          {{true, 1}, 9, true}};
    for (const Case& c : cases) {
        Settings settings;
        settings.gpuOffer = c.offer;
        settings.useGPU = true;
        settings.algorithm = c.algorithm;
        EXPECT_EQ(settings.runsOnGpu(), c.runs) << "algorithm " << c.algorithm;
    }
    // The per-plane denoiser has no GPU version.
    Settings planar;
    planar.gpuOffer = Offer{true, 3};
    planar.useGPU = true;
    planar.noiseModel = kNoiseModelFull;
    EXPECT_EQ(&algorithmFor(planar), &kNoiseModelAlgorithm);
    EXPECT_FALSE(planar.runsOnGpu());
}

TEST(Settings, TheBilateralFilterDeliversOneFrameLate)
{
    Settings settings;
    // Any algorithm but 0 counts as bilateral, including the unknown 7.
    for (int32_t algorithm : {0, 1, 2, 3, 7}) {
        settings.algorithm = algorithm;
        EXPECT_EQ(settings.outputDelay(), algorithm == 0 ? 0 : 1) << algorithm;
    }
}

// The motion denoiser's delay is its setting, within 0 .. 3; no other row
// reads it.
TEST(Settings, TheMotionDelayIsASettingOfItsRow)
{
    for (int32_t stored : {0, 1, 2, 3, 4, -1, INT32_MAX, INT32_MIN}) {
        Settings motion;
        motion.noiseModel = kNoiseModelMotion;
        motion.motionDelay = stored;
        EXPECT_EQ(motion.outputDelay(), std::min(std::max(stored, 0), 3)) << stored;
        Settings bilateral = motion;
        bilateral.algorithm = 3;
        EXPECT_EQ(bilateral.outputDelay(), 1) << stored;
        Settings full = motion;
        full.noiseModel = kNoiseModelFull;
        EXPECT_EQ(full.outputDelay(), 0) << stored;
    }
}

TEST(Algorithms, EveryChoiceHasItsOwnNamesAndOneRow)
{
    std::set<std::wstring> dialog;
    std::set<std::string> option, description, ids;
    int32_t choices = 0;
    for (const Algorithm* row : algorithmTable()) {
        EXPECT_TRUE(ids.insert(row->id).second) << row->id;
        EXPECT_EQ(findAlgorithm(row->id), row);
        ASSERT_TRUE(row->makeCpu) << row->id;
        EXPECT_EQ(row->makeGpu != nullptr, row->gpuLevel != nullptr) << row->id;
        EXPECT_EQ(row->noise == NoiseMeasurement::PlaneProfile, row->measurePlanes != nullptr)
            << row->id;
        for (const AlgorithmChoice& choice : row->choices) {
            dialog.insert(choice.dialogName);
            option.insert(choice.optionName);
            description.insert(choice.description);
            EXPECT_EQ(&choiceAlgorithm(choice.value), row);
            EXPECT_EQ(findChoice(choice.value), &choice);
            ++choices;
        }
    }
    EXPECT_EQ(choices, choiceCount());
    EXPECT_EQ(dialog.size(), size_t(choices));
    EXPECT_EQ(option.size(), size_t(choices));
    EXPECT_EQ(description.size(), size_t(choices));
    EXPECT_EQ(describeAlgorithm(3), "the bilateral filter (big region)");
    EXPECT_EQ(describeAlgorithm(7), "algorithm 7");
    // A value without a choice runs the bilateral filter, as saved scripts
    // have always meant.
    EXPECT_EQ(&choiceAlgorithm(7), &kBilateralAlgorithm);
    EXPECT_EQ(&choiceAlgorithm(-1), &kBilateralAlgorithm);
}

// A manual strength is stored as a saved command carries it: 0 switches a
// pass with a switch off and keeps its strength; one without a switch takes
// the value as it is.
TEST(Algorithms, ManualStrengthsAreStoredAsSavedCommandsCarryThem)
{
    struct Case {
        int32_t Settings::*strength;
        bool Settings::*enabled;
    };
    const Case cases[] = {{&Settings::temporalStrength, &Settings::temporalEnabled},
                          {&Settings::spatialStrength, &Settings::spatialEnabled},
                          {&Settings::bilateralSpatial, nullptr},
                          {&Settings::bilateralPhotometric, nullptr}};
    for (const Case& c : cases) {
        Settings settings;
        settings.*c.strength = 33;
        storeManualStrength(settings, c.strength, 0);
        EXPECT_EQ(settings.*c.strength, c.enabled ? 33 : 0);
        if (c.enabled) {
            EXPECT_FALSE(settings.*c.enabled);
        }
        storeManualStrength(settings, c.strength, 7);
        EXPECT_EQ(settings.*c.strength, 7);
        if (c.enabled) {
            EXPECT_TRUE(settings.*c.enabled);
        }
    }
}

// The per-plane denoisers are reached only as the settings reach them: the
// temporal+spatial choice in automatic mode with the full noise model, or
// with the one that follows motion.
TEST(Algorithms, TheFullNoiseModelsRouteToThePerPlaneDenoisers)
{
    struct Case {
        int32_t algorithm;
        bool automatic;
        int32_t noiseModel;
        const Algorithm* row;
    };
    const Case cases[] = {
        {0, true, kNoiseModelFull, &kNoiseModelAlgorithm},
        {0, false, kNoiseModelFull, &kVyrAlgorithm},
        {0, true, kNoiseModelLuma, &kVyrAlgorithm},
        {0, true, kNoiseModelMotion, &kMotionAlgorithm},
        {0, false, kNoiseModelMotion, &kVyrAlgorithm},
        {0, true, 3, &kVyrAlgorithm},
        {1, true, kNoiseModelFull, &kBilateralAlgorithm},
        {9, true, kNoiseModelFull, &kBilateralAlgorithm},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.algorithm = c.algorithm;
        settings.automatic = c.automatic;
        settings.noiseModel = c.noiseModel;
        EXPECT_EQ(&algorithmFor(settings), c.row)
            << c.algorithm << " " << c.automatic << " " << c.noiseModel;
    }
}

} // namespace
