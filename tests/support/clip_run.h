#pragma once
// Frames through a FilterInstance for the tests: start on construction, end
// on destruction, one call per frame.
#include "filter/filter_instance.h"
#include "support/testdata.h"

namespace testdata {

inline FramePair pairOf(Frame& source, Frame& destination)
{
    return {{source.pixels(), source.width(), source.height(), source.pitch()},
            {destination.pixels(), destination.width(), destination.height(), destination.pitch()}};
}

class ClipRun {
public:
    ClipRun(FilterInstance& instance, int width, int height, int pitch = 0)
        : instance_(instance), source_(width, height, pitch), destination_(width, height, pitch)
    {
        instance_.start(pairOf(source_, destination_));
    }
    ~ClipRun() { instance_.end(); }
    ClipRun(const ClipRun&) = delete;
    ClipRun& operator=(const ClipRun&) = delete;

    // Scene frame `index` with noise of sigma 6 seeded from 1000 + index.
    void frame(int index, int cutAt = 0)
    {
        renderScene(source_, index, cutAt);
        addNoise(source_, 6.0, 1000 + index);
        run();
    }
    void frame(const Frame& content)
    {
        source_.copyPixelsFrom(content);
        run();
    }
    // The source as it stands, once more.
    void run() { instance_.runFrame(pairOf(source_, destination_)); }

    Frame& source() { return source_; }
    Frame& destination() { return destination_; }

private:
    FilterInstance& instance_;
    Frame source_, destination_;
};

} // namespace testdata
