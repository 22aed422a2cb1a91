#include "algorithms/bilateral/bilateral_glsl.h"
#include "gpu/shader_ids.h"

#include "algorithms/bilateral/bilateral_cpu.h"
#include "gl/glsl.h"
#include "gpu/gpu_test_support.h"
#include "platform/resources.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

#ifndef _WIN32
using gputest::BrokenResources;
#endif
using gputest::ContextHold;
using gputest::runFrame;
using gputest::WidthCase;
using testdata::Frame;

void setStrengths(Bilateral& b, int level, int spatial, int photometric)
{
    b.level = level;
    b.spatial = spatial;
    b.photometric = photometric;
}

using BilateralGLSLTest = gputest::GpuDenoiserTest<BilateralGLSL>;

TEST_F(BilateralGLSLTest, BuildsEveryRegionSize)
{
    EXPECT_EQ(gpu->maxLevel, 3);
    EXPECT_EQ(gpu->level, 3);
    EXPECT_EQ(gpu->spatial, 50);
    EXPECT_EQ(gpu->photometric, 65);
    EXPECT_EQ(GL::Context::referenceCount(), 2);
}

TEST_F(BilateralGLSLTest, KernelMatchesTheSpatialWeightsOfTheCpuFilter)
{
    // S = 50, P = 65: sigma_s = 1.4, x = 0.036.
    gpu->init(8, 4, {});
    EXPECT_FLOAT_EQ(gpu->kernelWeights()[0], std::exp(-0.5f / (1.4f * 1.4f)));
    EXPECT_FLOAT_EQ(gpu->kernelWeights()[2], std::exp(-0.5f * 9.0f / (1.4f * 1.4f)));
    EXPECT_NEAR(gpu->photometricParameter(), -0.5 / (0.036 * 0.036), 0.01);
    Bilateral::Parameters p;
    p.spatial = 20;
    p.photometric = 70;
    gpu->setParameters(&p);
    EXPECT_EQ(gpu->spatial, 20);
    // The CPU filter's tables fold the same weights: T_k[0] = ws(k) in 16.16.
    BilateralCPU cpu;
    cpu.setParameters(&p);
    cpu.init(8, 4, {});
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(static_cast<int32_t>(gpu->kernelWeights()[k - 1] * 65536.0 + 0.5),
                  cpu.weight(k, 0));
    EXPECT_EQ(cpu.weight(1, 0), 30005);
    cpu.release();
    // A photometric width of 0 (P = -25) stays finite: weight 1 at difference 0.
    p.photometric = -25;
    gpu->setParameters(&p);
    EXPECT_TRUE(std::isfinite(gpu->photometricParameter()));
    EXPECT_LT(gpu->photometricParameter(), -1e10f);
    gpu->adjust(2.0f, 0.0f);
    EXPECT_EQ(gpu->photometric, 15);
    EXPECT_EQ(gpu->spatial, 2);
    gpu->release();
}

// Noisy moving frames: the GPU output stays close to the CPU output and
// removes about as much noise. Each output is frame n - 1 of the clip.
TEST_F(BilateralGLSLTest, ClosesOnTheCpuFilterOnNoisyMovingFrames)
{
    const int w = 203, h = 77, frames = 8;
    for (int level = 1; level <= 3; ++level) {
        BilateralCPU cpu;
        setStrengths(cpu, level, 50, 65);
        setStrengths(*gpu, level, 50, 65);
        cpu.init(w, h, {});
        gpu->init(w, h, {});
        double psnrBetween = 1e9, gainCpu = 0, gainGpu = 0;
        gputest::ChannelDifference worst;
        for (int n = 0; n < frames; ++n) {
            Frame clean(w, h), noisy(w, h), outCpu(w, h), outGpu(w, h), delivered(w, h);
            testdata::renderScene(noisy, n);
            testdata::addNoise(noisy, 8.0, 100 + n);
            runFrame(cpu, noisy, outCpu);
            runFrame(*gpu, noisy, outGpu);
            if (n < 2)
                continue; // the delayed clip starts at frame 1 from call 2
            testdata::renderScene(clean, n - 1);
            testdata::renderScene(delivered, n - 1);
            testdata::addNoise(delivered, 8.0, 100 + n - 1);
            psnrBetween = std::min(psnrBetween, testdata::psnr(outCpu, outGpu));
            const auto d = gputest::channelDifference(outCpu, outGpu);
            for (int c = 0; c < 3; ++c)
                worst.maximum[c] = std::max(worst.maximum[c], d.maximum[c]);
            const double before = testdata::psnr(clean, delivered);
            gainCpu += testdata::psnr(clean, outCpu) - before;
            gainGpu += testdata::psnr(clean, outGpu) - before;
            EXPECT_TRUE(gputest::fourthBytesZero(outGpu));
        }
        gainCpu /= frames - 2;
        gainGpu /= frames - 2;
        // Filtering Y, U and V instead of R, G and B smooths somewhat more, since
        // the noise per plane is smaller against the same photometric width.
        EXPECT_GT(psnrBetween, 35.0)
            << "level " << level << ", largest difference B " << worst.maximum[0] << " G "
            << worst.maximum[1] << " R " << worst.maximum[2];
        EXPECT_GT(gainGpu, gainCpu - 1.0) << "level " << level;
        EXPECT_LT(gainGpu, gainCpu + 3.0) << "level " << level;
        cpu.release();
        gpu->release();
    }
}

