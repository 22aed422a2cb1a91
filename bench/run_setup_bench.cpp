// What a run costs beyond its frames: one iteration is a whole run of one
// frame through a FilterInstance (start, the frame, end), as a host that
// starts the filter again and again runs it, on every logical processor.
// Compare with the same frame inside a run (BM_RunFrame) and a frame copy
// (BM_FrameCopy): the difference is the setup and the first frame's extra
// work.
#include "bench_support.h"
#include "support/clip_run.h"
#include "support/testdata.h"

#include "core/settings.h"
#include "filter/filter_instance.h"
#include "platform/resources.h"

#include <benchmark/benchmark.h>

namespace {

// A noisy frame and an instance in one of the modes: 0, the luma level with
// the temporal+spatial denoiser (the editor's automatic mode); 1, the full
// noise model (the tool's default); 2, the big bilateral filter.
struct RunBench {
    explicit RunBench(const benchmark::State& state)
        : source(static_cast<int>(state.range(1)), static_cast<int>(state.range(2))),
          destination(source.width(), source.height()),
          instance(platform::thisModule(), FilterInstance::CpuOnly{}),
          frames(testdata::pairOf(source, destination))
    {
        testdata::renderScene(source, 0);
        testdata::addNoise(source, 5.0, 7);
        const int64_t mode = state.range(0);
        instance.noiseModel = mode == 1 ? kNoiseModelFull : kNoiseModelLuma;
        instance.algorithm = mode == 2 ? 3 : 0; // the bilateral filter's big region or the
                                                // temporal+spatial denoiser
    }
    testdata::Frame source, destination;
    FilterInstance instance;
    FramePair frames;
};

void BM_RunOfOneFrame(benchmark::State& state)
{
    RunBench bench(state);
    for (auto _ : state) {
        bench.instance.start(bench.frames);
        bench.instance.runFrame(bench.frames);
        bench.instance.end();
        benchmark::DoNotOptimize(bench.destination.pixels());
    }
    benchsupport::setFramesPerSecond(state);
}

void BM_RunFrame(benchmark::State& state)
{
    RunBench bench(state);
    bench.instance.start(bench.frames);
    bench.instance.runFrame(bench.frames);
    for (auto _ : state) {
        bench.instance.runFrame(bench.frames);
        benchmark::DoNotOptimize(bench.destination.pixels());
    }
    bench.instance.end();
    benchsupport::setFramesPerSecond(state);
}

void runSizes(benchmark::internal::Benchmark* b)
{
    for (int64_t mode : {0, 1, 2})
        for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}})
            b->Args({mode, w, h});
    b->ArgNames({"mode", "w", "h"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_RunOfOneFrame)->Apply(runSizes);
BENCHMARK(BM_RunFrame)->Apply(runSizes);
