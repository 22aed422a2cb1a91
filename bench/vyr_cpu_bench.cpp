// Throughput of the temporal+spatial CPU denoiser on one core beside FFmpeg's
// hqdn3d (also temporal+spatial) on the same noisy moving frames. Compare
// the fps counters with BM_FrameCopy at the same size.
//
// Our settings: threshold 140 and strength 20, about what automatic mode
// derives from the noise of these frames (sigma 5), so that both the blended
// and the copied blocks of the temporal pass occur. The peer runs with its
// default strengths on yuv444p; BM_PeerHqdn3dConversionOnly is the BGRA
// round trip that its figure includes.
#include "bench_support.h"
#include "peer_filter.h"
#include "support/testdata.h"

#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "core/simd.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using benchsupport::noisyClip;
using benchsupport::setFramesPerSecond;

constexpr int kFrames = 8;

enum Passes { TemporalOnly = 0, SpatialOnly = 1, Both = 2 };

void runVyr(benchmark::State& state, SimdLevel level)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto passes = static_cast<Passes>(state.range(2));
    const std::vector<testdata::Frame> clip = noisyClip(width, height, kFrames, 5.0, 1234);
    testdata::Frame destination(width, height);
    setSimdLevelLimit(level);
    VyrDenoiserCPU denoiser;
    denoiser.temporalEnabled = passes != SpatialOnly;
    denoiser.spatialEnabled = passes != TemporalOnly;
    denoiser.temporalThreshold = 140;
    denoiser.spatialStrength = 20.0f;
    denoiser.init(width, height, {});
    setSimdLevelLimit(SimdLevel::AVX2);
    size_t index = 0;
    for (auto _ : state) {
        const testdata::Frame& source = clip[index++ % kFrames];
        denoiser.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                           destination.pitch());
        denoiser.process(false);
        denoiser.finish();
        benchmark::DoNotOptimize(destination.pixels());
        benchmark::ClobberMemory();
    }
    denoiser.release();
    state.SetLabel(passes == TemporalOnly  ? "temporal"
                   : passes == SpatialOnly ? "spatial"
                                           : "temporal+spatial");
    setFramesPerSecond(state);
}

void BM_VyrDenoiserCPU(benchmark::State& state)
{
    runVyr(state, SimdLevel::AVX2); // the detected level
}

void BM_VyrDenoiserCPUSse41(benchmark::State& state)
{
    runVyr(state, SimdLevel::SSE41); // the best of the 32-bit plug-in
}

void BM_VyrDenoiserCPUSse2(benchmark::State& state)
{
    runVyr(state, SimdLevel::SSE2); // what a processor without AVX2 gets
}

void BM_VyrDenoiserCPUScalar(benchmark::State& state)
{
    runVyr(state, SimdLevel::Scalar);
}

void runPeer(benchmark::State& state, const char* description)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<testdata::Frame> clip = noisyClip(width, height, kFrames, 5.0, 1234);
    testdata::Frame destination(width, height);
    PeerFilter peer(width, height, description);
    size_t index = 0;
    for (auto _ : state) {
        const testdata::Frame& source = clip[index++ % kFrames];
        peer.run(source.pixels(), source.pitch(), destination.pixels(), destination.pitch());
        benchmark::DoNotOptimize(destination.pixels());
        benchmark::ClobberMemory();
    }
    setFramesPerSecond(state);
}

void BM_PeerHqdn3d(benchmark::State& state)
{
    runPeer(state, "format=yuv444p,hqdn3d");
}

void BM_PeerHqdn3dConversionOnly(benchmark::State& state)
{
    runPeer(state, "format=yuv444p");
}

void vyrSizes(benchmark::internal::Benchmark* b)
{
    for (auto [w, h] : {std::pair{720, 576}, {1920, 1080}})
        for (int passes : {TemporalOnly, SpatialOnly, Both})
            b->Args({w, h, passes});
    b->Unit(benchmark::kMillisecond);
}

void bothPassesOnly(benchmark::internal::Benchmark* b)
{
    b->Args({720, 576, Both})->Args({1920, 1080, Both})->Unit(benchmark::kMillisecond);
}

void peerSizes(benchmark::internal::Benchmark* b)
{
    b->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_VyrDenoiserCPU)->Apply(vyrSizes);
BENCHMARK(BM_VyrDenoiserCPUSse41)->Apply(bothPassesOnly);
BENCHMARK(BM_VyrDenoiserCPUSse2)->Apply(bothPassesOnly);
BENCHMARK(BM_VyrDenoiserCPUScalar)->Apply(bothPassesOnly);
BENCHMARK(BM_PeerHqdn3d)->Apply(peerSizes);
BENCHMARK(BM_PeerHqdn3dConversionOnly)->Apply(peerSizes);

} // namespace
