/*
 * Feeds HostTimeline sequences of frame times and checks when a call counts as the direct
 * successor of the stream's previous one. Streams come from add with a frame size. Each call of
 * follows or record is judged against the calls before it, so the order of calls within a test is
 * part of what it checks. A table covers a single stream; the later tests interleave streams of
 * equal or different size. The last ones use record, whose result also carries sharedOut, expected
 * when several instances divide one clip's frames among them.
 */
#include "frei0r/host_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = NAN;

// The two vectors run in parallel: follows[i] is the answer expected for times[i]. The test
// indexes both by the length of times, so follows must not be shorter.
struct Sequence {
    const char* what;
    std::vector<double> times;
    std::vector<bool> follows;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const Sequence& s, std::ostream* os)
{
    *os << s.what;
}

class OneStream : public testing::TestWithParam<Sequence> {};

TEST_P(OneStream, FollowsOnlyTheNextFrame)
{
    const Sequence& s = GetParam();
    HostTimeline timeline;
    const auto stream = timeline.add(96, 64);
    // One timeline serves the whole sequence, so each expectation depends on the calls before it.
    for (size_t i = 0; i < s.times.size(); ++i)
        EXPECT_EQ(timeline.follows(stream, s.times[i]), s.follows[i])
            << s.what << ", call " << i << " at " << s.times[i];
}

