#include "analysis/noise_model.h"

#include "core/worker_pool.h"
#include "support/kernel_check.h"
#include "support/real_noise.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using testdata::NoiseKind;

// The deviation of noisy - clean in each plane, in 8-bit units, and that of
// its mean over aligned 2x2 blocks.
void trueLevels(const testdata::Frame& clean, const testdata::Frame& noisy, double out[3],
                double blockOut[3])
{
    const YCbCrCoefficients k = ycbcrCoefficients(ColourMatrix::Bt601);
    const YCbCrKernels& kernels = ycbcrKernels(SimdLevel::Scalar);
    const int w = clean.width();
    std::vector<uint16_t> a(3 * w), b(3 * w);
    std::vector<double> blockSums(3 * (w / 2));
    double sum[3] = {}, squares[3] = {}, blockSquares[3] = {};
    for (int y = 0; y < clean.height(); ++y) {
        kernels.toPlanesRow(clean.row(y), PlaneRows{{&a[0], &a[w], &a[2 * w]}}, w, k);
        kernels.toPlanesRow(noisy.row(y), PlaneRows{{&b[0], &b[w], &b[2 * w]}}, w, k);
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < w; ++x) {
                const double d = (static_cast<double>(b[c * w + x]) - a[c * w + x]) / 16.0;
                sum[c] += d;
                squares[c] += d * d;
                if (x / 2 < w / 2)
                    blockSums[c * (w / 2) + x / 2] += d / 4.0;
            }
        if (y % 2 == 1)
            for (int c = 0; c < 3; ++c)
                for (int x = 0; x < w / 2; ++x) {
                    double& m = blockSums[c * (w / 2) + x];
                    blockSquares[c] += m * m;
                    m = 0;
                }
    }
    const double n = static_cast<double>(w) * clean.height();
    const double blocks = static_cast<double>(w / 2) * (clean.height() / 2);
    for (int c = 0; c < 3; ++c) {
        const double mean = sum[c] / n;
        out[c] = std::sqrt(squares[c] / n - mean * mean);
        blockOut[c] = std::sqrt(blockSquares[c] / blocks - mean * mean);
    }
}

struct KindCase {
    NoiseKind kind;
    const char* name;
};

class NoiseModelKinds : public ::testing::TestWithParam<KindCase> {};

// Known noise of each kind, on the test scene (gradients, edges, texture) and
// on a flat grey frame: the level of every plane within 15 % of the truth;
// on the flat frame, that of its 2x2 mean too (half the level for white
// noise, nearly all of it for smooth noise).
TEST_P(NoiseModelKinds, MeasuresEveryPlaneWithinFifteenPercent)
{
    for (int scene = 0; scene < 2; ++scene) {
        testdata::Frame clean(320, 240);
        if (scene == 0)
            testdata::renderScene(clean, 5);
        else
            clean.fill(110, 120, 130);
        testdata::Frame noisy = clean;
        testdata::addRealNoise(noisy, GetParam().kind, 7);
        double truth[3], blockTruth[3];
        trueLevels(clean, noisy, truth, blockTruth);

        NE::NoiseModel model;
        model.init(320, 240);
        NE::NoiseProfile profile;
        model.measure(noisy.pixels(), noisy.pitch(), ColourMatrix::Bt601, profile);
        ASSERT_TRUE(profile.valid);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(profile.planes[c].overall, truth[c], 0.15 * truth[c])
                << GetParam().name << (scene == 0 ? " scene" : " flat") << " plane " << c
                << " fine " << profile.planes[c].fine[3] << " coarse "
                << profile.planes[c].coarse[3];
        if (scene == 1) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(profile.blockLevelAt(c, 118.0f), blockTruth[c], 0.15 * blockTruth[c])
                    << GetParam().name << " plane " << c;
        }
    }
}

// The frames of a clip take consecutive seeds: their noise must be drawn
// anew, not the frame before's again or moved by a sample.
TEST_P(NoiseModelKinds, ConsecutiveSeedsGiveIndependentNoise)
{
    testdata::Frame a(96, 64), b(96, 64);
    a.fill(110, 120, 130);
    b.fill(110, 120, 130);
    testdata::addRealNoise(a, GetParam().kind, 3007);
    testdata::addRealNoise(b, GetParam().kind, 3008);
    for (int shift = -2; shift <= 2; ++shift) {
        double ab = 0, aa = 0, bb = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 2; x < 94; ++x) {
                const double da = a.pixel(x + shift, y)[1] - 120.0, db = b.pixel(x, y)[1] - 120.0;
                ab += da * db;
                aa += da * da;
                bb += db * db;
            }
        EXPECT_LT(std::fabs(ab) / std::sqrt(aa * bb), 0.2) << GetParam().name << " shift " << shift;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoiseModelKinds,
                         ::testing::Values(KindCase{NoiseKind::Gaussian10, "gauss10"},
                                           KindCase{NoiseKind::Gaussian20, "gauss20"},
                                           KindCase{NoiseKind::Sensor, "sensor"},
                                           KindCase{NoiseKind::LowLightChroma, "chroma"},
                                           KindCase{NoiseKind::Grain, "grain"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Noise that grows with the intensity, on flat stripes of eight intensities:
// the level function follows it band by band.
TEST(NoiseModel, LevelFunctionFollowsTheIntensity)
{
    const int width = 256, height = 256;
    testdata::Frame frame(width, height);
    testdata::Random random(3);
    auto sigmaAt = [](int band) { return 1.5 + 1.2 * band; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int band = (y / 32) % 8;
            const int grey = 16 + 32 * band;
            uint8_t* p = frame.pixel(x, y);
            const double n = sigmaAt(band) * random.gaussian();
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, grey + n))));
        }
    NE::NoiseModel model;
    model.init(width, height);
    NE::NoiseProfile profile;
    model.measure(frame.pixels(), frame.pitch(), ColourMatrix::Bt601, profile);
    for (int band = 0; band < 8; ++band) {
        EXPECT_EQ(profile.blocks[band], 32) << band;
        // The same noise on all three colours is luma noise only.
        EXPECT_NEAR(profile.planes[0].level[band], sigmaAt(band), 0.15 * sigmaAt(band)) << band;
        EXPECT_LT(profile.planes[1].level[band], 0.5) << band;
    }
    EXPECT_NEAR(profile.levelAt(0, 64.0f),
                0.5 * (profile.planes[0].level[1] + profile.planes[0].level[2]), 1e-4);
}

