/*
 * Checks the parameter handling that VyrDenoiser implements itself, without processing a frame. A
 * concrete subclass with empty frame operations gets a noise level and bias through adjust, or a
 * record through setParameters, and the tests read the resulting public fields.
 */
#include "algorithms/vyr/vyr_denoiser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// The abstract class with no-op frame operations, to test the shared parts.
class Probe final : public VyrDenoiser {
public:
    void init(int32_t, int32_t, const RunContext&) override {}
    void release() override {}
    void setFrames(const uint8_t*, int32_t, uint8_t*, int32_t) override {}
    void process(bool) override {}
    void finish() override {}
};

struct AdjustCase {
    float noise;
    float bias;
    int32_t threshold;
    float strength;
};

TEST(VyrDenoiserAdjust, MapsNoiseToThresholdAndStrength)
{
    // The strength equals c up to a limit and is a polynomial above it: c = 10 gives 10 * (0.553 *
    // 10 - 3.538) + 9.164 = 29.084.
    const AdjustCase cases[] = {
        {2.0f, 0.0f, 56, 2.0f},
        {10.0f, 0.0f, 278, 29.083996f},
        {0.5f, 0.0f, 14, 0.5f},
        // bias +1 raises c by a quarter: 2.5 stays on the linear branch
        {2.0f, 1.0f, 70, 2.5f},
        // bias -1: c = 0.75 * 8 = 6, polynomial branch
        {8.0f, -1.0f, 167, static_cast<float>(6.0 * (0.553f * 6.0 - 3.538f) + 9.164f)},
    };
    for (const AdjustCase& c : cases) {
        Probe probe;
        probe.adjust(c.noise, c.bias);
        EXPECT_EQ(probe.temporalThreshold, c.threshold) << c.noise << " " << c.bias;
        EXPECT_EQ(probe.spatialStrength, c.strength) << c.noise << " " << c.bias;
    }
}

TEST(VyrDenoiserAdjust, BranchesMeetNearTheLimit)
{
    Probe below, above;
    // The polynomial gives about 4.614 at 4.615, so the strength drops by roughly 0.001 where the
    // branches change.
    below.adjust(4.6149f, 0.0f);
    above.adjust(4.615f, 0.0f);
    EXPECT_EQ(below.spatialStrength, 4.6149f);
    EXPECT_NEAR(above.spatialStrength, 4.614f, 1e-3);
}

TEST(VyrDenoiserAdjust, ExtremeBiasSaturatesTheThreshold)
{
    // (INT_MAX - 50) / 50 is what a script can make of the strength setting.
    Probe high, low;
    // Here c is near 8.5e9, so the threshold must be clamped before its conversion to an integer,
    // which is undefined out of range.
    high.adjust(795.0f, static_cast<float>((INT_MAX - 50.0) / 50.0));
    EXPECT_EQ(high.temporalThreshold, INT_MAX);
    EXPECT_TRUE(std::isfinite(high.spatialStrength));
    low.adjust(795.0f, static_cast<float>((INT_MIN - 50.0) / 50.0));
    EXPECT_EQ(low.temporalThreshold, INT_MIN);
}

TEST(VyrDenoiserParameters, SetParametersCopiesTheRecord)
{
    Probe probe;
    VyrDenoiser::Parameters record;
    record.temporalThreshold = 120;
    record.spatialStrength = 33;
    // The two flags differ so that a swapped copy would fail.
    record.temporalEnabled = false;
    record.spatialEnabled = true;
    probe.setParameters(&record);
    EXPECT_EQ(probe.temporalThreshold, 120);
    EXPECT_EQ(probe.spatialStrength, 33.0f);
    EXPECT_FALSE(probe.temporalEnabled);
    EXPECT_TRUE(probe.spatialEnabled);

    // A record of another class is ignored.
    IDenoiser::IParameters other;
    probe.setParameters(&other);
    EXPECT_EQ(probe.temporalThreshold, 120);
}

} // namespace
