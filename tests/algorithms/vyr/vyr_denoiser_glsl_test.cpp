#include "algorithms/vyr/vyr_denoiser_glsl.h"
#include "gpu/shader_ids.h"

#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "gl/glsl.h"
#include "gpu/gpu_test_support.h"
#include "platform/resources.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

#ifndef _WIN32
using gputest::BrokenResources;
#endif
using gputest::ContextHold;
using gputest::runFrame;
using gputest::WidthCase;
using testdata::Frame;

void setPasses(VyrDenoiser& d, bool temporal, int threshold, bool spatial, float strength)
{
    d.temporalEnabled = temporal;
    d.temporalThreshold = threshold;
    d.spatialEnabled = spatial;
    d.spatialStrength = strength;
}

using VyrDenoiserGLSLTest = gputest::GpuDenoiserTest<VyrDenoiserGLSL>;

TEST_F(VyrDenoiserGLSLTest, ConstructionWritesTheOpenGLLinesAndSetsDefaults)
{
    const std::string text = log.str();
    EXPECT_NE(text.find("OpenGL Vendor: "), std::string::npos) << text;
    EXPECT_NE(text.find("OpenGL Renderer: "), std::string::npos);
    EXPECT_NE(text.find("OpenGL Version: "), std::string::npos);
    EXPECT_TRUE(gpu->temporalEnabled);
    EXPECT_TRUE(gpu->spatialEnabled);
    EXPECT_EQ(gpu->temporalThreshold, 30);
    EXPECT_FLOAT_EQ(gpu->spatialStrength, 20.0f);
    EXPECT_EQ(GL::Context::referenceCount(), 2);
}

TEST_F(VyrDenoiserGLSLTest, InitRaisesAZeroThresholdAndZeroesADisabledStrength)
{
    struct Case {
        bool temporal;
        int threshold;
        bool spatial;
        float strength;
        int wantThreshold;
        float wantStrength;
    };
    for (const Case c : {Case{true, 0, true, 7.0f, 1, 7.0f}, Case{false, 55, false, 7.0f, 1, 0.0f},
                         Case{true, 55, true, 0.0f, 55, 0.0f}}) {
        setPasses(*gpu, c.temporal, c.threshold, c.spatial, c.strength);
        gpu->init(16, 8, {});
        EXPECT_EQ(gpu->temporalThreshold, c.wantThreshold);
        EXPECT_FLOAT_EQ(gpu->spatialStrength, c.wantStrength);
        gpu->release();
    }
}

// Noisy moving frames with the automatic strengths for the noise level: the
// GPU output stays close to the CPU output and removes about as much noise.
TEST_F(VyrDenoiserGLSLTest, ClosesOnTheCpuDenoiserOnNoisyMovingFrames)
{
    const int w = 203, h = 77, frames = 10;
    const double sigma = 8.0;
    VyrDenoiserCPU cpu;
    for (VyrDenoiser* d : {static_cast<VyrDenoiser*>(&cpu), static_cast<VyrDenoiser*>(gpu.get())}) {
        setPasses(*d, true, 30, true, 20.0f);
        d->adjust(static_cast<float>(sigma), 0.0f);
        d->init(w, h, {});
    }
    double psnrBetween = 1e9, gainCpu = 0, gainGpu = 0;
    gputest::ChannelDifference worst;
    for (int n = 0; n < frames; ++n) {
        Frame clean(w, h), noisy(w, h), outCpu(w, h), outGpu(w, h);
        testdata::renderScene(clean, n);
        noisy.copyPixelsFrom(clean);
        testdata::addNoise(noisy, sigma, 300 + n);
        runFrame(cpu, noisy, outCpu);
        runFrame(*gpu, noisy, outGpu);
        ASSERT_TRUE(gputest::fourthBytesZero(outGpu));
        psnrBetween = std::min(psnrBetween, testdata::psnr(outCpu, outGpu));
        const auto d = gputest::channelDifference(outCpu, outGpu);
        for (int c = 0; c < 3; ++c)
            worst.maximum[c] = std::max(worst.maximum[c], d.maximum[c]);
        const double before = testdata::psnr(clean, noisy);
        gainCpu += testdata::psnr(clean, outCpu) - before;
        gainGpu += testdata::psnr(clean, outGpu) - before;
    }
    gainCpu /= frames;
    gainGpu /= frames;
    EXPECT_GT(psnrBetween, 33.0) << "largest difference B " << worst.maximum[0] << " G "
                                 << worst.maximum[1] << " R " << worst.maximum[2];
    EXPECT_GT(gainGpu, 1.0);
    EXPECT_NEAR(gainGpu, gainCpu, 1.5);
    cpu.release();
    gpu->release();
}

