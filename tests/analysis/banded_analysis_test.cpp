// The noise measurement and the shot detector split each frame into bands for
// the worker pool; what they measure and decide must not depend on the number
// of threads or on the instruction-set level.
#include "analysis/block_histograms.h"
#include "analysis/luma_noise.h"
#include "core/simd.h"
#include "core/worker_pool.h"
#include "platform/threads.h"
#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// pitch 0: packed rows; otherwise the frame's pitch in bytes.
struct Size {
    int width, height, pitch;
};

std::vector<int32_t> threadCounts()
{
    std::vector<int32_t> counts = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    counts.push_back(platform::logicalProcessorCount());
    return counts;
}

std::vector<SimdLevel> simdLevels()
{
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2})
        if (level <= detectedSimdLevel())
            levels.push_back(level);
    return levels;
}

::testing::Message describe(const Size& size, int32_t threads, SimdLevel level)
{
    return ::testing::Message() << size.width << "x" << size.height << " pitch " << size.pitch
                                << ", " << threads << " threads, " << simdLevelName(level);
}

// Frames of a clip with a cut at 5, noise that grows from frame to frame, a
// flat frame and a burst of random bytes.
std::vector<testdata::Frame> clip(const Size& size)
{
    std::vector<testdata::Frame> frames;
    for (int i = 0; i < 10; ++i) {
        frames.emplace_back(size.width, size.height, size.pitch);
        testdata::Frame& frame = frames.back();
        if (i == 3)
            frame.fill(90, 100, 110);
        else if (i == 8)
            testdata::randomize(frame, 41);
        else {
            testdata::renderScene(frame, i, 5);
            testdata::addNoise(frame, 1.5 * i, 300 + static_cast<uint64_t>(i));
        }
    }
    return frames;
}

struct Measurement {
    uint32_t levelBits;
    std::vector<uint8_t> luma;
    std::vector<uint32_t> magnitudes;
    bool operator==(const Measurement& other) const
    {
        return levelBits == other.levelBits && luma == other.luma && magnitudes == other.magnitudes;
    }
};

// pool: none for the caller's thread alone.
std::vector<Measurement> measureClip(const std::vector<testdata::Frame>& frames, const Size& size,
                                     WorkerPool* pool)
{
    NE::LumaNoise noise;
    noise.setPool(pool);
    noise.init(size.width, size.height);
    std::vector<Measurement> out;
    for (const testdata::Frame& frame : frames) {
        const float level = noise.measure(frame.pixels(), size.width, size.height, frame.pitch());
        Measurement m;
        std::memcpy(&m.levelBits, &level, sizeof level);
        m.luma.assign(noise.luma(), noise.luma() + static_cast<size_t>(size.width) * size.height);
        const uint32_t* counts = noise.estimator().magnitudeCounts();
        m.magnitudes.assign(counts, counts + 512);
        out.push_back(m);
    }
    noise.release();
    return out;
}

TEST(BandedLumaNoise, EveryThreadCountGivesTheSingleThreadedLevelAndPlane)
{
    // Heights below one band, odd ones across several bands, padded and
    // bottom-up rows.
    const Size sizes[] = {{1, 1, 0},   {2, 3, -8},    {5, 7, 32},  {37, 15, 0},      {64, 17, -256},
                          {19, 40, 0}, {33, 31, 140}, {97, 65, 0}, {160, 121, -640}, {301, 203, 0}};
    for (SimdLevel level : simdLevels()) {
        testdata::SimdLimit limit(level);
        for (const Size& size : sizes) {
            const std::vector<testdata::Frame> frames = clip(size);
            const auto single = measureClip(frames, size, nullptr);
            for (int32_t threads : threadCounts()) {
                WorkerPool pool(threads);
                EXPECT_TRUE(measureClip(frames, size, &pool) == single)
                    << describe(size, threads, level);
            }
        }
    }
}

// The counts behind the level: the more noise, the higher the level, so the
// comparison above compares levels that differ from frame to frame.
TEST(BandedLumaNoise, LevelFollowsTheNoise)
{
    const Size size{301, 203, 0};
    WorkerPool pool(4);
    const auto levels = measureClip(clip(size), size, &pool);
    float quiet, loud;
    std::memcpy(&quiet, &levels[1].levelBits, sizeof quiet);
    std::memcpy(&loud, &levels[7].levelBits, sizeof loud);
    EXPECT_GT(loud, quiet + 4.0f);
}

struct Detection {
    bool change;
    int64_t last[3];
    int64_t sum;
    std::vector<uint32_t> histograms;
    bool operator==(const Detection& other) const
    {
        return change == other.change && std::memcmp(last, other.last, sizeof last) == 0 &&
               sum == other.sum && histograms == other.histograms;
    }
};

std::vector<Detection> detectClip(const std::vector<testdata::Frame>& frames, const Size& size,
                                  WorkerPool* pool)
{
    BlockHistograms detector(size.width, size.height);
    detector.setPool(pool);
    detector.init();
    std::vector<Detection> out;
    for (const testdata::Frame& frame : frames) {
        Detection d;
        d.change = detector.detect(frame.pixels(), frame.pitch());
        std::memcpy(d.last, detector.lastDifferences(), sizeof d.last);
        d.sum = detector.differenceSum();
        d.histograms.assign(detector.histograms(),
                            detector.histograms() + static_cast<size_t>(detector.blocks()) * 64);
        out.push_back(d);
    }
    detector.release();
    return out;
}

TEST(BandedShotDetector, EveryThreadCountGivesTheSingleThreadedCountsAndDecisions)
{
    // No blocks, one block column, grids wider than one histogram call
    // (16 blocks) and taller than one band.
    const Size sizes[] = {{1, 1, 0},        {31, 31, 0},   {33, 64, -140},    {97, 65, 400},
                          {160, 121, -640}, {720, 100, 0}, {545, 290, -2200}, {1100, 33, 0}};
    bool anyChange = false;
    for (SimdLevel level : simdLevels()) {
        testdata::SimdLimit limit(level);
        for (const Size& size : sizes) {
            const std::vector<testdata::Frame> frames = clip(size);
            const auto single = detectClip(frames, size, nullptr);
            for (const Detection& d : single)
                anyChange = anyChange || d.change;
            for (int32_t threads : threadCounts()) {
                WorkerPool pool(threads);
                EXPECT_TRUE(detectClip(frames, size, &pool) == single)
                    << describe(size, threads, level);
            }
        }
    }
    // The clip's cuts are found, so the decisions compared are not all false.
    EXPECT_TRUE(anyChange);
}

} // namespace