TEST_F(BilateralGLSLTest, ConstantFramesStayConstant)
{
    const int w = 37, h = 9;
    setStrengths(*gpu, 3, 50, 65);
    for (const auto& colour : {std::vector<int>{0, 0, 0}, {255, 255, 255}, {17, 130, 240}}) {
        gpu->init(w, h, {});
        Frame source(w, h), out(w, h);
        source.fill(colour[0], colour[1], colour[2], 0x5A);
        for (int n = 0; n < 3; ++n) {
            runFrame(*gpu, source, out);
            ASSERT_LE(gputest::channelDifference(source, out).largest(), 1)
                << colour[0] << " " << colour[1] << " " << colour[2] << " frame " << n << " got "
                << int(out.pixel(0, 0)[0]) << " " << int(out.pixel(0, 0)[1]) << " "
                << int(out.pixel(0, 0)[2]);
            ASSERT_TRUE(gputest::fourthBytesZero(out));
        }
        gpu->release();
    }
}

// Flat frames of equal chroma and luma far apart do not mix, so each output
// shows which frame was the centre: calls 0 and 1 deliver frame 0, call 2
// frame 1.
TEST_F(BilateralGLSLTest, DeliversTheFrameBeforeTheCurrentOne)
{
    const int w = 12, h = 5;
    setStrengths(*gpu, 2, 50, 65);
    gpu->init(w, h, {});
    Frame a(w, h), b(w, h), c(w, h), out(w, h);
    a.fill(20, 30, 40);
    b.fill(200, 210, 220);
    c.fill(110, 120, 130);
    runFrame(*gpu, a, out);
    EXPECT_LE(gputest::channelDifference(a, out).largest(), 1);
    runFrame(*gpu, b, out);
    EXPECT_LE(gputest::channelDifference(a, out).largest(), 1);
    runFrame(*gpu, c, out);
    EXPECT_LE(gputest::channelDifference(b, out).largest(), 1);
    // sceneChange changes nothing: the run goes on with frame c as centre.
    gpu->setFrames(a.pixels(), a.pitch(), out.pixels(), out.pitch());
    gpu->process(true);
    gpu->finish();
    EXPECT_LE(gputest::channelDifference(c, out).largest(), 1);
    gpu->release();

    // init restarts the sequence: the first call primes all three frames.
    gpu->init(w, h, {});
    runFrame(*gpu, c, out);
    EXPECT_LE(gputest::channelDifference(c, out).largest(), 1);
    gpu->release();
}

// Columns and rows of three colours that differ by more than 25 levels in Y,
// U or V: with P = 0 nothing mixes, so every destination pixel must carry its
// own colour, and only W pixels a row may be written.
class BilateralGLSLWidthTest : public BilateralGLSLTest,
                               public ::testing::WithParamInterface<WidthCase> {};

TEST_P(BilateralGLSLWidthTest, WritesExactlyWPixelsWithTheirColours)
{
    const WidthCase c = GetParam();
    static const uint8_t colours[3][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}};
    Frame source(c.width, c.height, c.pitch), out(c.width, c.height, c.pitch);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const uint8_t* k = colours[(x + y) % 3];
            uint8_t* p = source.pixel(x, y);
            p[0] = k[0], p[1] = k[1], p[2] = k[2], p[3] = 0x77;
        }
    for (int level = 1; level <= 3; ++level) {
        setStrengths(*gpu, level, 50, 0);
        gpu->init(c.width, c.height, {});
        out.fill(1, 2, 3, 4);
        runFrame(*gpu, source, out);
        runFrame(*gpu, source, out);
        EXPECT_TRUE(out.guardIntact());
        EXPECT_TRUE(gputest::fourthBytesZero(out));
        EXPECT_LE(gputest::channelDifference(source, out).largest(), 1) << "level " << level;
        gpu->release();
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BilateralGLSLWidthTest,
                         ::testing::Values(WidthCase{718, 6, 0}, WidthCase{6, 5, 0},
                                           WidthCase{6, 4, -40}, WidthCase{1, 3, 0},
                                           WidthCase{9, 1, 64}));

