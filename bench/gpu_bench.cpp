// The GPU denoisers beside their CPU twins on the same frames. On a machine
// without a GPU (llvmpipe) the GPU figures measure the software rasteriser,
// not a graphics card. The phase variants split a frame into upload
// (setFrames), passes (process) and read-back (finish), with glFinish between
// them so that each phase is charged with its own GPU work.
#include "algorithms/bilateral/bilateral_cpu.h"
#include "algorithms/bilateral/bilateral_glsl.h"
#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "algorithms/vyr/vyr_denoiser_glsl.h"
#include "bench_support.h"
#include "platform/gl_api.h"
#include "platform/resources.h"
#include "support/context_hold.h"
#include "support/testdata.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using benchsupport::noisyClip;
using benchsupport::setFramesPerSecond;

// The index wraps, so after frame 3 comes frame 0 again: once in four iterations the scene jumps
// back instead of moving on.
constexpr int kClipFrames = 4;

using testsupport::ContextHold;

// The two overloads are picked by base class, so a CPU denoiser and its GLSL twin get identical
// settings from the same call in runClip and runPhases.
void setUp(Bilateral& d)
{
    d.level = 3;
    d.spatial = 50;
    d.photometric = 65;
}

// The 6.0 equals the sigma of the clips that runClip and runPhases render; change them together.
void setUp(VyrDenoiser& d)
{
    d.temporalEnabled = true;
    d.spatialEnabled = true;
    d.adjust(6.0f, 0.0f);
}

// Times whole frames. Rendering the clip, init and release stay outside the loop and are not
// counted.
template <class D> void runClip(benchmark::State& state, D& denoiser)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto clip = noisyClip(width, height, kClipFrames, 6.0, 500);
    testdata::Frame out(width, height);
    setUp(denoiser);
    denoiser.init(width, height, {});
    int n = 0;
    for (auto _ : state) {
        const testdata::Frame& source = clip[n++ % kClipFrames];
        denoiser.setFrames(source.pixels(), source.pitch(), out.pixels(), out.pitch());
        denoiser.process(false);
        denoiser.finish();
        benchmark::DoNotOptimize(out.pixels());
    }
    denoiser.release();
    setFramesPerSecond(state);
}

// Takes the same path as runClip but reads the clock around each phase. The added glFinish calls
// stop the phases from overlapping, so the total here can exceed the frame time of runClip.
template <class D> void runPhases(benchmark::State& state, D& denoiser)
{
    using Clock = std::chrono::steady_clock;
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto clip = noisyClip(width, height, kClipFrames, 6.0, 500);
    testdata::Frame out(width, height);
    setUp(denoiser);
    denoiser.init(width, height, {});
    double upload = 0, passes = 0, readback = 0;
    int n = 0;
    for (auto _ : state) {
        const testdata::Frame& source = clip[n++ % kClipFrames];
        const auto t0 = Clock::now();
        denoiser.setFrames(source.pixels(), source.pitch(), out.pixels(), out.pitch());
        // OpenGL may return before the work is done. Without this wait the rest of the upload
        // would be charged to the passes.
        glFinish();
        const auto t1 = Clock::now();
        denoiser.process(false);
        // Likewise, without this wait finish() would have to sit out the passes and the read-back
        // would look too slow.
        glFinish();
        const auto t2 = Clock::now();
        denoiser.finish();
        const auto t3 = Clock::now();
        upload += std::chrono::duration<double, std::milli>(t1 - t0).count();
        passes += std::chrono::duration<double, std::milli>(t2 - t1).count();
        readback += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    denoiser.release();
    const double frames = static_cast<double>(state.iterations());
    // Plain averages, not rates: 250 ms of upload over 100 iterations shows as 2.5.
    state.counters["upload_ms"] = upload / frames;
    state.counters["passes_ms"] = passes / frames;
    state.counters["readback_ms"] = readback / frames;
}

void BM_GpuBilateralGLSL(benchmark::State& state)
{
    // The hold comes before the denoiser so that the context is still there when the denoiser is
    // destroyed. Without a context the function returns before the timing loop, and the run is
    // reported as skipped with this message.
    ContextHold hold;
    if (!hold.available)
        return state.SkipWithError("no OpenGL context");
    BilateralGLSL denoiser(platform::thisModule());
    runClip(state, denoiser);
}

void BM_GpuBilateralGLSLPhases(benchmark::State& state)
{
    ContextHold hold;
    if (!hold.available)
        return state.SkipWithError("no OpenGL context");
    BilateralGLSL denoiser(platform::thisModule());
    runPhases(state, denoiser);
}

// The CPU twin takes no ContextHold, so it also runs where the GLSL variants are skipped.
void BM_GpuBilateralCPU(benchmark::State& state)
{
    BilateralCPU denoiser;
    runClip(state, denoiser);
}

void BM_GpuVyrDenoiserGLSL(benchmark::State& state)
{
    ContextHold hold;
    if (!hold.available)
        return state.SkipWithError("no OpenGL context");
    // Must outlive the denoiser, which is given the stream, hence the order of these two lines.
    std::ostringstream log;
    VyrDenoiserGLSL denoiser(log, platform::thisModule());
    runClip(state, denoiser);
}

void BM_GpuVyrDenoiserGLSLPhases(benchmark::State& state)
{
    ContextHold hold;
    if (!hold.available)
        return state.SkipWithError("no OpenGL context");
    std::ostringstream log;
    VyrDenoiserGLSL denoiser(log, platform::thisModule());
    runPhases(state, denoiser);
}

void BM_GpuVyrDenoiserCPU(benchmark::State& state)
{
    VyrDenoiserCPU denoiser;
    runClip(state, denoiser);
}

// Wall time, because work done by the GPU or by driver threads does not show in this thread's CPU
// time. The fps rate is then taken over wall time too. The text begins with an arrow, so it can
// only follow a BENCHMARK(...) call.
#define GPU_SIZES                                                                                  \
    ->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_GpuBilateralGLSL) GPU_SIZES;
BENCHMARK(BM_GpuBilateralGLSLPhases) GPU_SIZES;
BENCHMARK(BM_GpuBilateralCPU) GPU_SIZES;
BENCHMARK(BM_GpuVyrDenoiserGLSL) GPU_SIZES;
BENCHMARK(BM_GpuVyrDenoiserGLSLPhases) GPU_SIZES;
BENCHMARK(BM_GpuVyrDenoiserCPU) GPU_SIZES;

} // namespace
