/*
 * Feeds synthetic noisy frames through PluginInstance and compares whole output buffers pixel for
 * pixel. An instance carries state from one update() to the next, so the main question in each
 * comparison is where the reference run starts: at a seek target, at a changed setting, or anew
 * for a single frame. Where equal outputs could also come from instances that never blend, a frame
 * run alone must differ as well. The last tests cover update() called from several threads at once
 * and arguments that must have no effect.
 */
#include "frei0r/plugin_instance.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

// A noisy clip with a cut, packed rows as frei0r hands them over.
std::vector<Pixels> clip(int width, int height, int count)
{
    std::vector<Pixels> frames;
    for (int i = 0; i < count; ++i) {
        testdata::Frame frame(width, height);
        testdata::renderScene(frame, i, count / 2);
        testdata::addNoise(frame, 10.0, 100 + i);
        Pixels pixels(static_cast<size_t>(width) * height);
        // Copies width * height * 4 bytes, 3840 for a 40 x 24 frame, so the packed frame must have
        // no padding between rows.
        std::memcpy(pixels.data(), testdata::packed(frame).data(), pixels.size() * 4);
        frames.push_back(std::move(pixels));
    }
    return frames;
}

Pixels run(PluginInstance& instance, double time, const Pixels& in)
{
    // A pixel that update() leaves unwritten keeps this filler and stands out in a failure, where
    // zero could pass for black.
    Pixels out(in.size(), 0xdeadbeef);
    instance.update(time, in.data(), out.data());
    return out;
}

void setText(PluginInstance& instance, const char* text)
{
    // frei0r passes a string parameter as the address of a char pointer, hence &text and not text.
    instance.setParameter(&text, 0);
}

// Each test has a frame size of its own: the instances of one size share
// what they learn about the frame step.
class Frei0rInstance : public testing::TestWithParam<const char*> {};

// The time falls from 0.44 (frame 11) back to 0.0 between the two halves. Each half must equal the
// run of a new instance that starts at its first frame, so nothing from before the jump may show
// after it.
TEST_P(Frei0rInstance, AfterASeekEachFrameIsThatOfAFreshRunFromThere)
{
    constexpr int w = 40, h = 24, n = 12;
    const auto frames = clip(w, h, n);
    PluginInstance seeking(w, h);
    setText(seeking, GetParam());
    // The second half, then the first: frames 6..11 at their times, then 0..5.
    std::vector<Pixels> seen(n);
    for (int i = n / 2; i < n; ++i)
        seen[i] = run(seeking, i * 0.04, frames[i]);
    for (int i = 0; i < n / 2; ++i)
        seen[i] = run(seeking, i * 0.04, frames[i]);

    for (int from : {0, n / 2}) {
        PluginInstance fresh(w, h);
        setText(fresh, GetParam());
        for (int i = from; i < from + n / 2; ++i)
            EXPECT_EQ(run(fresh, i * 0.04, frames[i]), seen[i]) << GetParam() << ", frame " << i;
    }
    // And the run does blend frames: a frame alone is another result.
    PluginInstance alone(w, h);
    setText(alone, GetParam());
    // 0.2 is also the time of frame 5 in the loop (5 * 0.04), so only the frames before it can
    // make the results differ.
    EXPECT_NE(run(alone, 0.2, frames[5]), seen[5]);
}

INSTANTIATE_TEST_SUITE_P(Commands, Frei0rInstance,
                         testing::Values("", "ConfigManual(0, 0, 168, 8, 30)",
                                         "ConfigAuto(3, 0, 50, 0)"));

// The reference instance sees its first frame at i == 3, with the value already set. Equal frames
// 3 to 5 therefore mean that the change made the other instance drop what it held of frames 0 to
// 2.
TEST(Frei0rInstance, ASettingChangedMidRunRestartsWithIt)
{
    constexpr int w = 48, h = 24, n = 6;
    const auto frames = clip(w, h, n);
    const int strength = 4;
    const double value = 0.9;
    PluginInstance changing(w, h), fresh(w, h);
    for (int i = 0; i < n; ++i) {
        if (i == 3) {
            changing.setParameter(&value, strength);
            fresh.setParameter(&value, strength);
        }
        const Pixels out = run(changing, i * 0.04, frames[i]);
        if (i >= 3) {
            EXPECT_EQ(out, run(fresh, i * 0.04, frames[i])) << "frame " << i;
        }
    }
}

