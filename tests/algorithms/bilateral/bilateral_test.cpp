/*
 * Checks the arithmetic that turns noise and bias into integer strengths, strengths into Gaussian
 * widths and coefficients, and a coefficient with a distance into a weight. The static functions
 * for these steps are called directly, while the strengths stored in an object are read back from
 * a small concrete subclass. Ordinary settings come with exact expected values; integer limits,
 * infinities and NaN check that each step still gives a defined result.
 */
#include "algorithms/bilateral/bilateral.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// The abstract class with no-op frame operations, to test the shared parts.
class Probe final : public Bilateral {
public:
    void init(int32_t, int32_t, const RunContext&) override {}
    void release() override {}
    // The one override with an effect: it forwards to the shared code, whose results the tests
    // read from the photometric and spatial members.
    void adjust(float noise, float bias) override { applyAdjustment(noise, bias); }
    void setParameters(const IParameters*) override {}
    void setFrames(const uint8_t*, int32_t, uint8_t*, int32_t) override {}
    void process(bool) override {}
    void finish() override {}
};

TEST(BilateralGaussians, WidthsFollowTheStrengths)
{
    // The expected widths are linear in the strengths: 0.4 + 0.02 * 50 = 1.4 and 2.55 + 0.102 * 65
    // = 9.18.
    const Bilateral::Gaussians a = Bilateral::gaussians(50, 65);
    EXPECT_FLOAT_EQ(a.spatialSigma, 1.4f);
    EXPECT_FLOAT_EQ(a.photometricSigma, 9.18f);
    EXPECT_EQ(a.spatialCoefficient,
              static_cast<float>(-0.5 / (double(a.spatialSigma) * double(a.spatialSigma))));
    const Bilateral::Gaussians b = Bilateral::gaussians(0, 0);
    EXPECT_FLOAT_EQ(b.spatialSigma, 0.4f);
    EXPECT_FLOAT_EQ(b.photometricSigma, 2.55f);
    const Bilateral::Gaussians c = Bilateral::gaussians(100, 100);
    EXPECT_FLOAT_EQ(c.spatialSigma, 2.4f);
    EXPECT_FLOAT_EQ(c.photometricSigma, 12.75f);
}

struct AdjustCase {
    float noise;
    float bias;
    int32_t photometric;
    int32_t spatial;
};

TEST(BilateralAdjust, MapsNoiseToStrengths)
{
    // Strengths may be negative and still give positive widths: for zero noise, -11 means 0.4 -
    // 0.22 = 0.18 and -4 means 2.55 - 0.408 = 2.142.
    const AdjustCase cases[] = {
        {0.0f, 0.0f, -4, -11},  {1.0f, 0.0f, 5, -1}, {2.0f, 0.0f, 15, 2},  {4.0f, 0.0f, 35, 8},
        {16.0f, 0.0f, 153, 27}, {2.0f, 1.0f, 20, 4}, {2.0f, -1.0f, 10, 0},
    };
    for (const AdjustCase& c : cases) {
        Probe probe;
        probe.adjust(c.noise, c.bias);
        EXPECT_EQ(probe.photometric, c.photometric) << c.noise << " " << c.bias;
        EXPECT_EQ(probe.spatial, c.spatial) << c.noise << " " << c.bias;
    }
}

TEST(BilateralAdjust, ExtremeInputsSaturate)
{
    int32_t s = 0, p = 0;
    // (INT_MAX - 50) / 50: what a script can make of the strength setting.
    Bilateral::adjustedStrengths(795.0f, static_cast<float>((INT_MAX - 50.0) / 50.0), s, p);
    EXPECT_EQ(p, INT_MAX);
    EXPECT_GT(s, 0);
    Bilateral::adjustedStrengths(1e30f, 1e30f, s, p); // c overflows to inf
    EXPECT_EQ(p, INT_MAX);
    EXPECT_EQ(s, INT_MAX);
    // A negative c: the photometric strength falls without bound, the spatial
    // one takes the root of 0 (as for noise 0).
    Bilateral::adjustedStrengths(795.0f, static_cast<float>((INT_MIN - 50.0) / 50.0), s, p);
    EXPECT_EQ(p, INT_MIN);
    EXPECT_EQ(s, -11);
    // Converting NaN to an integer is undefined in C++, so it needs its own result. The previous
    // call left INT_MIN and -11 here, so the zeros show that both outputs are written.
    Bilateral::adjustedStrengths(std::nanf(""), 0.0f, s, p);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(s, 0);
}

TEST(BilateralGaussians, ExtremeStrengthsGiveDefinedWeights)
{
    // -20 and -25 are where the spatial and photometric widths reach zero (0.4 - 0.4 and 2.55 -
    // 2.55), so the coefficient divides by zero or nearly so.
    const int32_t strengths[] = {INT_MIN, -1000000, -25, -20, -11, -4, 0, 100, 1000000, INT_MAX};
    for (int32_t s : strengths)
        for (int32_t p : strengths) {
            const Bilateral::Gaussians g = Bilateral::gaussians(s, p);
            EXPECT_FALSE(std::isnan(g.spatialCoefficient)) << s << " " << p;
            EXPECT_FALSE(std::isnan(g.photometricCoefficient)) << s << " " << p;
            EXPECT_LE(g.spatialCoefficient, 0.0f);
            EXPECT_LE(g.photometricCoefficient, 0.0f);
            // 65025 is 255 * 255, the largest squared difference of two 8-bit values.
            for (int32_t d : {0, 1, 9, 65025}) {
                const float w = Bilateral::gaussianWeight(g.photometricCoefficient, d);
                // Both comparisons are false for NaN, so this rejects it too.
                EXPECT_TRUE(w >= 0.0f && w <= 1.0f) << s << " " << p << " " << d;
            }
        }
}

TEST(BilateralGaussians, WeightLimits)
{
    const float inf = INFINITY;
    // Zero width: weight 0 at any distance but 0, where it stays 1.
    EXPECT_EQ(Bilateral::gaussianWeight(-inf, 0), 1.0f);
    EXPECT_EQ(Bilateral::gaussianWeight(-inf, 1), 0.0f);
    // Infinite width: weight 1 everywhere.
    EXPECT_EQ(Bilateral::gaussianWeight(0.0f, 65025), 1.0f);
    // Dividing -0.5 by an infinite square gives negative zero, so both signs count as infinite
    // width.
    EXPECT_EQ(Bilateral::gaussianWeight(-0.0f, 65025), 1.0f);
    // No coefficient at all: the neighbour is dropped.
    EXPECT_EQ(Bilateral::gaussianWeight(std::nanf(""), 4), 0.0f);
    // NaN times 0 is still NaN, so distance 0 needs an answer that does not depend on the product.
    EXPECT_EQ(Bilateral::gaussianWeight(std::nanf(""), 0), 1.0f);
    // A product that underflows single precision.
    EXPECT_EQ(Bilateral::gaussianWeight(-3e38f, 65025), 0.0f);
}

} // namespace