TEST_F(VyrDenoiserGLSLTest, ConstantFramesStayConstant)
{
    const int w = 45, h = 11;
    for (const auto& colour : {std::vector<int>{0, 0, 0}, {255, 255, 255}, {17, 130, 240}}) {
        setPasses(*gpu, true, 30, true, 20.0f);
        gpu->init(w, h, {});
        Frame source(w, h), out(w, h);
        source.fill(colour[0], colour[1], colour[2], 0x5A);
        for (int n = 0; n < 3; ++n) {
            runFrame(*gpu, source, out);
            ASSERT_LE(gputest::channelDifference(source, out).largest(), 1);
            ASSERT_TRUE(gputest::fourthBytesZero(out));
        }
        gpu->release();
    }
}

// The first frame is its own predecessor: the temporal stage alone gives it
// back (every SAD is 0, each pixel averaged with itself), whatever its content.
TEST_F(VyrDenoiserGLSLTest, FirstFrameBlendsWithItself)
{
    const int w = 30, h = 7;
    Frame source(w, h), out(w, h);
    testdata::randomize(source, 11);
    setPasses(*gpu, true, 30, false, 0.0f);
    gpu->init(w, h, {});
    runFrame(*gpu, source, out);
    EXPECT_LE(gputest::channelDifference(source, out).largest(), 1);
    EXPECT_TRUE(gputest::fourthBytesZero(out));
    gpu->release();
}

TEST_F(VyrDenoiserGLSLTest, SceneChangeWithoutSpatialStageCopiesTheFrameThrough)
{
    const int w = 26, h = 9;
    Frame first(w, h), cut(w, h), out(w, h);
    testdata::renderScene(first, 0);
    testdata::randomize(cut, 4); // fourth bytes too: a copied pixel keeps them
    setPasses(*gpu, true, 4000, false, 0.0f);
    gpu->init(w, h, {});
    runFrame(*gpu, first, out);
    runFrame(*gpu, cut, out, true);
    EXPECT_TRUE(out.samePixels(cut));
    // The next frame blends with the cut frame, not with the first one: the
    // same frame again comes back unchanged.
    runFrame(*gpu, cut, out);
    EXPECT_LE(gputest::channelDifference(cut, out).largest(), 1);
    gpu->release();
}

TEST_F(VyrDenoiserGLSLTest, BothPassesOffCopiesEveryFrame)
{
    const int w = 19, h = 6;
    setPasses(*gpu, false, 30, false, 20.0f);
    gpu->init(w, h, {});
    for (int n = 0; n < 3; ++n) {
        Frame source(w, h, 4 * w + 12), out(w, h, -4 * w - 8);
        testdata::randomize(source, 20 + n);
        runFrame(*gpu, source, out, n == 1);
        EXPECT_TRUE(out.samePixels(source));
        EXPECT_TRUE(out.guardIntact());
    }
    gpu->release();
}

