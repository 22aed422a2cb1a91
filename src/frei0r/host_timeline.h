#pragma once
// Frame order as a frei0r host shows it: nothing but the time of each call.
// A host may seek, play a frame twice, give each of several instances every
// Nth frame (one instance per rendering thread) or call one instance for the
// horizontal slices of a frame; a temporal filter may continue its run only
// on the frame right after the one it saw last.
#include <cstdint>
#include <mutex>
#include <vector>

class HostTimeline {
public:
    using StreamId = uint64_t;

    // One instance's calls; instances of the same frame size share what is
    // learnt about the frame step.
    StreamId add(uint32_t width, uint32_t height);
    void remove(StreamId stream);

    // Records a call at `time` and answers whether it is the frame right
    // after the stream's previous call: later by less than one and a half
    // frame steps (the smallest step between two successive calls of any
    // instance of this size), and after a time that came once. Times that are
    // not finite never follow. Times of 1e15 and beyond are no time (FFmpeg's
    // for a frame without one): such a call follows a call without a time.
    bool follows(StreamId stream, double time) { return record(stream, time).follows; }

    struct Call {
        bool follows = false;
        // Not the next frame, later than the stream's previous call by less
        // than 64 frame steps, and other instances of this size were called
        // in between: the host hands the frames out to several instances (a
        // parallel render).
        bool sharedOut = false;
    };
    Call record(StreamId stream, double time);

private:
    struct Stream {
        StreamId id;
        uint32_t width, height;
        bool seen;
        bool repeated;
        // The previous call had no time.
        bool untimed;
        double last;
        // The size's call count at this stream's previous call.
        uint64_t callsBefore;
    };
    struct SizeClock {
        uint32_t width, height;
        bool seen;
        double last;
        double step;
        uint64_t calls;
    };

    SizeClock& clockFor(uint32_t width, uint32_t height);

    std::mutex lock;
    std::vector<Stream> streams;
    std::vector<SizeClock> clocks;
    StreamId nextId = 1;
};

// The timeline of this module's instances.
HostTimeline& moduleTimeline();
