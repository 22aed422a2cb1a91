// The CPU bilateral filter against a frame copy and FFmpeg's bilateral filter
// on the same noisy scene frames, one core each.
//
// Peer settings: sigmaS=1.4 (pixels) and sigmaR=0.036 (fraction of the value
// range), the widths that spatial 50 / photometric 65 give here (1.4 pixels,
// 9.18 levels), all three colour planes. FFmpeg's filter is recursive, so its
// cost does not depend on the widths; ours grows with the level (radius).
#include "algorithms/bilateral/bilateral_cpu.h"
#include "bench_support.h"
#include "core/simd.h"
#include "peer_filter.h"
#include "support/testdata.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using benchsupport::noisyClip;
using benchsupport::setFramesPerSecond;

constexpr int kClipFrames = 8;

void runBilateral(benchmark::State& state, SimdLevel limit)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto clip = noisyClip(width, height, kClipFrames, 5.0, 1000);
    testdata::Frame destination(width, height);
    setSimdLevelLimit(limit);
    BilateralCPU filter;
    filter.level = static_cast<int32_t>(state.range(2));
    filter.init(width, height, {});
    state.SetLabel(simdLevelName(simdLevel()));
    int i = 0;
    for (auto _ : state) {
        const testdata::Frame& source = clip[i++ % kClipFrames];
        filter.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                         destination.pitch());
        filter.process(false);
        filter.finish();
        benchmark::DoNotOptimize(destination.pixels());
        benchmark::ClobberMemory();
    }
    filter.release();
    setSimdLevelLimit(SimdLevel::AVX2);
    setFramesPerSecond(state);
}

void BM_BilateralCPU(benchmark::State& state)
{
    runBilateral(state, SimdLevel::AVX2);
}

void BM_BilateralCPUScalar(benchmark::State& state)
{
    runBilateral(state, SimdLevel::Scalar);
}

void BM_BilateralCPUSse41(benchmark::State& state)
{
    runBilateral(state, SimdLevel::SSE41);
}

void BM_BilateralCPUSse2(benchmark::State& state)
{
    runBilateral(state, SimdLevel::SSE2);
}

void runPeer(benchmark::State& state, const char* description)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto clip = noisyClip(width, height, kClipFrames, 5.0, 1000);
    testdata::Frame destination(width, height);
    PeerFilter peer(width, height, description);
    int i = 0;
    for (auto _ : state) {
        const testdata::Frame& source = clip[i++ % kClipFrames];
        benchmark::DoNotOptimize(
            peer.run(source.pixels(), source.pitch(), destination.pixels(), destination.pitch()));
        benchmark::ClobberMemory();
    }
    setFramesPerSecond(state);
}

// FFmpeg's bilateral filter works on planar frames: the graph converts BGRA to
// planar RGB and back around it.
void BM_PeerBilateral(benchmark::State& state)
{
    runPeer(state, "format=gbrp,bilateral=sigmaS=1.4:sigmaR=0.036:planes=7");
}

// The conversions alone, to show what of the peer's time is the filter.
void BM_PeerBilateralConversionOnly(benchmark::State& state)
{
    runPeer(state, "format=gbrp");
}

void bilateralSizes(benchmark::internal::Benchmark* b)
{
    for (int level = 1; level <= 3; ++level) {
        b->Args({720, 576, level});
        b->Args({1920, 1080, level});
    }
    b->ArgNames({"w", "h", "level"})->Unit(benchmark::kMillisecond);
}

void peerSizes(benchmark::internal::Benchmark* b)
{
    b->Args({720, 576})->Args({1920, 1080})->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BilateralCPU)->Apply(bilateralSizes);
BENCHMARK(BM_BilateralCPUSse41)->Apply(bilateralSizes);
BENCHMARK(BM_BilateralCPUSse2)->Apply(bilateralSizes);
BENCHMARK(BM_BilateralCPUScalar)->Apply(bilateralSizes);
BENCHMARK(BM_PeerBilateral)->Apply(peerSizes);
BENCHMARK(BM_PeerBilateralConversionOnly)->Apply(peerSizes);

} // namespace
