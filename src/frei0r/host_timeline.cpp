#include "frei0r/host_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

HostTimeline::StreamId HostTimeline::add(uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> guard(lock);
    clockFor(width, height);
    streams.push_back({nextId, width, height, false, false, false, 0.0, 0});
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
    clocks.push_back({width, height, false, 0.0, std::numeric_limits<double>::infinity(), 0});
    return clocks.back();
}

HostTimeline::Call HostTimeline::record(StreamId id, double time)
{
    std::lock_guard<std::mutex> guard(lock);
    auto it =
        std::find_if(streams.begin(), streams.end(), [id](const Stream& s) { return s.id == id; });
    if (it == streams.end())
        return {};
    Stream& stream = *it;
    if (!std::isfinite(time)) {
        stream.seen = false;
        return {};
    }
    // FFmpeg hands a frame without a time (its frames after a conversion) as
    // its "no time" value scaled: the calls come in the order of the frames.
    constexpr double kNoTime = 1e15;
    if (std::fabs(time) >= kNoTime) {
        const bool next = stream.seen && stream.untimed;
        stream.seen = true;
        stream.untimed = true;
        stream.repeated = false;
        return {next, false};
    }
    const bool wasUntimed = stream.untimed;
    stream.untimed = false;

    SizeClock& clock = clockFor(stream.width, stream.height);
    if (clock.seen && time != clock.last)
        clock.step = std::min(clock.step, std::fabs(time - clock.last));
    clock.seen = true;
    clock.last = time;
    ++clock.calls;

    // Calls of other instances in between shrink the step below the gap.
    const bool next = stream.seen && !wasUntimed && !stream.repeated && time > stream.last &&
                      time - stream.last < 1.5 * clock.step;
    // A seek lands farther away; rendering threads are one frame apart each.
    constexpr double kSharedSteps = 64.0;
    const bool sharedOut = stream.seen && !wasUntimed && !next && time > stream.last &&
                           time - stream.last < kSharedSteps * clock.step &&
                           clock.calls > stream.callsBefore + 1;

    stream.repeated = stream.seen && time == stream.last;
    stream.seen = true;
    stream.last = time;
    stream.callsBefore = clock.calls;
    return {next, sharedOut};
}

HostTimeline& moduleTimeline()
{
    static HostTimeline timeline;
    return timeline;
}
