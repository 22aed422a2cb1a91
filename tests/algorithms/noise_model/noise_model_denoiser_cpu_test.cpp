// The per-plane denoiser across its lifecycle: a new run, at any size and
// after any run before it, gives the bytes of a denoiser made for it alone.
#include "algorithms/noise_model/noise_model_denoiser_cpu.h"

#include "core/worker_pool.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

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
