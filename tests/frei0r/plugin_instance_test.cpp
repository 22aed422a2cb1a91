#include "frei0r/plugin_instance.h"

#include "frei0r/parameter_index.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

// A noisy clip with a cut, packed rows as frei0r hands them over; the noise
// of frame i has sigma sigmas[i], 10 where none is given.
std::vector<Pixels> clip(int width, int height, int count, std::vector<double> sigmas = {})
{
    sigmas.resize(count, 10.0);
    std::vector<Pixels> frames;
    for (int i = 0; i < count; ++i) {
        testdata::Frame frame(width, height);
        testdata::renderScene(frame, i, count / 2);
        testdata::addNoise(frame, sigmas[i], 100 + i);
        Pixels pixels(static_cast<size_t>(width) * height);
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

struct Change {
    const char* what;
    // Set from the first frame on: name and value.
    std::vector<std::pair<const char*, double>> setting;
    const char* changed;
    double value;
};

void PrintTo(const Change& c, std::ostream* os)
{
    *os << c.what;
}

void setAll(PluginInstance& instance, const std::vector<std::pair<const char*, double>>& values)
{
    for (const auto& [name, value] : values)
        instance.setParameter(&value, parameterIndex(name));
}

class StrengthChange : public testing::TestWithParam<Change> {};

// A new strength takes effect on the next frame, and the run goes on: that
// frame differs both from the run left alone and from a fresh run started
// there with the new strength (which has not seen the frames before).
TEST_P(StrengthChange, TakesEffectAtOnceAndKeepsTheRun)
{
    const Change& c = GetParam();
    // Before the clip's cut.
    constexpr int w = 48, h = 24, n = 12, at = 2;
    const auto frames = clip(w, h, n);
    PluginInstance changing(w, h), steady(w, h), fresh(w, h);
    setAll(changing, c.setting);
    setAll(steady, c.setting);
    setAll(fresh, c.setting);
    fresh.setParameter(&c.value, parameterIndex(c.changed));
    for (int i = 0; i < at; ++i)
        EXPECT_EQ(run(changing, i * 0.04, frames[i]), run(steady, i * 0.04, frames[i]));
    changing.setParameter(&c.value, parameterIndex(c.changed));
    const Pixels out = run(changing, at * 0.04, frames[at]);
    EXPECT_NE(out, run(steady, at * 0.04, frames[at])) << c.what << ": no effect";
    EXPECT_NE(out, run(fresh, 10.0, frames[at])) << c.what << ": restarted";
}

INSTANTIATE_TEST_SUITE_P(
    Strengths, StrengthChange,
    testing::Values(
        Change{"automatic strength", {}, "strength", 0.9},
        Change{
            "manual temporal strength", {{"automatic", 0.0}, {"temporal", 1.0}}, "temporal", 0.6},
        Change{"manual spatial strength", {{"automatic", 0.0}, {"temporal", 1.0}}, "spatial", 0.6},
        Change{"bilateral photometric strength",
               {{"automatic", 0.0}, {"algorithm", 1.0}},
               "bilateral_photometric",
               0.2},
        Change{"full noise model strength", {{"noise_model", 1.0}}, "strength", 0.1}));

TEST(Frei0rInstance, WithoutTheTemporalPassANewStrengthGivesTheNewStrengthsFrames)
{
    // Nothing carries over from frame to frame: the run with the change gives
    // what a run with the new strength gives.
    constexpr int w = 40, h = 32, n = 6, at = 2;
    const auto frames = clip(w, h, n);
    const std::vector<std::pair<const char*, double>> spatialOnly = {
        {"automatic", 0.0}, {"temporal", 0.0}, {"spatial", 0.08}};
    PluginInstance changing(w, h), fresh(w, h);
    setAll(changing, spatialOnly);
    setAll(fresh, spatialOnly);
    const double value = 0.5;
    fresh.setParameter(&value, parameterIndex("spatial"));
    for (int i = 0; i < n; ++i) {
        if (i == at)
            changing.setParameter(&value, parameterIndex("spatial"));
        const Pixels out = run(changing, i * 0.04, frames[i]);
        const Pixels expected = run(fresh, i * 0.04, frames[i]);
        if (i >= at) {
            EXPECT_EQ(out, expected) << "frame " << i;
        } else {
            EXPECT_NE(out, expected) << "frame " << i;
        }
    }
}

TEST(Frei0rInstance, AStrengthThatAPresetOverridesChangesNothing)
{
    // An automatic preset: a new manual strength below it is no change of
    // the run, not even a measurement more (which the louder noise of the
    // frame would show).
    constexpr int w = 40, h = 40, n = 6, at = 2;
    const auto frames = clip(w, h, n, {10.0, 10.0, 25.0});
    const std::vector<std::pair<const char*, double>> preset = {{"preset", 0.125}};
    PluginInstance changing(w, h), steady(w, h);
    setAll(changing, preset);
    setAll(steady, preset);
    const double value = 0.9;
    for (int i = 0; i < n; ++i) {
        if (i == at)
            changing.setParameter(&value, parameterIndex("temporal"));
        EXPECT_EQ(run(changing, i * 0.04, frames[i]), run(steady, i * 0.04, frames[i]))
            << "frame " << i;
    }
}

TEST(Frei0rInstance, AnotherAlgorithmMidRunRestartsWithIt)
{
    constexpr int w = 48, h = 40, n = 6, at = 3;
    const auto frames = clip(w, h, n);
    const double bilateral = 1.0;
    PluginInstance changing(w, h), fresh(w, h);
    for (int i = 0; i < n; ++i) {
        if (i == at) {
            changing.setParameter(&bilateral, parameterIndex("algorithm"));
            fresh.setParameter(&bilateral, parameterIndex("algorithm"));
        }
        const Pixels out = run(changing, i * 0.04, frames[i]);
        if (i >= at) {
            EXPECT_EQ(out, run(fresh, i * 0.04, frames[i])) << "frame " << i;
        }
    }
}

TEST(Frei0rInstance, TheHostsAlphaIsKept)
{
    constexpr int w = 32, h = 16, n = 3;
    const auto frames = clip(w, h, n);
    PluginInstance opaque(w, h), withAlpha(w, h), inPlace(w, h);
    for (int i = 0; i < n; ++i) {
        Pixels in = frames[i];
        for (size_t p = 0; p < in.size(); ++p)
            in[p] = (in[p] & 0x00ffffffu) | static_cast<uint32_t>((p * 37 + i) % 256) << 24;
        const Pixels out = run(withAlpha, i * 0.04, in);
        Pixels same = in;
        inPlace.update(i * 0.04, same.data(), same.data());
        Pixels zero = frames[i];
        for (uint32_t& pixel : zero)
            pixel &= 0x00ffffffu;
        const Pixels colours = run(opaque, i * 0.04, zero);
        for (size_t p = 0; p < in.size(); ++p) {
            ASSERT_EQ(out[p] >> 24, in[p] >> 24) << "frame " << i << ", pixel " << p;
            ASSERT_EQ(same[p] >> 24, in[p] >> 24) << "in place, frame " << i << ", pixel " << p;
            ASSERT_EQ(out[p] & 0x00ffffffu, colours[p]) << "the colours read no alpha";
        }
        EXPECT_NE(out, in) << "filtered";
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
