// The row kernels of the per-plane denoiser, one 1920-sample row at a time
// over a plane of 1080 rows, at each instruction-set level: the spatial pass
// with and without a guide, and the noise model's block medians.
#include "analysis/noise_model_kernels.h"
#include "cpu/planar_kernels.h"
#include "support/testdata.h"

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

BENCHMARK(BM_PlanarSpatialPlane)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseModelBlockMedians)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
