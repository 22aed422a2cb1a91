// The CPU denoisers split each frame into bands of rows for the worker pool;
// their output must not depend on the number of threads.
#include "algorithms/bilateral/bilateral_cpu.h"
#include "algorithms/noise_model/noise_model_denoiser_cpu.h"
#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "core/worker_pool.h"
#include "platform/threads.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct Algorithm {
    const char* name;
    int level; // 0: the temporal+spatial denoiser, 1..3: the bilateral filter
    bool temporal = true;
    bool spatial = true;
};

// Pitch 0: packed rows; otherwise bytes beyond 4 * width (negative: bottom-up).
struct Size {
    int width, height, extraPitch;
};

int pitchOf(const Size& size)
{
    if (size.extraPitch == 0)
        return 0;
    const int pitch = 4 * size.width + (size.extraPitch > 0 ? size.extraPitch : 0);
    return size.extraPitch > 0 ? pitch : -pitch;
}

// Output of a five-frame clip of the noisy scene with a cut at frame 3,
// which the temporal+spatial denoiser is told about.
std::vector<std::vector<uint8_t>> runClip(const Algorithm& algorithm, const Size& size,
                                          int32_t threads)
{
    WorkerPool pool(threads);
    VyrDenoiserCPU vyr;
    BilateralCPU bilateral;
    IDenoiser* denoiser = &vyr;
    if (algorithm.level == 0) {
        vyr.temporalEnabled = algorithm.temporal;
        vyr.spatialEnabled = algorithm.spatial;
        vyr.temporalThreshold = 40;
        vyr.spatialStrength = 25.0f;
    } else {
        bilateral.level = algorithm.level;
        denoiser = &bilateral;
    }
    denoiser->init(size.width, size.height, {.pool = &pool});
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < 5; ++i) {
        testdata::Frame source(size.width, size.height, pitchOf(size));
        testdata::renderScene(source, i, 3);
        testdata::addNoise(source, 7.0, 500 + static_cast<uint64_t>(i));
        testdata::Frame destination(size.width, size.height, pitchOf(size));
        denoiser->setFrames(source.pixels(), source.pitch(), destination.pixels(),
                            destination.pitch());
        denoiser->process(i == 3);
        denoiser->finish();
        EXPECT_TRUE(destination.guardIntact()) << algorithm.name << " frame " << i;
        out.push_back(testdata::packed(destination));
    }
    denoiser->release();
    return out;
}

const Algorithm kAlgorithms[] = {
    {"temporal+spatial", 0}, {"temporal only", 0, true, false}, {"spatial only", 0, false, true},
    {"bilateral small", 1},  {"bilateral medium", 2},           {"bilateral big", 3},
};

class BandedDenoisers : public ::testing::TestWithParam<Algorithm> {};

