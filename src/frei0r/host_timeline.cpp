/*
 * Judges from call times alone whether a stream's present call directly continues its previous
 * one. The public methods hold one mutex throughout, and clockFor relies on its caller holding it.
 * Removing a stream leaves its size's clock, so a learnt step serves later streams of that size.
 */
#include "frei0r/host_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

HostTimeline::StreamId HostTimeline::add(uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> guard(lock);
    clockFor(width, height);
    streams.push_back({nextId, width, height, false, false, 0.0});
    return nextId++;
}

void HostTimeline::remove(StreamId stream)
{
    std::lock_guard<std::mutex> guard(lock);
    std::erase_if(streams, [stream](const Stream& s) { return s.id == stream; });
}

HostTimeline::SizeClock& HostTimeline::clockFor(uint32_t width, uint32_t height)
{
    for (SizeClock& clock : clocks)
        if (clock.width == width && clock.height == height)
            return clock;
    clocks.push_back({width, height, false, 0.0, std::numeric_limits<double>::infinity()});
    return clocks.back();
}

bool HostTimeline::follows(StreamId id, double time)
{
    std::lock_guard<std::mutex> guard(lock);
    auto it =
        std::find_if(streams.begin(), streams.end(), [id](const Stream& s) { return s.id == id; });
    if (it == streams.end())
        return false;
    Stream& stream = *it;
    if (!std::isfinite(time)) {
        stream.seen = false;
        return false;
    }

    SizeClock& clock = clockFor(stream.width, stream.height);
    // Backward jumps count too: times 0, 2, 1 leave a step of 1. The initial infinity yields to
    // the first real gap.
    if (clock.seen && time != clock.last)
        clock.step = std::min(clock.step, std::fabs(time - clock.last));
    clock.seen = true;
    clock.last = time;

    // Calls of other instances in between shrink the step below the gap.
    const bool next = stream.seen && !stream.repeated && time > stream.last &&
                      time - stream.last < 1.5 * clock.step;

    // Set after the test, for the next call: with times 1, 1, 2, 3 the 2 does not follow, the 3
    // does.
    stream.repeated = stream.seen && time == stream.last;
    stream.seen = true;
    stream.last = time;
    return next;
}

HostTimeline& moduleTimeline()
{
    static HostTimeline timeline;
    return timeline;
}
