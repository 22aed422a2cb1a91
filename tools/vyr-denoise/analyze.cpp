/*
 * Reads a video frame by frame and prints one CSV row per frame with its noise level and whether
 * the detector sees a cut there. With noise model 1 each row also carries the model's figures for
 * the three planes: overall, fine and coarse values, then one per band. Frames go from the source
 * into a single reused buffer, which all the measurements read in place. The header and the rows
 * are written by separate loops that must keep the same column order.
 */
#include "commands.h"
#include "frame_buffer.h"
#include "open_source.h"
#include "options.h"
#include "tool_error.h"
#include "video_files.h"

#include "analysis/block_histograms.h"
#include "analysis/luma_noise.h"
#include "analysis/noise_model.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

int runAnalyze(const Options& o)
{
    VideoSource* video = nullptr;
    std::unique_ptr<FrameSource> source = openSource(o, &video);
    const int width = source->width(), height = source->height();
    FrameBuffer frame(width, height);
    NE::LumaNoise noise;
    noise.init(width, height);
    BlockHistograms detector(width, height);
    detector.init();

    // An unset option counts as 0, so the extra columns appear only when model 1 is asked for.
    const bool full = o.noiseModel.value_or(0) == 1;
    // Without a video source to ask, the conversion falls back to BT.601.
    const ColourMatrix matrix = video ? video->ycbcrMatrix() : ColourMatrix::Bt601;
    NE::NoiseModel model;
    NE::NoiseProfile profile;
    static const char* const planes[3] = {"y", "cb", "cr"};
    if (full)
        model.init(width, height);

    std::printf("frame,noise,cut");
    if (full) {
        for (const char* suffix : {"", "_fine", "_coarse"})
            for (const char* plane : planes)
                std::printf(",%s%s", plane, suffix);
        // The band columns go plane by plane, y0, y1 and so on before cb0, just as the rows below
        // nest their loops.
        for (const char* plane : planes)
            for (int band = 0; band < NE::NoiseProfile::kBands; ++band)
                std::printf(",%s%d", plane, band);
    }
    std::printf("\n");
    FrameInfo info;
    while (source->read(frame.data(), frame.pitch(), info)) {
        // Checked between frames, so the rows already printed are whole.
        if (interrupted)
            throw ToolError("interrupted");
        // The measurement of automatic mode, on every frame.
        const float level = noise.measure(frame.data(), width, height, frame.pitch());
        const bool cut = detector.detect(frame.data(), frame.pitch());
        // Nine significant digits are enough to read a float back exactly.
        std::printf("%lld,%.9g,%d", static_cast<long long>(info.index), static_cast<double>(level),
                    cut ? 1 : 0);
        if (full) {
            model.measure(frame.data(), frame.pitch(), matrix, profile);
            for (int c = 0; c < 3; ++c)
                std::printf(",%.3f", static_cast<double>(profile.planes[c].overall));
            for (int c = 0; c < 3; ++c)
                std::printf(",%.3f", static_cast<double>(profile.planes[c].overallFine));
            for (int c = 0; c < 3; ++c)
                std::printf(",%.3f", static_cast<double>(profile.planes[c].overallCoarse));
            for (int c = 0; c < 3; ++c)
                for (int band = 0; band < NE::NoiseProfile::kBands; ++band)
                    std::printf(",%.3f", static_cast<double>(profile.planes[c].level[band]));
        }
        // A reader that went away (analyze ... | head) ends the run at once.
        if (std::printf("\n") < 0 || std::ferror(stdout))
            fail("-", true, "cannot write (" + systemError(errno) + ")");
    }
    detector.release();
    noise.release();
    model.release();
    finishInput(*source, o);
    // The last rows may still sit in the buffer, so a write error can first show up here.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail("-", true, "cannot write (" + systemError(errno) + ")");
    return 0;
}