#ifndef _WIN32
// Resources that a driver rejects.
struct BrokenCase {
    int id;
    int maxLevel; // 0: no filter at all
};
class BilateralGLSLBrokenShaderTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BilateralGLSLBrokenShaderTest, LowersTheLevelOrFailsWithTheInfoLogOnStandardError)
{
    ContextHold hold;
    VYR_REQUIRE_GL(hold);
    const BrokenCase c = GetParam();
    BrokenResources resources(c.id);
    testing::internal::CaptureStderr();
    std::optional<BilateralGLSL> gpu;
    bool threw = false;
    try {
        gpu.emplace(resources.module());
    } catch (const GLSL::Exception&) {
        threw = true;
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("undeclaredValue"), std::string::npos) << printed;
    if (c.maxLevel == 0) {
        EXPECT_TRUE(threw);
    } else {
        ASSERT_FALSE(threw);
        EXPECT_EQ(gpu->maxLevel, c.maxLevel);
        EXPECT_EQ(gpu->level, c.maxLevel);
        // The filter still runs at its level.
        Frame source(10, 4), out(10, 4);
        source.fill(90, 100, 110);
        gpu->level = 3; // more than it can: runs at maxLevel
        gpu->init(10, 4, {});
        runFrame(*gpu, source, out);
        EXPECT_LE(gputest::channelDifference(source, out).largest(), 1);
        gpu->release();
    }
    gpu.reset();
    EXPECT_EQ(GL::Context::referenceCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Resources, BilateralGLSLBrokenShaderTest,
                         ::testing::Values(BrokenCase{shaders::kBilateralHorizontal2, 1},
                                           BrokenCase{shaders::kBilateralVertical2, 1},
                                           BrokenCase{shaders::kBilateralHorizontal3, 2},
                                           BrokenCase{shaders::kBilateralVertical3, 2},
                                           BrokenCase{shaders::kBilateralConversion, 0},
                                           BrokenCase{shaders::kBilateralOutput, 0},
                                           BrokenCase{shaders::kBilateralTemporal, 0},
                                           BrokenCase{shaders::kBilateralHorizontal1, 0},
                                           BrokenCase{shaders::kBilateralVertex, 0}));
#endif

} // namespace

namespace {

// The luma plane of a grey frame through the horizontal and vertical passes,
// in double precision, as the packed planes address their neighbours: a
// column beyond the texels next to a pixel's own texel group reads the clamped
// edge texel at the same component (for pixel 0: pixels 3, 2, 1), the extra
// pixels of the last texel repeat pixel W - 1, rows repeat the edge row.
std::vector<double> greyReference(const Frame& grey, int level, float parameter,
                                  const float* kernel)
{
    const int w = grey.width(), h = grey.height(), wq = (w + 3) / 4, wr = 4 * wq;
    std::vector<double> plane(static_cast<size_t>(wr) * h), across(plane.size()), out(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < wr; ++x)
            plane[static_cast<size_t>(y) * wr + x] = grey.pixel(std::min(x, w - 1), y)[1] / 255.0;
    auto weighed = [&](double centre, double n, int d, double& sum, double& weights) {
        const double k = kernel[d - 1] * std::exp(parameter * (centre - n) * (centre - n));
        sum += k * n;
        weights += k;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < wr; ++x) {
            const double* row = &plane[static_cast<size_t>(y) * wr];
            auto at = [&](int c) {
                const int texel = std::clamp(c >= 0 ? c / 4 : -1, 0, wq - 1);
                return row[4 * texel + (c & 3)];
            };
            double sum = row[x], weights = 1;
            for (int d = 1; d <= level; ++d) {
                weighed(row[x], at(x - d), d, sum, weights);
                weighed(row[x], at(x + d), d, sum, weights);
            }
            across[static_cast<size_t>(y) * wr + x] = sum / weights;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < wr; ++x) {
            auto at = [&](int r) {
                return across[static_cast<size_t>(std::clamp(r, 0, h - 1)) * wr + x];
            };
            double sum = at(y), weights = 1;
            for (int d = 1; d <= level; ++d) {
                weighed(at(y), at(y + d), d, sum, weights);
                weighed(at(y), at(y - d), d, sum, weights);
            }
            out[static_cast<size_t>(y) * wr + x] = sum / weights * 255.0;
        }
    return out;
}

TEST_F(BilateralGLSLTest, GreyFramesFollowTheSeparablePassesOfEachLevel)
{
    const int w = 23, h = 7;
    Frame grey(w, h), out(w, h);
    testdata::Random random(41);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = grey.pixel(x, y);
            p[0] = p[1] = p[2] = static_cast<uint8_t>(random.range(90, 130));
        }
    for (int level = 1; level <= 3; ++level) {
        setStrengths(*gpu, level, 70, 80);
        gpu->init(w, h, {});
        runFrame(*gpu, grey, out);
        const auto want =
            greyReference(grey, level, gpu->photometricParameter(), gpu->kernelWeights());
        const int wr = 4 * ((w + 3) / 4);
        int changed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double v = want[static_cast<size_t>(y) * wr + x];
                changed += std::abs(v - grey.pixel(x, y)[1]) > 2.0;
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(out.pixel(x, y)[c], v, 1.0)
                        << "level " << level << " pixel " << x << ", " << y;
            }
        EXPECT_GT(changed, w * h / 4) << "the passes should visibly smooth this frame";
        gpu->release();
    }
}

} // namespace