TEST(Frei0rInstance, TheSameValueSetAgainIsNoChange)
{
    // As MLT sets every parameter before every frame.
    constexpr int w = 48, h = 32, n = 6;
    const auto frames = clip(w, h, n);
    const int strength = 4;
    const double value = 0.9;
    PluginInstance everyFrame(w, h), once(w, h);
    once.setParameter(&value, strength);
    Pixels last;
    for (int i = 0; i < n; ++i) {
        everyFrame.setParameter(&value, strength);
        last = run(once, i * 0.04, frames[i]);
        EXPECT_EQ(run(everyFrame, i * 0.04, frames[i]), last) << "frame " << i;
    }
    PluginInstance alone(w, h);
    alone.setParameter(&value, strength);
    // The loop would also pass if both instances restarted on each frame; this rules that out.
    EXPECT_NE(run(alone, 1.0, frames[n - 1]), last) << "the run blends frames";
}

TEST(Frei0rInstance, InstancesGivenEveryOtherFrameRestartEachFrame)
{
    constexpr int w = 56, h = 24, n = 8;
    const auto frames = clip(w, h, n);
    PluginInstance even(w, h), odd(w, h);
    for (int i = 0; i < n; ++i) {
        const Pixels out = run(i % 2 ? odd : even, i * 0.04, frames[i]);
        PluginInstance alone(w, h);
        EXPECT_EQ(out, run(alone, i * 0.04, frames[i])) << "frame " << i;
    }
}

TEST(Frei0rInstance, SlicesCalledFromSeveralThreadsAreEachAFreshRun)
{
    // The host builds the instance at the height of one slice and calls it
    // for all slices of a frame at once.
    constexpr int w = 64, sliceHeight = 8, slices = 4, n = 5;
    const auto frames = clip(w, sliceHeight * slices, n);
    // 64 * 8 = 512 pixels, so slice 3 covers pixels 1536 to 2047 of the frame.
    const size_t slicePixels = static_cast<size_t>(w) * sliceHeight;
    PluginInstance sliced(w, sliceHeight);
    for (int i = 0; i < n; ++i) {
        Pixels out(frames[i].size(), 0);
        std::vector<std::thread> threads;
        // The loop changes s while threads are running, so each thread takes a copy. The captures
        // by reference hold because the threads are joined before out goes out of scope.
        for (int s = 0; s < slices; ++s)
            threads.emplace_back([&, s] {
                sliced.update(i * 0.04, frames[i].data() + s * slicePixels,
                              out.data() + s * slicePixels);
            });
        for (std::thread& t : threads)
            t.join();
        for (int s = 0; s < slices; ++s) {
            PluginInstance fresh(w, sliceHeight);
            Pixels single(frames[i].begin() + s * slicePixels,
                          frames[i].begin() + (s + 1) * slicePixels);
            Pixels ref(slicePixels);
            // The time is not that of the slice: the result of a first frame must not depend on
            // it.
            fresh.update(100.0 + i, single.data(), ref.data());
            EXPECT_TRUE(std::equal(ref.begin(), ref.end(), out.begin() + s * slicePixels))
                << "frame " << i << ", slice " << s;
        }
    }
}

TEST(Frei0rInstance, NullFramesAndUnknownParametersAreIgnored)
{
    PluginInstance instance(16, 8);
    instance.update(0.0, nullptr, nullptr);
    const double value = 0.5;
    instance.setParameter(&value, -1);
    instance.setParameter(&value, 99);
    instance.setParameter(nullptr, 1);
    // Starts at a value that no call here stores, so an ignored read shows as no change.
    double read = -1.0;
    instance.getParameter(&read, 99);
    EXPECT_EQ(read, -1.0);
    // Nothing above sets index 4, so 0.5 is what a new instance holds.
    instance.getParameter(&read, 4);
    EXPECT_EQ(read, 0.5);
    const char* text = nullptr;
    instance.getParameter(&text, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
}

} // namespace
