#include "algorithms/noise_model/planar_tables.h"

#include <gtest/gtest.h>

namespace {

// The luma's distance threshold of noise of level 5 whose 2x2 mean keeps
// `blockShare` of its deviation.
int16_t distanceThreshold(double distanceCorrelated, float blockShare)
{
    float level[3][kPlanarLevels], blockLevel[3][kPlanarLevels];
    for (int c = 0; c < 3; ++c)
        for (int l = 0; l < kPlanarLevels; ++l) {
            level[c][l] = 5.0f;
            blockLevel[c][l] = blockShare * 5.0f;
        }
    const float correlation[3] = {1.0f, 1.0f, 1.0f};
    PlanarTuning tuning;
    tuning.distanceCorrelated = distanceCorrelated;
    PlanarTables tables;
    tables.setLevels(level, blockLevel, correlation, 0.0f, tuning);
    return tables.distanceThreshold[3];
}

// White noise keeps the threshold of the level alone (4 * 16 * 1.2 * 5);
// noise whose 2x2 mean keeps all its deviation raises it by the tuning's
// share, half as correlated noise by half of it; without the share nothing
// changes.
TEST(PlanarTables, DistanceThresholdGrowsWithTheCorrelationOfTheNoise)
{
    const struct {
        double share;
        float blockShare;
        int16_t expected;
    } cases[] = {{0.0, 0.5f, 384}, {0.0, 1.0f, 384},  {0.6, 0.5f, 384},
                 {0.6, 1.0f, 614}, {0.6, 0.75f, 499}, {0.6, 0.3f, 384}};
    for (const auto& c : cases)
        EXPECT_EQ(distanceThreshold(c.share, c.blockShare), c.expected)
            << "share " << c.share << ", block share " << c.blockShare;
}

// Noise read as correlated takes more passes; the luma's own count, where
// given, stands for it in the luma alone.
TEST(PlanarTables, CorrelatedNoiseTakesMorePassesTheLumaItsOwn)
{
    float level[3][kPlanarLevels], blockLevel[3][kPlanarLevels];
    for (int c = 0; c < 3; ++c)
        for (int l = 0; l < kPlanarLevels; ++l)
            level[c][l] = blockLevel[c][l] = 4.0f;
    const float correlation[3] = {3.0f, 3.0f, 1.0f};
    PlanarTuning tuning;
    PlanarTables tables;
    tables.setLevels(level, blockLevel, correlation, 0.0f, tuning);
    EXPECT_EQ(tables.spatialPasses[0], 4);
    EXPECT_EQ(tables.spatialPasses[1], 4);
    EXPECT_EQ(tables.spatialPasses[2], 2);
    tuning.lumaCorrelatedPasses = 2;
    tables.setLevels(level, blockLevel, correlation, 0.0f, tuning);
    EXPECT_EQ(tables.spatialPasses[0], 2);
    EXPECT_EQ(tables.spatialPasses[1], 4);
    EXPECT_EQ(tables.spatialPasses[2], 2);
}

} // namespace