// A frame that is texture everywhere reads as loud noise; within a shot the
// next frame's lower reading wins, and a new shot starts afresh.
TEST(NoiseModel, WithinAShotTheLowerReadingWins)
{
    testdata::Frame texture(128, 128), quiet(128, 128);
    testdata::randomize(texture, 9);
    quiet.fill(100, 100, 100);
    testdata::addNoise(quiet, 3.0, 4);
    NE::NoiseModel model;
    model.init(128, 128);
    NE::NoiseProfile alone, loud, afterLoud, fresh;
    model.measure(quiet.pixels(), quiet.pitch(), ColourMatrix::Bt601, alone);
    model.measureInShot(texture.pixels(), texture.pitch(), ColourMatrix::Bt601, true, loud);
    model.measureInShot(quiet.pixels(), quiet.pitch(), ColourMatrix::Bt601, false, afterLoud);
    model.measureInShot(texture.pixels(), texture.pitch(), ColourMatrix::Bt601, true, fresh);
    EXPECT_GT(loud.planes[0].overall, 10 * alone.planes[0].overall);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(afterLoud.planes[c].overall, alone.planes[c].overall) << c;
    EXPECT_EQ(fresh.planes[0].overall, loud.planes[0].overall);

    // A black frame has only the darkest band: the others keep the next
    // frame's own reading.
    testdata::Frame black(128, 128);
    black.fill(0, 0, 0);
    NE::NoiseProfile dark, afterDark;
    model.measureInShot(black.pixels(), black.pitch(), ColourMatrix::Bt601, true, dark);
    model.measureInShot(quiet.pixels(), quiet.pitch(), ColourMatrix::Bt601, false, afterDark);
    EXPECT_EQ(dark.planes[0].level[3], 0.0f);
    EXPECT_EQ(afterDark.planes[0].level[3], alone.planes[0].level[3]);
}

TEST(NoiseModel, FrameWithoutAWholeBlockIsNotMeasured)
{
    testdata::Frame frame(40, 15);
    testdata::randomize(frame, 1);
    NE::NoiseModel model;
    model.init(40, 15);
    NE::NoiseProfile profile;
    model.measure(frame.pixels(), frame.pitch(), ColourMatrix::Bt709, profile);
    EXPECT_FALSE(profile.valid);
    EXPECT_EQ(profile.planes[0].overall, 0.0f);
}

} // namespace

namespace {

// The model of a noisy scene at a size with a partial block row and column,
// measured at every instruction-set level on 1 to 5 threads: every reading
// the same.
TEST(NoiseModel, SameModelAtEveryLevelAndThreadCount)
{
    testdata::Frame frame(333, 201);
    testdata::renderScene(frame, 4);
    testdata::addRealNoise(frame, NoiseKind::Sensor, 5);
    auto measured = [&](SimdLevel level, int32_t threads) {
        testdata::SimdLimit limit(level);
        WorkerPool pool(threads);
        NE::NoiseModel model;
        model.pool = threads > 1 ? &pool : nullptr;
        model.init(frame.width(), frame.height());
        NE::NoiseProfile profile;
        model.measure(frame.pixels(), frame.pitch(), ColourMatrix::Bt709, profile);
        return profile;
    };
    const NE::NoiseProfile expected = measured(SimdLevel::Scalar, 1);
    ASSERT_TRUE(expected.valid);
    const struct {
        SimdLevel level;
        int32_t threads;
    } cases[] = {{SimdLevel::SSE2, 1},
                 {SimdLevel::AVX2, 1},
                 {SimdLevel::Scalar, 3},
                 {SimdLevel::SSE2, 2},
                 {SimdLevel::AVX2, 5}};
    for (const auto& c : cases) {
        const NE::NoiseProfile actual = measured(c.level, c.threads);
        SCOPED_TRACE(testing::Message()
                     << simdLevelName(c.level) << ", " << c.threads << " threads");
        EXPECT_TRUE(actual.valid);
        EXPECT_EQ(std::memcmp(actual.blocks, expected.blocks, sizeof expected.blocks), 0);
        EXPECT_EQ(std::memcmp(actual.planes, expected.planes, sizeof expected.planes), 0);
    }
}

} // namespace
