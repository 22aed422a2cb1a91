// The tool's conversions of decoded frames to BGRA and back against the
// library conversions that give the same bytes (on one thread and on slice
// threads), with a plain copy of the BGRA frame as the yardstick. CPU time is
// the whole process's, slice threads included.
#include "bench_support.h"
#include "bgra_to_yuv.h"
#include "tools/library_conversion.h"
#include "yuv_to_bgra.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

namespace {

// A noisy 4:2:0 frame: the scene, converted by the library, so that the
// samples look like decoded video.
struct Source {
    // Format and size must be set before av_frame_get_buffer, which derives the plane layout from
    // them. The clip is needed only during construction, as the frame ends up with its own
    // converted samples.
    Source(int width, int height) : frame(av_frame_alloc())
    {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        av_frame_get_buffer(frame, 0);
        const std::vector<testdata::Frame> clip = benchsupport::noisyClip(width, height, 1, 8, 1);
        // Source and destination have the same size, so only the chroma is reduced, to half in
        // both directions, with area averaging.
        SwsContext* s = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                       AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
        const uint8_t* planes[1] = {clip[0].pixels()};
        const int pitch[1] = {clip[0].pitch()};
        // Slice start 0 and the full height hand over the whole picture in a single call.
        sws_scale(s, planes, pitch, 0, height, frame->data, frame->linesize);
        sws_freeContext(s);
    }
    ~Source() { av_frame_free(&frame); }
    // Owned by this struct and freed in its destructor; the benchmarks only borrow it, so their
    // Source must live until the timed loop is over.
    AVFrame* frame;
};

void BM_LibraryToBgra(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Source in(width, height);
    // Uses the BT.709 matrix and the same false flag as BM_OwnToBgra, so that both time the same
    // conversion. The third benchmark argument is the thread count.
    SwsContext* s = toolsupport::libraryToBgra(width, height, AV_PIX_FMT_YUV420P, SWS_CS_ITU709,
                                               false, static_cast<int>(state.range(2)));
    AVFrame* out = av_frame_alloc();
    out->format = AV_PIX_FMT_BGRA;
    out->width = width;
    out->height = height;
    av_frame_get_buffer(out, 0);
    for (auto _ : state) {
        // sws_scale_frame is the call that can spread the work over a context's slice threads. The
        // output buffer exists already, so no iteration pays for allocating one.
        sws_scale_frame(s, out, in.frame);
        benchmark::ClobberMemory();
    }
    av_frame_free(&out);
    sws_freeContext(s);
    benchsupport::setFramesPerSecond(state);
}

void BM_OwnToBgra(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Source in(width, height);
    // The planes only point into the decoded frame. Pitches come from linesize, since the library
    // may pad rows beyond the visible width.
    YuvPlanes planes{};
    for (int p = 0; p < 3; ++p) {
        planes.plane[p] = in.frame->data[p];
        planes.pitch[p] = in.frame->linesize[p];
    }
    // A shift of 1 halves a dimension: the chroma planes of a 1920x1080 frame are 960x540.
    planes.chromaShiftX = planes.chromaShiftY = 1;
    // Derived once, outside the loop, so the timing covers the pixel work alone.
    const YuvToBgraCoefficients k =
        yuvToBgraCoefficients(sws_getCoefficients(SWS_CS_ITU709), false);
    testdata::Frame out(width, height);
    for (auto _ : state) {
        convertYuvToBgra(planes, width, height, out.pixels(), out.pitch(), k);
        benchmark::ClobberMemory();
    }
    benchsupport::setFramesPerSecond(state);
}

void BM_LibraryFromBgra(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<testdata::Frame> clip = benchsupport::noisyClip(width, height, 1, 8, 1);
    SwsContext* s = makeScaler(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                               kFlagsFromBgra, static_cast<int>(state.range(2)));
    // The source is full range (1) and the output limited range (0) with the BT.709 matrix.
    // Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, for contrast and saturation
    // leave the picture unadjusted.
    sws_setColorspaceDetails(s, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    out->format = AV_PIX_FMT_YUV420P;
    out->width = width;
    out->height = height;
    av_frame_get_buffer(out, 0);
    // The input frame gets no av_frame_get_buffer, unlike the output: it is set up on the clip's
    // pixels, so the clip must stay alive while the loop runs.
    borrowFrame(*in, clip[0].pixels(), clip[0].pitch(), width, height, AV_PIX_FMT_BGRA);
    for (auto _ : state) {
        sws_scale_frame(s, out, in);
        benchmark::ClobberMemory();
    }
    av_frame_free(&in);
    av_frame_free(&out);
    sws_freeContext(s);
    benchsupport::setFramesPerSecond(state);
}

void BM_OwnFromBgra(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<testdata::Frame> clip = benchsupport::noisyClip(width, height, 1, 8, 1);
    toolsupport::Frame out = toolsupport::makeFrame(AV_PIX_FMT_YUV420P, width, height);
    YuvOutPlanes planes{};
    for (int p = 0; p < 3; ++p) {
        planes.plane[p] = out->data[p];
        planes.pitch[p] = out->linesize[p];
    }
    planes.chromaShiftX = planes.chromaShiftY = 1;
    // The same BT.709 matrix as the library's output side in BM_LibraryFromBgra, again computed
    // before the timing starts.
    const BgraToYuvCoefficients k =
        bgraToYuvCoefficients(sws_getCoefficients(SWS_CS_ITU709), false);
    for (auto _ : state) {
        convertBgraToYuv(clip[0].pixels(), clip[0].pitch(), width, height, planes, k);
        benchmark::ClobberMemory();
    }
    benchsupport::setFramesPerSecond(state);
}

void BM_BgraFrameCopy(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    testdata::Frame source(width, height), destination(width, height);
    for (auto _ : state) {
        // A single memcpy over whole rows, any row padding included, which works because two
        // frames of equal size share one pitch. At 1920x1080 the pixels alone are 8,294,400 bytes.
        std::memcpy(destination.pixels(), source.pixels(),
                    static_cast<size_t>(source.pitch()) * height);
        benchmark::ClobberMemory();
    }
    benchsupport::setFramesPerSecond(state);
}

BENCHMARK(BM_BgraFrameCopy)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnToBgra)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
// The third argument is the thread count. Slice threads work outside the calling thread, so CPU
// time is taken for the whole process, and wall-clock time decides how many iterations run.
BENCHMARK(BM_LibraryToBgra)
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, kConversionThreads})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_OwnFromBgra)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
// The third argument reaches makeScaler as its last parameter; timing is set up as for
// BM_LibraryToBgra, so the two directions can be compared.
BENCHMARK(BM_LibraryFromBgra)
    ->Args({1920, 1080, kWriterConversionThreads})
    ->Args({1920, 1080, kConversionThreads})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