TEST_P(BandedDenoisers, EveryThreadCountGivesTheSingleThreadedBytes)
{
    const Algorithm& algorithm = GetParam();
    // Heights below one band, at a band, odd ones across several bands.
    const Size sizes[] = {{1, 1, 0},   {2, 3, -1},  {5, 7, 12},  {37, 15, 0},   {64, 17, -1},
                          {19, 40, 0}, {33, 31, 8}, {97, 65, 0}, {160, 121, -1}};
    std::vector<int32_t> threadCounts = {2, 3, 4, 5, 6, 7, 8, 9};
    threadCounts.push_back(platform::logicalProcessorCount());
    const SimdLevel detected = detectedSimdLevel();
    for (SimdLevel simd : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
        if (simd > detected)
            continue;
        setSimdLevelLimit(simd);
        for (const Size& size : sizes) {
            const auto single = runClip(algorithm, size, 1);
            for (int32_t threads : threadCounts)
                EXPECT_EQ(runClip(algorithm, size, threads), single)
                    << algorithm.name << " " << size.width << "x" << size.height << " pitch "
                    << pitchOf(size) << ", " << threads << " threads, " << simdLevelName(simd);
        }
    }
    setSimdLevelLimit(SimdLevel::AVX2);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, BandedDenoisers, ::testing::ValuesIn(kAlgorithms),
                         [](const ::testing::TestParamInfo<Algorithm>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A pool with more threads than the bilateral filter's scratch was made for
// (set after init) runs the frame on the caller's thread, with the same bytes.
// A run after another one on a pool of other threads (the scratch is sized
// per thread at init) keeps the bytes.
TEST(BandedBilateral, AnotherPoolAtTheNextInitKeepsTheBytes)
{
    const Size size{48, 70, 0};
    const auto single = runClip({"bilateral big", 3}, size, 1);
    WorkerPool small(2), pool(6);
    BilateralCPU bilateral;
    bilateral.level = 3;
    bilateral.init(size.width, size.height, {.pool = &small});
    bilateral.release();
    bilateral.init(size.width, size.height, {.pool = &pool});
    for (int i = 0; i < 5; ++i) {
        testdata::Frame source(size.width, size.height);
        testdata::renderScene(source, i, 3);
        testdata::addNoise(source, 7.0, 500 + static_cast<uint64_t>(i));
        testdata::Frame destination(size.width, size.height);
        bilateral.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                            destination.pitch());
        bilateral.process(false);
        EXPECT_EQ(testdata::packed(destination), single[static_cast<size_t>(i)]) << "frame " << i;
    }
}

// The per-plane denoiser of the full noise model on a six-frame clip with a
// cut at frame 3; frames 1 and 4 are converted ahead (as the noise model has
// them), the others inside process. `correlated` says which planes read as
// correlated noise and so take four spatial passes instead of two.
std::vector<std::vector<uint8_t>> runPlanarClip(const Size& size, int32_t threads,
                                                const bool correlated[3])
{
    WorkerPool pool(threads);
    NoiseModelDenoiserCPU planar;
    planar.init(size.width, size.height, {.pool = &pool});
    NE::NoiseProfile profile;
    profile.valid = true;
    for (int c = 0; c < 3; ++c) {
        NE::NoiseProfile::Plane& plane = profile.planes[c];
        for (int band = 0; band < NE::NoiseProfile::kBands; ++band) {
            plane.fine[band] = 4.0f + band;
            plane.level[band] = plane.coarse[band] = plane.coarseNoise[band] = 6.0f + band;
        }
        plane.overallFine = 1.0f;
        plane.overall = plane.overallCoarse = correlated[c] ? 3.0f : 1.0f;
    }
    planar.setNoiseProfile(profile, 0.0f);
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < 6; ++i) {
        testdata::Frame source(size.width, size.height, pitchOf(size));
        testdata::renderScene(source, i, 3);
        testdata::addNoise(source, 7.0, 900 + static_cast<uint64_t>(i));
        testdata::Frame destination(size.width, size.height, pitchOf(size));
        planar.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                         destination.pitch());
        if (i == 1 || i == 4)
            planar.prepare();
        planar.process(i == 3);
        EXPECT_TRUE(destination.guardIntact()) << "frame " << i;
        out.push_back(testdata::packed(destination));
    }
    planar.release();
    return out;
}

TEST(BandedPlanarDenoiser, EveryThreadCountGivesTheSingleThreadedBytes)
{
    const Size sizes[] = {{1, 1, 0},    {2, 3, -1},  {5, 7, 12},  {37, 15, 0},
                          {64, 17, -1}, {19, 40, 0}, {33, 31, 8}, {160, 121, -1}};
    // White noise everywhere; the chroma alone correlated (the planes take
    // different numbers of passes); every plane correlated.
    const bool correlations[][3] = {
        {false, false, false}, {false, true, true}, {true, false, true}};
    std::vector<int32_t> threadCounts = {2, 3, 4, 5, 6, 7, 8, 9};
    threadCounts.push_back(platform::logicalProcessorCount());
    for (const bool* correlated : correlations)
        for (const Size& size : sizes) {
            const auto single = runPlanarClip(size, 1, correlated);
            for (int32_t threads : threadCounts)
                EXPECT_EQ(runPlanarClip(size, threads, correlated), single)
                    << size.width << "x" << size.height << " pitch " << pitchOf(size) << ", "
                    << threads << " threads, correlated " << correlated[0] << correlated[1]
                    << correlated[2];
        }
}

} // namespace
