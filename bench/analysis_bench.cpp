// Frame analysis per frame: the noise measurement (luma conversion and the
// estimator, as the pipeline runs it every estimationPeriod frames) and the
// shot detector (every frame while careful scene-change processing is on).
// Compare with BM_FrameCopy at the same size.
#include "analysis/block_histograms.h"
#include "analysis/extract_luma.h"
#include "analysis/mad.h"
#include "bench_support.h"
#include "core/simd.h"
#include "support/testdata.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using benchsupport::setFramesPerSecond;

using LumaPath = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// Times luma conversion and estimator as one step. The frame is rendered and given its noise once,
// ahead of the loop, so neither cost enters the figure, and every iteration measures the same
// pixels.
void measureNoise(benchmark::State& state, LumaPath path)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    testdata::Frame frame(width, height);
    testdata::renderScene(frame, 0);
    testdata::addNoise(frame, 5.0, 1);
    // One byte per pixel without padding, which is why the width is also passed as the destination
    // pitch: 720x576 takes 414720 bytes.
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height);
    NE::MAD mad;
    mad.init(width, height);
    for (auto _ : state) {
        path(frame.pixels(), luma.data(), width, height, frame.pitch(), width);
        mad.estimate(luma.data(), 0, 0);
        // Makes the result count as used, so that the compiler cannot drop the work that leads to
        // it.
        benchmark::DoNotOptimize(mad.results[0]);
    }
    setFramesPerSecond(state);
}

// What the pipeline runs: the path chosen by the processor probe.
void BM_NoiseMeasurement(benchmark::State& state)
{
    // extractLuma does not show in the results which path it took, so the label records what the
    // probe reports.
    state.SetLabel(simdAvailable() ? "four-pixel path" : "double path");
    measureNoise(state, extractLuma);
}
void BM_NoiseMeasurementScalarLuma(benchmark::State& state)
{
    measureNoise(state, extractLumaScalar);
}
void BM_NoiseMeasurementSimdLuma(benchmark::State& state)
{
    measureNoise(state, extractLumaSimd);
}

// Times the conversion alone. Set beside measureNoise with the same path, it shows how much of
// that figure the estimator takes.
void convertLuma(benchmark::State& state, LumaPath path)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    testdata::Frame frame(width, height);
    testdata::renderScene(frame, 0);
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height);
    for (auto _ : state) {
        path(frame.pixels(), luma.data(), width, height, frame.pitch(), width);
        benchmark::DoNotOptimize(luma.data());
        // Together with the escaped pointer above, this forces the stores into luma to be treated
        // as visible, so they cannot be removed or moved out of the loop.
        benchmark::ClobberMemory();
    }
    setFramesPerSecond(state);
}
void BM_ExtractLumaScalar(benchmark::State& state)
{
    convertLuma(state, extractLumaScalar);
}
void BM_ExtractLumaScalarSse2(benchmark::State& state)
{
    convertLuma(state, extractLumaScalarSse2);
}
void BM_ExtractLumaSimd(benchmark::State& state)
{
    convertLuma(state, extractLumaSimd);
}

void BM_MadEstimate(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    testdata::Frame frame(width, height);
    testdata::renderScene(frame, 0);
    testdata::addNoise(frame, 5.0, 1);
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height);
    // Converted once outside the loop, so only the estimator is timed, always on the same luma
    // plane.
    extractLuma(frame.pixels(), luma.data(), width, height, frame.pitch(), width);
    NE::MAD mad;
    mad.init(width, height);
    for (auto _ : state) {
        mad.estimate(luma.data(), 0, 0);
        benchmark::DoNotOptimize(mad.results[0]);
    }
    setFramesPerSecond(state);
}

// Two alternating frames of a moving scene, so every detection compares.
void detectAt(benchmark::State& state, SimdLevel level)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    testdata::Frame frames[2] = {testdata::Frame(width, height), testdata::Frame(width, height)};
    testdata::renderScene(frames[0], 0);
    testdata::renderScene(frames[1], 5);
    // The limit has to be lowered before the detector is built and initialised, and the label is
    // read while it still holds, so it names the level in force during that set-up.
    setSimdLevelLimit(level);
    state.SetLabel(simdLevelName(simdLevel()));
    BlockHistograms detector(width, height);
    detector.init();
    // The limit outlives this function, so it is raised again for the benchmarks that run later in
    // the same process. The loop below already runs with it raised; a lower level therefore
    // reaches detect only through what the detector settled during construction and init.
    setSimdLevelLimit(SimdLevel::AVX2);
    int index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detect(frames[index].pixels(), frames[index].pitch()));
        // Flips 0, 1, 0, 1, so each call gets the other frame than the call before.
        index ^= 1;
    }
    setFramesPerSecond(state);
}
void BM_Detect(benchmark::State& state)
{
    detectAt(state, SimdLevel::AVX2);
}
void BM_DetectScalar(benchmark::State& state)
{
    detectAt(state, SimdLevel::Scalar);
}

// Expands to the calls chained onto BENCHMARK(...); the two Args become range(0) and range(1), the
// width and height that the functions above read.
#define ANALYSIS_SIZES ->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_NoiseMeasurement) ANALYSIS_SIZES;
BENCHMARK(BM_NoiseMeasurementScalarLuma) ANALYSIS_SIZES;
BENCHMARK(BM_NoiseMeasurementSimdLuma) ANALYSIS_SIZES;
BENCHMARK(BM_ExtractLumaScalar) ANALYSIS_SIZES;
BENCHMARK(BM_ExtractLumaScalarSse2) ANALYSIS_SIZES;
BENCHMARK(BM_ExtractLumaSimd) ANALYSIS_SIZES;
BENCHMARK(BM_MadEstimate) ANALYSIS_SIZES;
BENCHMARK(BM_Detect) ANALYSIS_SIZES;
BENCHMARK(BM_DetectScalar) ANALYSIS_SIZES;

} // namespace
