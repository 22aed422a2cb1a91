#include "commands.h"
#include "frame_buffer.h"
#include "open_source.h"
#include "options.h"
#include "tool_error.h"

#include "analysis/block_histograms.h"
#include "analysis/extract_luma.h"
#include "analysis/mad.h"

#include <cstdio>
#include <memory>
#include <vector>

int runAnalyze(const Options& o)
{
    std::unique_ptr<FrameSource> source = openSource(o, nullptr);
    const int width = source->width(), height = source->height();
    FrameBuffer frame(width, height);
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height);
    NE::MAD estimator;
    estimator.init(width, height);
    BlockHistograms detector(width, height);
    detector.init();

    std::printf("frame,noise,cut\n");
    FrameInfo info;
    while (source->read(frame.data(), frame.pitch(), info)) {
        if (interrupted)
            throw ToolError("interrupted");
        // The measurement of automatic mode, on every frame.
        extractLuma(frame.data(), luma.data(), width, height, frame.pitch(), width);
        estimator.estimate(luma.data(), 0, 0);
        float noise = 0, second = 0, third = 0;
        estimator.getResults(&noise, &second, &third);
        const bool cut = detector.detect(frame.data(), frame.pitch());
        std::printf("%lld,%.9g,%d\n", static_cast<long long>(info.index),
                    static_cast<double>(noise), cut ? 1 : 0);
    }
    detector.release();
    estimator.release();
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail("-", true, "cannot write");
    return 0;
}
