// The yardstick of every throughput figure: a plain copy of one 32-bit frame,
// the memory-bound limit that no filter can beat.
#include "bench_support.h"
#include "support/testdata.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void BM_FrameCopy(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    testdata::Frame source(width, height), destination(width, height);
    testdata::renderScene(source, 0);
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            std::memcpy(destination.row(y), source.row(y), static_cast<size_t>(4 * width));
        benchmark::DoNotOptimize(destination.pixels());
        benchmark::ClobberMemory();
    }
    benchsupport::setFramesPerSecond(state);
}

BENCHMARK(BM_FrameCopy)->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace
