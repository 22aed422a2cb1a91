// How the CPU denoisers and the frame analysis scale with threads: frames per
// second at 1, 2, 4, 8 and all logical processors (threads argument 0) at
// 1280x720, 1920x1080 and 3840x2160, for both algorithms, the noise
// measurement and the shot detector, beside a frame copy on as many threads
// (the memory bound). Times are wall-clock: the pool's threads do the work.
#include "bench_support.h"
#include "support/testdata.h"

#include "algorithms/bilateral/bilateral_cpu.h"
#include "algorithms/noise_model/noise_model_denoiser_cpu.h"
#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "analysis/block_histograms.h"
#include "analysis/luma_noise.h"
#include "core/worker_pool.h"
#include "platform/threads.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using benchsupport::noisyClip;
using benchsupport::setFramesPerSecond;

constexpr int kFrames = 4;

int32_t threadsOf(const benchmark::State& state)
{
    const auto asked = static_cast<int32_t>(state.range(2));
    return asked > 0 ? asked : platform::logicalProcessorCount();
}

// The temporal+spatial denoiser at its manual defaults (threshold 50,
// strength 20) or the bilateral filter with the big region.
void runDenoiser(benchmark::State& state, bool bilateral)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<testdata::Frame> clip = noisyClip(width, height, kFrames, 5.0, 99);
    testdata::Frame destination(width, height);
    WorkerPool pool(threadsOf(state));
    VyrDenoiserCPU vyr;
    BilateralCPU bilateralFilter;
    IDenoiser* denoiser = &vyr;
    if (bilateral) {
        bilateralFilter.level = 3;
        denoiser = &bilateralFilter;
    } else {
        vyr.temporalThreshold = 50;
        vyr.spatialStrength = 20.0f;
    }
    denoiser->init(width, height, {.pool = &pool});
    size_t index = 0;
    for (auto _ : state) {
        const testdata::Frame& source = clip[index++ % kFrames];
        denoiser->setFrames(source.pixels(), source.pitch(), destination.pixels(),
                            destination.pitch());
        denoiser->process(false);
        benchmark::ClobberMemory();
    }
    denoiser->release();
    state.counters["threads"] = pool.threads();
    setFramesPerSecond(state);
}

void BM_ThreadsVyr(benchmark::State& state)
{
    runDenoiser(state, false);
}

void BM_ThreadsBilateralBig(benchmark::State& state)
{
    runDenoiser(state, true);
}

// The per-plane denoiser of the full noise model with a fixed profile: white
// noise (two spatial passes a plane) or correlated (four).
void runPlanar(benchmark::State& state, bool correlated)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<testdata::Frame> clip = noisyClip(width, height, kFrames, 5.0, 99);
    testdata::Frame destination(width, height);
    WorkerPool pool(threadsOf(state));
    NoiseModelDenoiserCPU planar;
    planar.init(width, height, {.pool = &pool});
    NE::NoiseProfile profile;
    profile.valid = true;
    for (NE::NoiseProfile::Plane& plane : profile.planes) {
        for (int band = 0; band < NE::NoiseProfile::kBands; ++band) {
            plane.fine[band] = 5.0f;
            plane.level[band] = plane.coarse[band] = plane.coarseNoise[band] = 5.0f;
        }
        plane.overallFine = 1.0f;
        plane.overall = plane.overallCoarse = correlated ? 3.0f : 1.0f;
    }
    planar.setNoiseProfile(profile, 0.0f);
    size_t index = 0;
    for (auto _ : state) {
        const testdata::Frame& source = clip[index++ % kFrames];
        planar.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                         destination.pitch());
        planar.process(false);
        benchmark::ClobberMemory();
    }
    planar.release();
    state.counters["threads"] = pool.threads();
    setFramesPerSecond(state);
}

void BM_ThreadsPlanar(benchmark::State& state)
{
    runPlanar(state, false);
}

void BM_ThreadsPlanarCorrelated(benchmark::State& state)
{
    runPlanar(state, true);
}

// Automatic mode's noise measurement of one frame (luma plane and MAD
// estimate), as the pipeline runs it every estimationPeriod frames.
void BM_ThreadsNoiseMeasurement(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<testdata::Frame> clip = noisyClip(width, height, 1, 5.0, 99);
    WorkerPool pool(threadsOf(state));
    NE::LumaNoise noise;
    noise.setPool(&pool);
    noise.init(width, height);
    for (auto _ : state)
        benchmark::DoNotOptimize(noise.measure(clip[0].pixels(), width, height, clip[0].pitch()));
    noise.release();
    state.counters["threads"] = pool.threads();
    setFramesPerSecond(state);
}

// The shot detector on two alternating frames, as careful scene-change
// processing (and the full noise model) runs it on every frame.
void BM_ThreadsShotDetection(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<testdata::Frame> clip = noisyClip(width, height, 2, 5.0, 99);
    WorkerPool pool(threadsOf(state));
    BlockHistograms detector(width, height);
    detector.setPool(&pool);
    detector.init();
    size_t index = 0;
    for (auto _ : state) {
        const testdata::Frame& frame = clip[index++ % 2];
        benchmark::DoNotOptimize(detector.detect(frame.pixels(), frame.pitch()));
    }
    detector.release();
    state.counters["threads"] = pool.threads();
    setFramesPerSecond(state);
}

// The frame copied in the same bands as the denoisers use.
void BM_ThreadsFrameCopy(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    testdata::Frame source(width, height), destination(width, height);
    testdata::renderScene(source, 0);
    WorkerPool pool(threadsOf(state));
    const Bands bands(height, 16, pool.threads());
    for (auto _ : state) {
        forEachBand(&pool, bands, [&](int32_t first, int32_t end, int32_t) {
            for (int32_t y = first; y < end; ++y)
                std::memcpy(destination.row(y), source.row(y), static_cast<size_t>(4 * width));
        });
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = pool.threads();
    setFramesPerSecond(state);
}

void scalingArgs(benchmark::internal::Benchmark* b)
{
    for (const auto& size : {std::pair{1280, 720}, {1920, 1080}, {3840, 2160}})
        for (int threads : {1, 2, 4, 8, 0})
            b->Args({size.first, size.second, threads});
    b->ArgNames({"w", "h", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ThreadsVyr)->Apply(scalingArgs);
BENCHMARK(BM_ThreadsBilateralBig)->Apply(scalingArgs);
BENCHMARK(BM_ThreadsPlanar)->Apply(scalingArgs);
BENCHMARK(BM_ThreadsPlanarCorrelated)->Apply(scalingArgs);
BENCHMARK(BM_ThreadsNoiseMeasurement)->Apply(scalingArgs);
BENCHMARK(BM_ThreadsShotDetection)->Apply(scalingArgs);
BENCHMARK(BM_ThreadsFrameCopy)->Apply(scalingArgs);

} // namespace
