// The full noise model's denoiser on one thread at 1920x1080, whole frames at
// each instruction-set level (compare the fps counters with BM_FrameCopy at
// the same size), and its row kernels, one 1920-sample row at a time over a
// plane of 1080 rows: the spatial pass with and without a guide, and the
// noise model's block medians.
#include "bench_support.h"
#include "support/testdata.h"

#include "analysis/noise_model_kernels.h"
#include "core/settings.h"
#include "cpu/planar_kernels.h"
#include "filter/filter_instance.h"
#include "platform/resources.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kStride = kWidth + 16;

// A plane of mid-grey with noise of deviation 8 (in 8-bit units).
std::vector<uint16_t> noisyPlane(uint64_t seed)
{
    testdata::Random random(seed);
    std::vector<uint16_t> plane(static_cast<size_t>(kStride) * kHeight);
    for (uint16_t& v : plane)
        v = static_cast<uint16_t>(
            std::fmin(4095.0, std::fmax(0.0, 2000.0 + 128.0 * random.gaussian())));
    return plane;
}

// Noise of sigma 8 on the moving test scene; the model measured as a run
// does (the first frames, then every period).
void BM_FullNoiseModel(benchmark::State& state)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(0));
    constexpr int kFrames = 8;
    const std::vector<testdata::Frame> clip =
        benchsupport::noisyClip(kWidth, kHeight, kFrames, 8.0, 77);
    testdata::Frame source(kWidth, kHeight), destination(kWidth, kHeight);
    const FramePair frames{{source.pixels(), kWidth, kHeight, source.pitch()},
                           {destination.pixels(), kWidth, kHeight, destination.pitch()}};
    setSimdLevelLimit(level);
    FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
    instance.noiseModel = kNoiseModelFull;
    instance.threads = 1;
    instance.start(frames);
    size_t index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        source.copyPixelsFrom(clip[index++ % kFrames]);
        state.ResumeTiming();
        instance.runFrame(frames);
        benchmark::DoNotOptimize(destination.pixels());
        benchmark::ClobberMemory();
    }
    instance.end();
    setSimdLevelLimit(SimdLevel::AVX2);
    state.SetLabel(simdLevelName(level));
    benchsupport::setFramesPerSecond(state);
}

void BM_PlanarSpatialPlane(benchmark::State& state)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(0));
    const bool guided = state.range(1) != 0;
    const PlanarKernels& kernels = planarKernels(level);
    const std::vector<uint16_t> plane = noisyPlane(1), guide = noisyPlane(2);
    const std::vector<uint16_t> gain(kStride, 800), guideGain(kStride, 400);
    std::vector<uint16_t> out(kStride);
    for (auto _ : state) {
        for (int y = 1; y + 1 < kHeight; ++y) {
            SpatialRow row{};
            for (int r = 0; r < 3; ++r) {
                row.rows[r] = plane.data() + static_cast<size_t>(kStride) * (y - 1 + r);
                row.guide[r] =
                    guided ? guide.data() + static_cast<size_t>(kStride) * (y - 1 + r) : nullptr;
            }
            row.gain = gain.data();
            row.guideGain = guided ? guideGain.data() : nullptr;
            row.out = out.data();
            row.width = kWidth;
            kernels.spatialRow(row);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetLabel(simdLevelName(level));
}

void BM_NoiseModelBlockMedians(benchmark::State& state)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(0));
    const NoiseModelKernels& kernels = noiseModelKernels(level);
    const std::vector<uint16_t> plane = noisyPlane(3);
    std::vector<uint32_t> fine(kWidth / 16), coarse(kWidth / 16);
    for (auto _ : state) {
        for (int by = 0; by < kHeight / 16; ++by) {
            kernels.blockMediansRow(plane.data() + static_cast<size_t>(kStride) * 16 * by, kStride,
                                    kWidth / 16, fine.data(), coarse.data());
            benchmark::DoNotOptimize(fine.data());
        }
    }
    state.SetLabel(simdLevelName(level));
}

BENCHMARK(BM_FullNoiseModel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanarSpatialPlane)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseModelBlockMedians)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