// Degenerate strengths set after init (as adjust may): a threshold of 0 acts
// as 1, a strength of 0 leaves the spatial stage's pixels unchanged.
TEST_F(VyrDenoiserGLSLTest, ZeroThresholdAndZeroStrengthGiveDefinedOutput)
{
    const int w = 40, h = 12;
    Frame a(w, h), b(w, h), outZero(w, h), outOne(w, h);
    testdata::renderScene(a, 0);
    testdata::renderScene(b, 3);
    testdata::addNoise(b, 6.0, 9);

    setPasses(*gpu, true, 1, false, 0.0f);
    gpu->init(w, h, {});
    runFrame(*gpu, a, outOne);
    runFrame(*gpu, b, outOne);
    gpu->release();

    setPasses(*gpu, true, 1, false, 0.0f);
    gpu->init(w, h, {});
    gpu->temporalThreshold = 0;
    runFrame(*gpu, a, outZero);
    runFrame(*gpu, b, outZero);
    EXPECT_TRUE(outZero.samePixels(outOne));
    gpu->release();

    // First frame, both stages on, strength 0: the temporal stage gives the
    // frame back and the spatial stage leaves it alone.
    setPasses(*gpu, true, 30, true, 5.0f);
    gpu->init(w, h, {});
    gpu->spatialStrength = 0.0f;
    runFrame(*gpu, b, outZero);
    EXPECT_LE(gputest::channelDifference(b, outZero).largest(), 1);
    gpu->release();
}

// Widths that are not a multiple of 4 or 8, odd heights, other pitches: the
// temporal stage on a repeated frame gives it back exactly, so every pixel
// must carry its own colours, and nothing outside W pixels a row is written.
class VyrDenoiserGLSLWidthTest : public VyrDenoiserGLSLTest,
                                 public ::testing::WithParamInterface<WidthCase> {};

TEST_P(VyrDenoiserGLSLWidthTest, WritesExactlyWPixelsWithTheirColours)
{
    const WidthCase c = GetParam();
    Frame source(c.width, c.height, c.pitch), out(c.width, c.height, c.pitch);
    testdata::randomize(source, 77);
    setPasses(*gpu, true, 30, false, 0.0f);
    gpu->init(c.width, c.height, {});
    for (int n = 0; n < 2; ++n) {
        out.fill(1, 2, 3, 4);
        runFrame(*gpu, source, out);
        EXPECT_TRUE(out.guardIntact());
        EXPECT_TRUE(gputest::fourthBytesZero(out));
        EXPECT_TRUE(out.samePixels(source, false)) << "frame " << n;
    }
    gpu->release();

    // A flat colour through both stages keeps its channels apart.
    Frame flat(c.width, c.height, c.pitch);
    flat.fill(30, 140, 220);
    setPasses(*gpu, true, 30, true, 20.0f);
    gpu->init(c.width, c.height, {});
    runFrame(*gpu, flat, out);
    EXPECT_TRUE(out.guardIntact());
    EXPECT_LE(gputest::channelDifference(flat, out).largest(), 1);
    gpu->release();
}

INSTANTIATE_TEST_SUITE_P(Widths, VyrDenoiserGLSLWidthTest,
                         ::testing::Values(WidthCase{718, 5, 0}, WidthCase{6, 5, 0},
                                           WidthCase{6, 4, -40}, WidthCase{1, 1, 0},
                                           WidthCase{13, 2, 64}, WidthCase{720, 3, 0}));

#ifndef _WIN32
// A driver that rejects one of the shaders: no GPU denoiser, and the shader's
// info log follows the device lines in the log.
class VyrDenoiserGLSLBrokenShaderTest : public ::testing::TestWithParam<int> {};

