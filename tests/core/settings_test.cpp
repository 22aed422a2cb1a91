/*
 * Checks the rules that Settings derives from its plain fields: whether the GPU runs the
 * algorithm, how many frames late the output comes, and how algorithms are named. GPU use depends
 * on gpuOffer, which must be set before setAlgorithm is called, since that call decides useGPU
 * from it. runsOnGpu then combines the offer with useGPU, the algorithm and the noise model.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct AlgorithmCase {
    // The first value of the offer decides for algorithm 0, the second is the highest bilateral
    // algorithm with a GPU version: with {true, 2}, algorithm 2 keeps the GPU and 3 loses it.
    GpuOffer offer;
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
        GpuOffer offer;
        int32_t algorithm;
        bool runs;
    };
    // These cases set the fields directly and skip setAlgorithm. The rule is then looser: one
    // bilateral level is enough for any algorithm but 0, so {true, 2} runs algorithm 3 and {true,
    // 1} even 9.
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
    // Offer and useGPU both favour the GPU here, so only the noise model can be what rules it out.
    planar.gpuOffer = {true, 3};
    planar.useGPU = true;
    planar.noiseModel = kNoiseModelFull;
    EXPECT_TRUE(planar.runsNoiseModel());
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

TEST(Settings, EveryAlgorithmHasItsOwnNames)
{
    // A set drops duplicates, so its size reaches kAlgorithmCount only if no two names are equal.
    std::set<std::wstring> dialog;
    std::set<std::string> option, description;
    for (const AlgorithmName& name : kAlgorithmNames) {
        dialog.insert(name.dialog);
        option.insert(name.option);
        description.insert(name.description);
    }
    EXPECT_EQ(dialog.size(), size_t(kAlgorithmCount));
    EXPECT_EQ(option.size(), size_t(kAlgorithmCount));
    EXPECT_EQ(description.size(), size_t(kAlgorithmCount));
    EXPECT_EQ(describeAlgorithm(3), "the bilateral filter (big region)");
    // A number outside the table is described by the number itself.
    EXPECT_EQ(describeAlgorithm(7), "algorithm 7");
}

} // namespace
