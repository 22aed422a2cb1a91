// The per-plane denoiser across its lifecycle: a new run, at any size and
// after any run before it, gives the bytes of a denoiser made for it alone.
#include "algorithms/noise_model/noise_model_denoiser_cpu.h"

#include "core/worker_pool.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Frames of the noisy scene with a cut at frame 3, which the denoiser is told
// about; each output packed.
std::vector<std::vector<uint8_t>> runFrames(NoiseModelDenoiserCPU& denoiser, int width, int height,
                                            int frames, uint64_t seed)
{
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < frames; ++i) {
        testdata::Frame source(width, height), destination(width, height);
        testdata::renderScene(source, i, 3);
        testdata::addNoise(source, 7.0, seed + static_cast<uint64_t>(i));
        denoiser.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                           destination.pitch());
        denoiser.process(i == 3);
        EXPECT_TRUE(destination.guardIntact()) << width << "x" << height << " frame " << i;
        out.push_back(testdata::packed(destination));
    }
    return out;
}

// Frames whose luma plane is one value throughout and whose chroma is noise
// (colours of the same luma, picked at random per pixel), or the other way
// round: grey frames (chroma at its zero) with noisy luma.
enum class Varying { Chroma, Luma };

std::vector<testdata::Frame> planeNoiseClip(Varying varying, int width, int height, int frames)
{
    const YCbCrKernels& convert = ycbcrKernels(SimdLevel::Scalar);
    const YCbCrCoefficients k = ycbcrCoefficients(ColourMatrix::Bt601);
    std::vector<std::array<uint8_t, 4>> colours;
    for (int r = 0; r < 256 && colours.size() < 64; r += 3)
        for (int b = 0; b < 256 && colours.size() < 64; b += 5)
            for (int g = 0; g < 256; ++g) {
                const uint8_t pixel[4] = {uint8_t(b), uint8_t(g), uint8_t(r), 0};
                uint16_t y, cb, cr;
                convert.toPlanesRow(pixel, PlaneRows{{&y, &cb, &cr}}, 1, k);
                if (y == 1600) {
                    colours.push_back({pixel[0], pixel[1], pixel[2], 0});
                    break;
                }
            }
    EXPECT_GE(colours.size(), 16u) << "colours of one luma value";
    if (colours.empty())
        colours.push_back({0, 0, 0, 0});
    std::vector<testdata::Frame> clip;
    uint64_t state = 12345;
    for (int i = 0; i < frames; ++i) {
        clip.emplace_back(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state = state * 6364136223846793005u + 1442695040888963407u;
                const uint32_t draw = static_cast<uint32_t>(state >> 33);
                uint8_t* p = clip.back().pixel(x, y);
                if (varying == Varying::Chroma) {
                    const auto& colour = colours[draw % colours.size()];
                    std::copy(colour.begin(), colour.end(), p);
                } else {
                    const uint8_t grey = static_cast<uint8_t>(60 + draw % 120);
                    p[0] = p[1] = p[2] = grey;
                    p[3] = 0;
                }
            }
    }
    return clip;
}

// The clip through a denoiser with a fixed profile and these passes a plane.
std::vector<std::vector<uint8_t>> runWithPasses(const std::vector<testdata::Frame>& clip,
                                                const int passes[3])
{
    const int width = clip.front().width(), height = clip.front().height();
    NoiseModelDenoiserCPU denoiser;
    denoiser.init(width, height, {});
    denoiser.adjust(12.0f, 0.0f);
    denoiser.setSpatialPasses(passes);
    std::vector<std::vector<uint8_t>> out;
    for (const testdata::Frame& source : clip) {
        testdata::Frame destination(width, height);
        denoiser.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                           destination.pitch());
        denoiser.process(false);
        out.push_back(testdata::packed(destination));
    }
    return out;
}

// Each plane takes its own number of 3x3 passes: where only the chroma
// varies, the output follows the chroma's count whatever the luma's, and
// where only the luma varies, the luma's whatever the chroma's. The counts
// differ in parity, which the ping-pong of the pass buffers would hide.
TEST(NoiseModelDenoiserCPU, EachPlaneTakesItsOwnNumberOfPasses)
{
    const int width = 37, height = 23;
    const auto chroma = planeNoiseClip(Varying::Chroma, width, height, 3);
    const auto luma = planeNoiseClip(Varying::Luma, width, height, 3);
    struct Case {
        int passes[3];
        int sameChroma[3]; // the same chroma passes, other luma passes
        int sameLuma[3];   // the same luma passes, other chroma passes
    };
    const Case cases[] = {
        {{1, 2, 2}, {3, 2, 2}, {1, 3, 3}},
        {{2, 1, 1}, {1, 1, 1}, {2, 4, 4}},
        {{4, 3, 3}, {2, 3, 3}, {4, 1, 1}},
    };
    for (const Case& c : cases) {
        const auto chromaOut = runWithPasses(chroma, c.passes);
        EXPECT_EQ(chromaOut, runWithPasses(chroma, c.sameChroma)) << c.passes[0] << c.passes[1];
        EXPECT_NE(chromaOut, runWithPasses(chroma, c.sameLuma)) << c.passes[0] << c.passes[1];
        const auto lumaOut = runWithPasses(luma, c.passes);
        EXPECT_EQ(lumaOut, runWithPasses(luma, c.sameLuma)) << c.passes[0] << c.passes[1];
        EXPECT_NE(lumaOut, runWithPasses(luma, c.sameChroma)) << c.passes[0] << c.passes[1];
    }
}