TEST_P(VyrDenoiserGLSLBrokenShaderTest, WritesTheInfoLogAndFails)
{
    ContextHold hold;
    VYR_REQUIRE_GL(hold);
    BrokenResources resources(GetParam());
    std::ostringstream log;
    bool threw = false;
    try {
        VyrDenoiserGLSL gpu(log, resources.module());
    } catch (const GLSL::Exception&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    const std::string text = log.str();
    const size_t version = text.find("OpenGL Version: ");
    const size_t info = text.find("undeclaredValue");
    EXPECT_NE(version, std::string::npos) << text;
    EXPECT_NE(info, std::string::npos) << text;
    EXPECT_LT(version, info);
    EXPECT_EQ(GL::Context::referenceCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Resources, VyrDenoiserGLSLBrokenShaderTest,
                         ::testing::Values(shaders::kVyrVertex, shaders::kVyrSplit,
                                           shaders::kVyrDifference, shaders::kVyrWeight,
                                           shaders::kVyrBlend, shaders::kVyrMoment,
                                           shaders::kVyrCoefficient, shaders::kVyrSpatial,
                                           shaders::kVyrLuma));
#endif

} // namespace

namespace {

// Where the blocks' windows lie: a pixel (x, y) belongs to the block of
// columns 2q, 2q+1 (q = x / 2), whose windows span columns 2q-1 .. 2q+2. The
// temporal blend takes rows 2r .. 2r+3 with r = (y - 1) / 2 (row 0: r = 0), the
// spatial stage rows 2r .. 2r+3 with r = y / 2.
bool windowHolds(int x, int y, int px, int py, bool temporal)
{
    const int q = x / 2;
    const int r = temporal ? (y == 0 ? 0 : (y - 1) / 2) : y / 2;
    return px >= 2 * q - 1 && px <= 2 * q + 2 && py >= 2 * r && py <= 2 * r + 3;
}

// Previous output flat 100, current frame flat 110 with one pixel at 200:
// blocks whose SAD window holds that pixel take almost the current frame,
// the others blend by the SAD of a window of 16 small differences.
TEST_F(VyrDenoiserGLSLTest, TemporalBlendUsesCentredWindowsOfTwoPixelBlocks)
{
    const int w = 32, h = 16, px = 13, py = 6;
    Frame previous(w, h), current(w, h), out(w, h);
    previous.fill(100, 100, 100);
    current.fill(110, 110, 110);
    uint8_t* p = current.pixel(px, py);
    p[0] = p[1] = p[2] = 200;
    const int threshold = 251;
    setPasses(*gpu, true, threshold, false, 0.0f);
    gpu->init(w, h, {});
    runFrame(*gpu, previous, out);
    runFrame(*gpu, current, out);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double sad = windowHolds(x, y, px, py, true) ? 15 * 10 + 100 : 16 * 10;
            const double r = std::min(sad / threshold, 1.0);
            const double c = current.pixel(x, y)[1];
            const double want = 0.5 * (1 + r) * c + 0.5 * (1 - r) * 100;
            ASSERT_NEAR(out.pixel(x, y)[1], want, 1.0) << "pixel " << x << ", " << y;
        }
    gpu->release();
}

// A flat grey frame with one bright pixel through the spatial stage: blocks
// whose variance window holds the pixel keep their pixels (e ~ 0); the others
// take the plain 3x3 mean (e = 1), which spreads the pixel to its neighbours.
TEST_F(VyrDenoiserGLSLTest, SpatialStageUsesTheWindowsBelowEachBlockRowPair)
{
    const int w = 32, h = 16, px = 17, py = 7;
    Frame source(w, h), out(w, h);
    source.fill(60, 60, 60);
    uint8_t* p = source.pixel(px, py);
    p[0] = p[1] = p[2] = 160;
    setPasses(*gpu, false, 30, true, 20.0f);
    gpu->init(w, h, {});
    runFrame(*gpu, source, out);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double want = source.pixel(x, y)[1];
            if (!windowHolds(x, y, px, py, false)) {
                double sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = std::clamp(x + dx, 0, w - 1);
                        const int yy = std::clamp(y + dy, 0, h - 1);
                        sum += source.pixel(xx, yy)[1];
                    }
                want = sum / 9;
            }
            ASSERT_NEAR(out.pixel(x, y)[1], want, 1.0) << "pixel " << x << ", " << y;
        }
    gpu->release();
}

} // namespace
