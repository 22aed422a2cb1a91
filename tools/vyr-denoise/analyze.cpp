/*
 * Measures the noise and the cuts of one input and reports on stdout, either as CSV with a row per
 * frame or as a short summary at the end. runAnalyze reads frames into one reused buffer and
 * passes each to the luma measurement, the cut detector and, when needed, the full noise model.
 * CSV rows are printed as they are measured, while the summary mode collects results in
 * NoiseSummary and asks for its text once the input has ended. The measuring objects are
 * initialised before the loop and released after it.
 */
#include "commands.h"
#include "frame_buffer.h"
#include "open_source.h"
#include "options.h"
#include "tool_error.h"
#include "video_files.h"

#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "analysis/block_histograms.h"
#include "analysis/luma_noise.h"
#include "analysis/noise_model.h"
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes its values by copy because nth_element reorders them. An even count gives the upper of the
// two middle values, not their mean: 1, 2, 3, 4 has its middle at index 2 and gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    return values[middle];
}

// What analyze --summary prints: the whole input in a few lines.
class NoiseSummary {
public:
    void add(int64_t frame, float level, bool cut, const NE::NoiseProfile& profile)
    {
        ++frames;
        levels.push_back(level);
        if (cut)
            cuts.push_back(frame);
        for (int c = 0; c < 3; ++c)
            planes[c].push_back(profile.planes[c].overall);
    }

    std::string text() const
    {
        std::string out = line("frames", std::to_string(frames));
        std::string cutList = std::to_string(cuts.size());
        // Cuts at 12 and 40 read "2: at frame 12, 40", and no cuts just "0". Plain concatenation
        // keeps a long list clear of the 256-character buffer in format().
        for (size_t i = 0; i < cuts.size(); ++i)
            cutList += (i == 0 ? ": at frame " : ", ") + std::to_string(cuts[i]);
        out += line("cuts", cutList);
        const double level = median(levels);
        // Without frames both iterators equal end(), so they may be dereferenced only behind the
        // test of frames below.
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        out += line("noise, luma level",
                    frames ? format("%.3f (median; %.3f to %.3f)", level, *low, *high) : "-");
        out += line("noise per plane",
                    format("y %.3f, cb %.3f, cr %.3f (the full model's medians, 8-bit units)",
                           median(planes[0]), median(planes[1]), median(planes[2])));
        // The luma model's strengths for the median level and a neutral bias.
        VyrDenoiserCPU denoiser;
        denoiser.adjust(static_cast<float>(level), 0.0f);
        const long spatial = std::lround(denoiser.spatialStrength);
        out +=
            line("automatic mode",
                 format("ConfigManual(0, 0, %d, %ld, 0): temporal %d, spatial %ld",
                        denoiser.temporalThreshold, spatial, denoiser.temporalThreshold, spatial));
        return out;
    }

private:
    static std::string line(const char* what, const std::string& value)
    {
        std::string text = what;
        // Brings the label to exactly 20 characters so that the values line up; a longer label
        // would be cut.
        text.resize(20, ' ');
        return text + value + "\n";
    }
    template <typename... Args> static std::string format(const char* pattern, Args... args)
    {
        char text[256];
        std::snprintf(text, sizeof text, pattern, args...);
        return text;
    }

    int64_t frames = 0;
    std::vector<double> levels;
    std::vector<int64_t> cuts;
    std::vector<double> planes[3];
};

} // namespace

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

    // The summary needs the plane medians, so it turns the full model on whatever noiseModel says.
    const bool full = o.noiseModel.value_or(0) != kNoiseModelLuma || o.summary;
    NoiseSummary summary;
    const ColourMatrix matrix = video ? video->ycbcrMatrix() : ColourMatrix::Bt601;
    NE::NoiseModel model;
    NE::NoiseProfile profile;
    static const char* const planes[3] = {"y", "cb", "cr"};
    if (full)
        model.init(width, height);

    if (!o.summary)
        std::printf("frame,noise,cut");
    if (full && !o.summary) {
        // The column order must match the row code in the loop: overall for the three planes, then
        // fine, then coarse, then the bands plane by plane. With frame, noise and cut that makes 3
        // + 9 + 3 * kBands columns.
        for (const char* suffix : {"", "_fine", "_coarse"})
            for (const char* plane : planes)
                std::printf(",%s%s", plane, suffix);
        for (const char* plane : planes)
            for (int band = 0; band < NE::NoiseProfile::kBands; ++band)
                std::printf(",%s%d", plane, band);
    }
    if (!o.summary)
        std::printf("\n");
    FrameInfo info;
    while (source->read(frame.data(), frame.pitch(), info)) {
        if (interrupted)
            throw ToolError("interrupted");
        // The measurement of automatic mode, on every frame.
        const float level = noise.measure(frame.data(), width, height, frame.pitch());
        const bool cut = detector.detect(frame.data(), frame.pitch());
        if (o.summary) {
            model.measure(frame.data(), frame.pitch(), matrix, profile);
            summary.add(info.index, level, cut, profile);
            continue;
        }
        // Nine significant digits are enough to read the same float back.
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
    if (o.summary)
        std::fputs(summary.text().c_str(), stdout);
    // printf may only have filled the buffer, so a full disk can first show at this flush. It also
    // covers the summary, which the check in the loop does not reach.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail("-", true, "cannot write (" + systemError(errno) + ")");
    return 0;
}