// In "two frames on", 0.04 to 0.12 is twice the earlier step of 0.04 and restarts; 0.12 to 0.16 is
// a single step again and follows. Equal times restart in "slices" but follow in "no time": near
// -9.2e18 neighbouring doubles lie 1024 apart, so a step of 40 would vanish there.
INSTANTIATE_TEST_SUITE_P(
    Sequences, OneStream,
    testing::Values(
        Sequence{"milliseconds", {0, 40, 80, 120}, {false, true, true, true}},
        Sequence{"seconds", {0.48, 0.52, 0.56}, {false, true, true}},
        Sequence{"backwards", {0, 0.04, 0.08, 0.0, 0.04}, {false, true, true, false, true}},
        Sequence{"jump", {0, 0.04, 0.08, 0.4, 0.44}, {false, true, true, false, true}},
        Sequence{"two frames on", {0, 0.04, 0.12, 0.16}, {false, true, false, true}},
        // The frame after a repeated one restarts too: the repeat may have
        // been a slice of it.
        Sequence{"repeated frame", {0, 0.04, 0.04, 0.08, 0.12}, {false, true, false, false, true}},
        Sequence{"slices", {0, 0, 0, 0.04, 0.04, 0.04, 0.08}, std::vector<bool>(7, false)},
        // FFmpeg's frames after a conversion: its "no time" in milliseconds.
        Sequence{"no time", {-9.2e18, -9.2e18, -9.2e18}, {false, true, true}},
        Sequence{"no time, then times",
                 {-3.7e20, -3.7e20, 0.08, 0.12, -3.7e20, 0.2},
                 {false, true, false, true, false, false}},
        Sequence{"not finite",
                 {0, 0.04, kNaN, 0.08, INFINITY, 0.12, 0.16},
                 {false, true, false, false, false, false, true}},
        Sequence{"a slower rate after a faster one",
                 {0, 0.02, 0.04, 0.08, 0.12},
                 {false, true, true, false, false}}),
    [](const testing::TestParamInfo<Sequence>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and names must stay unique
        // after the replacement. "two frames on" becomes "two_frames_on".
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(HostTimeline, FollowsFrameTimesOfAnyRate)
{
    // position / fps for 29.97 and 23.976 frames per second: steps differ in
    // their last bits.
    for (double fps : {30000.0 / 1001.0, 24000.0 / 1001.0}) {
        HostTimeline timeline;
        const auto stream = timeline.add(96, 64);
        EXPECT_FALSE(timeline.follows(stream, 1000 / fps));
        // Each time is a fresh division, not a running sum, so the steps vary by rounding. The
        // assertion ends the test at the first miss.
        for (int position = 1001; position < 1300; ++position)
            ASSERT_TRUE(timeline.follows(stream, position / fps)) << fps << " " << position;
    }
}

TEST(HostTimeline, TwoInstancesOnTheSameFramesBothFollow)
{
    // Two filters in one chain: each sees every frame.
    HostTimeline timeline;
    const auto a = timeline.add(96, 64), b = timeline.add(96, 64);
    EXPECT_FALSE(timeline.follows(a, 0));
    EXPECT_FALSE(timeline.follows(b, 0));
    for (int frame = 1; frame < 10; ++frame) {
        EXPECT_TRUE(timeline.follows(a, frame * 40.0));
        EXPECT_TRUE(timeline.follows(b, frame * 40.0));
    }
}

TEST(HostTimeline, InstancesThatShareTheFramesNeverFollow)
{
    // One instance per rendering thread, each given every fourth frame and
    // not always in order.
    HostTimeline timeline;
    std::vector<HostTimeline::StreamId> streams;
    for (int i = 0; i < 4; ++i)
        streams.push_back(timeline.add(96, 64));
    // Stream 2 gets frames 2, 6, 10 and 14, an even step of 0.16 that must not pass for the frame
    // step. The swapped pairs, such as 6 before 5, change only the order between streams.
    const int order[] = {0, 1, 2, 3, 4, 6, 5, 7, 9, 8, 10, 11, 12, 13, 15, 14};
    for (int frame : order)
        EXPECT_FALSE(timeline.follows(streams[frame % 4], frame * 0.04)) << "frame " << frame;
}

TEST(HostTimeline, ACallOfAnotherInstanceInBetweenRestarts)
{
    HostTimeline timeline;
    const auto a = timeline.add(96, 64), b = timeline.add(96, 64);
    EXPECT_FALSE(timeline.follows(a, 0.00));
    EXPECT_TRUE(timeline.follows(a, 0.04));
    EXPECT_FALSE(timeline.follows(b, 0.06));
    EXPECT_FALSE(timeline.follows(a, 0.08)) << "b had 0.06";
    // An instance that is gone leaves what was learnt from it.
    timeline.remove(b);
    // The step from 0.08 equals the one accepted at 0.04, yet the call at 0.06 still counts after
    // its stream is removed.
    EXPECT_FALSE(timeline.follows(a, 0.12));
}

TEST(HostTimeline, SizesKeepTheirOwnFrameStep)
{
    HostTimeline timeline;
    const auto small = timeline.add(96, 64), big = timeline.add(1920, 1080);
    EXPECT_FALSE(timeline.follows(small, 0.0));
    EXPECT_FALSE(timeline.follows(big, 0.0));
    for (int frame = 1; frame < 5; ++frame) {
        // The steps are 0.02 and 40, interleaved; one step common to both sizes could not fit both
        // streams.
        EXPECT_TRUE(timeline.follows(small, frame * 0.02));
        EXPECT_TRUE(timeline.follows(big, frame * 40.0));
    }
}

TEST(HostTimeline, AnUnknownStreamNeverFollows)
{
    HostTimeline timeline;
    const auto a = timeline.add(96, 64);
    timeline.remove(a);
    EXPECT_FALSE(timeline.follows(a, 0.0));
    EXPECT_FALSE(timeline.follows(a, 0.04));
}

} // namespace

namespace {

TEST(HostTimeline, FramesHandedOutToSeveralInstancesAreSeen)
{
    // Three rendering threads, one instance each, every third frame each.
    HostTimeline timeline;
    std::vector<HostTimeline::StreamId> streams;
    for (int i = 0; i < 3; ++i)
        streams.push_back(timeline.add(96, 64));
    int shared = 0;
    for (int frame = 0; frame < 12; ++frame) {
        const HostTimeline::Call call = timeline.record(streams[frame % 3], frame * 0.04);
        EXPECT_FALSE(call.follows) << "frame " << frame;
        // Frame 3 is the first return to a stream: stream 0 goes from 0 to 0.12 while the others
        // had 0.04 and 0.08. That leaves 12 - 3 = 9 shared calls.
        EXPECT_EQ(call.sharedOut, frame >= 3) << "frame " << frame;
        shared += call.sharedOut;
    }
    EXPECT_EQ(shared, 9);
}

TEST(HostTimeline, ManyRenderingThreadsAreSeen)
{
    // 24 threads: each instance's frames are 24 steps apart.
    HostTimeline timeline;
    std::vector<HostTimeline::StreamId> streams;
    for (int i = 0; i < 24; ++i)
        streams.push_back(timeline.add(96, 64));
    // Stream 0 returns at frame 24, after 23 calls of other streams, so the timeline has to look
    // back at least that far.
    for (int frame = 0; frame < 72; ++frame)
        EXPECT_EQ(timeline.record(streams[frame % 24], frame * 0.04).sharedOut, frame >= 24)
            << "frame " << frame;
}

TEST(HostTimeline, SeeksAndInstancesOfTheSameFramesAreNotSharedOut)
{
    HostTimeline timeline;
    const auto a = timeline.add(96, 64), b = timeline.add(96, 64);
    // Two filters on the same clip: both see every frame.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_FALSE(timeline.record(a, frame * 0.04).sharedOut);
        EXPECT_FALSE(timeline.record(b, frame * 0.04).sharedOut);
    }
    // A seek far ahead, one back, one two frames on: one instance alone.
    for (double time : {4.0, 4.04, 2.0, 2.04, 2.12, 6.0}) {
        const HostTimeline::Call call = timeline.record(a, time);
        EXPECT_FALSE(call.sharedOut) << time;
    }
}

} // namespace