// A profile chooses the counts per plane: two for white noise, four for
// correlated.
TEST(NoiseModelDenoiserCPU, AProfileChoosesEachPlanesPasses)
{
    NoiseModelDenoiserCPU denoiser;
    denoiser.init(16, 16, {});
    NE::NoiseProfile profile;
    profile.valid = true;
    const bool correlated[3] = {false, true, false};
    for (int c = 0; c < 3; ++c) {
        NE::NoiseProfile::Plane& plane = profile.planes[c];
        for (int band = 0; band < NE::NoiseProfile::kBands; ++band) {
            plane.fine[band] = 4.0f;
            plane.level[band] = plane.coarse[band] = plane.coarseNoise[band] = 6.0f;
        }
        plane.overallFine = 1.0f;
        plane.overall = plane.overallCoarse = correlated[c] ? 3.0f : 1.0f;
    }
    denoiser.setNoiseProfile(profile, 0.0f);
    EXPECT_EQ(denoiser.spatialPasses(0), 2);
    EXPECT_EQ(denoiser.spatialPasses(1), 4);
    EXPECT_EQ(denoiser.spatialPasses(2), 2);
}

TEST(NoiseModelDenoiserCPU, EveryRunGivesTheBytesOfAFreshDenoiser)
{
    struct Case {
        int firstWidth, firstHeight; // the run before
        int width, height;
        bool releaseBetween;
        int32_t threads;
    };
    const Case cases[] = {
        {64, 48, 33, 17, false, 1}, {7, 5, 130, 90, true, 3},  {1, 1, 67, 85, false, 4},
        {67, 85, 1, 1, true, 1},    {40, 2, 3, 90, false, 2},  {96, 64, 96, 64, false, 3},
        {160, 121, 2, 2, false, 1}, {2, 3, 161, 120, true, 5},
    };
    for (const Case& c : cases) {
        std::unique_ptr<WorkerPool> pool;
        if (c.threads > 1)
            pool = std::make_unique<WorkerPool>(c.threads);
        NoiseModelDenoiserCPU reused, fresh;
        for (NoiseModelDenoiserCPU* d : {&reused, &fresh})
            d->adjust(6.0f, 0.0f);
        const RunContext run{.pool = pool.get()};
        reused.init(c.firstWidth, c.firstHeight, run);
        runFrames(reused, c.firstWidth, c.firstHeight, 4, 100);
        if (c.releaseBetween)
            reused.release();
        reused.init(c.width, c.height, run);
        fresh.init(c.width, c.height, run);
        EXPECT_EQ(runFrames(reused, c.width, c.height, 5, 200),
                  runFrames(fresh, c.width, c.height, 5, 200))
            << c.firstWidth << "x" << c.firstHeight << " then " << c.width << "x" << c.height;
    }
}

// Sizes whose strides or rows do not fit 32 bits fail like an allocation, and
// the denoiser then holds nothing: it touches no frame until the next init.
TEST(NoiseModelDenoiserCPU, SizesThatCannotBeRepresentedThrowBadAlloc)
{
    for (auto [w, h] :
         {std::pair{INT_MAX, 1}, {INT_MAX - 16, 2}, {1, INT_MAX}, {INT_MAX, INT_MAX}}) {
        NoiseModelDenoiserCPU denoiser;
        denoiser.init(8, 8, {});
        EXPECT_THROW(denoiser.init(w, h, {}), std::bad_alloc) << w << "x" << h;
        testdata::Frame source(8, 8), destination(8, 8);
        testdata::randomize(source, 3);
        destination.fill(1, 2, 3, 4);
        const testdata::Frame before = destination;
        denoiser.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                           destination.pitch());
        denoiser.process(false);
        EXPECT_TRUE(destination.samePixels(before)) << w << "x" << h;
        // Usable again, with no trace of the failed init.
        NoiseModelDenoiserCPU fresh;
        for (NoiseModelDenoiserCPU* d : {&denoiser, &fresh}) {
            d->adjust(6.0f, 0.0f);
            d->init(8, 8, {});
        }
        EXPECT_EQ(runFrames(denoiser, 8, 8, 2, 7), runFrames(fresh, 8, 8, 2, 7));
    }
}

TEST(NoiseModelDenoiserCPU, AfterReleaseProcessTouchesNoFrame)
{
    NoiseModelDenoiserCPU denoiser;
    denoiser.adjust(6.0f, 0.0f);
    denoiser.init(20, 10, {});
    runFrames(denoiser, 20, 10, 2, 1);
    denoiser.release();
    denoiser.release(); // twice is harmless
    testdata::Frame source(20, 10), destination(20, 10);
    testdata::randomize(source, 5);
    destination.fill(9, 8, 7, 6);
    const testdata::Frame before = destination;
    denoiser.setFrames(source.pixels(), source.pitch(), destination.pixels(), destination.pitch());
    denoiser.process(false);
    EXPECT_TRUE(destination.samePixels(before));
}

} // namespace
