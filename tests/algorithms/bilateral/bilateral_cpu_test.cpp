/*
 * Checks the CPU bilateral filter from its weight tables up to whole clips. The table tests read
 * single weights through weight(k, d), and the frame tests compare delivered pixels with a slow
 * independent model, with the source frames or with another run of the filter. The model takes its
 * weights from the filter under test, so it proves the passes and the frame order, while the table
 * tests have to prove the weights. Strengths and level are set before init, then each frame goes
 * through setFrames and process, and release ends the run. The filter keeps earlier frames between
 * calls, so the order of calls decides what comes out.
 */
#include "algorithms/bilateral/bilateral_cpu.h"

#include "core/simd.h"
#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// One expected weight in 16.16 fixed point, where 65536 is full weight: k is the distance from the
// centre and d the signed difference of the channel values.
struct TableCase {
    int32_t spatial, photometric, k, d, value;
};

TEST(BilateralCPUTables, WorkedEntries)
{
    // For S = 50 the spatial sigma is 1.4, so T1[0] = exp(-0.5 / 1.96) * 65536 = 50780. For P = 65
    // the photometric width is 0.036 on a 0 to 1 scale, so a difference of 10 levels multiplies
    // that by exp(-0.5 * (10 / 255 / 0.036)^2) = 0.5525 and gives 28055.
    const TableCase cases[] = {
        {50, 65, 1, 0, 50780},  {50, 65, 1, 1, 50479},   {50, 65, 1, -1, 50479},
        {50, 65, 1, 10, 28055}, {50, 65, 1, -10, 28055}, {50, 65, 2, 0, 23622},
        {50, 65, 3, 0, 6597},   {20, 70, 1, 0, 30005},   {20, 70, 2, 0, 2879},
        {20, 70, 3, 0, 58},
    };
    for (const TableCase& c : cases) {
        BilateralCPU filter;
        Bilateral::Parameters record;
        record.spatial = c.spatial;
        record.photometric = c.photometric;
        filter.setParameters(&record);
        EXPECT_EQ(filter.weight(c.k, c.d), c.value)
            << c.spatial << "/" << c.photometric << " T" << c.k << "[" << c.d << "]";
    }
}

TEST(BilateralCPUTables, DefaultsAndTheCutOff)
{
    // Neither setParameters nor init is called here, so the constructor alone must leave usable
    // tables.
    BilateralCPU filter;
    EXPECT_EQ(filter.level, 3);
    EXPECT_EQ(filter.maxLevel, 3);
    EXPECT_EQ(filter.spatial, 50);
    EXPECT_EQ(filter.photometric, 65);
    // The cut-off is where rounding reaches zero: at 44 levels the weight is about 0.52 / 65536,
    // which rounds to 1, and at 45 it is about 0.31 / 65536, which rounds to 0.
    EXPECT_GT(filter.weight(1, 44), 0);
    for (int32_t d = 45; d <= 255; ++d) {
        EXPECT_EQ(filter.weight(1, d), 0) << d;
        EXPECT_EQ(filter.weight(1, -d), 0) << d;
    }
}

TEST(BilateralCPUTables, OnlyTheTablesOfTheLevelAreBuilt)
{
    BilateralCPU filter;
    // The field is written directly, so it is init that has to bring the tables in line with the
    // level. Distances beyond the level must then read as 0 at every difference.
    filter.level = 1;
    filter.init(8, 8, {});
    EXPECT_EQ(filter.weight(1, 0), 50780);
    for (int32_t d = -255; d <= 255; ++d) {
        ASSERT_EQ(filter.weight(2, d), 0);
        ASSERT_EQ(filter.weight(3, d), 0);
    }
    filter.release();
}

TEST(BilateralCPUTables, ExtremeStrengthsGiveDefinedTables)
{
    // S = -20 and P = -25 are the strengths at which the Gaussian widths reach 0, and -21 and -26
    // lie just below them. -11 and -4 are what adjust(0, 0) sets. The outer values would expose a
    // division by zero or an overflow when converting to integers.
    const int32_t strengths[] = {INT_MIN, -1000000, -26, -25,  -21,     -20,    -11,
                                 -4,      0,        100, 1000, 1000000, INT_MAX};
    for (int32_t s : strengths)
        for (int32_t p : strengths) {
            BilateralCPU filter;
            Bilateral::Parameters record;
            record.spatial = s;
            record.photometric = p;
            filter.setParameters(&record);
            for (int32_t k = 1; k <= 3; ++k)
                for (int32_t d = -255; d <= 255; ++d) {
                    // A neighbour may never outweigh the centre, whose own weight is 65536, and
                    // the sign of the difference must not matter.
                    const int32_t w = filter.weight(k, d);
                    ASSERT_TRUE(w >= 0 && w <= 65536) << s << " " << p << " " << k << " " << d;
                    ASSERT_EQ(w, filter.weight(k, -d));
                }
        }
    // Very wide Gaussians in both senses give (nearly) full weight everywhere.
    BilateralCPU wide;
    Bilateral::Parameters record;
    record.spatial = INT_MAX;
    record.photometric = INT_MAX;
    wide.setParameters(&record);
    // Distance 3 and difference 255 are the farthest entry of the tables, so full weight here
    // implies wide Gaussians in both senses.
    EXPECT_EQ(wide.weight(3, 255), 65536);
    // Extremely narrow ones give weight 0 even at distance 1.
    record.spatial = -20;
    record.photometric = -25;
    wide.setParameters(&record);
    EXPECT_EQ(wide.weight(1, 0), 0);
}

TEST(BilateralCPUTables, AdjustSetsStrengthsAndRebuilds)
{
    BilateralCPU filter;
    filter.adjust(0.0f, 0.0f);
    EXPECT_EQ(filter.photometric, -4);
    EXPECT_EQ(filter.spatial, -11);
    for (int32_t k = 1; k <= 3; ++k)
        for (int32_t d = -255; d <= 255; ++d)
            ASSERT_TRUE(filter.weight(k, d) >= 0 && filter.weight(k, d) <= 65536);
    // The rebuilt tables must equal those that setParameters gives for the same pair of strengths,
    // 2 and 15. Comparing weights as well as fields catches an adjust that stores the strengths
    // but keeps the old tables.
    filter.adjust(2.0f, 0.0f);
    EXPECT_EQ(filter.photometric, 15);
    EXPECT_EQ(filter.spatial, 2);
    BilateralCPU reference;
    Bilateral::Parameters record;
    record.spatial = 2;
    record.photometric = 15;
    reference.setParameters(&record);
    EXPECT_EQ(filter.weight(1, 3), reference.weight(1, 3));
    EXPECT_EQ(filter.weight(2, 0), reference.weight(2, 0));

    // A record of another class changes nothing.
    IDenoiser::IParameters other;
    filter.setParameters(&other);
    EXPECT_EQ(filter.spatial, 2);
}

// An independent model of the filter for one output frame: the three passes
// over whole planes with clamped coordinates in place of the margins.
std::vector<uint32_t> modelOutput(const BilateralCPU& filter, int radius, int width, int height,
                                  const std::vector<uint32_t>& previous,
                                  const std::vector<uint32_t>& current,
                                  const std::vector<uint32_t>& next)
{
    // Weighted mean of each colour channel on its own, with the centre at weight 65536 and the
    // result rounded to nearest. For a centre of 100 with neighbours 110 and 100 at S = 50, P = 65
    // the weights are 28055 and 50780, so 14717650 / 144371 = 101.94 becomes 102. The loop stops
    // before bit 24, which leaves the fourth byte 0.
    auto average = [&](uint32_t c, const std::vector<std::pair<uint32_t, int>>& around) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int64_t cv = (c >> shift) & 0xFF;
            int64_t w = 65536, a = 65536 * cv;
            for (const auto& [n, k] : around) {
                const int64_t nv = (n >> shift) & 0xFF;
                const int64_t t = filter.weight(k, static_cast<int32_t>(nv - cv));
                w += t;
                a += t * nv;
            }
            out |= static_cast<uint32_t>((a + w / 2) / w) << shift;
        }
        return out;
    };
    const size_t n = static_cast<size_t>(width) * height;
    std::vector<uint32_t> temporal(n), horizontal(n), vertical(n);
    // Both neighbouring frames count as distance 1 whatever the radius, so this pass uses only the
    // first table.
    for (size_t i = 0; i < n; ++i)
        temporal[i] = average(current[i], {{previous[i], 1}, {next[i], 1}});
    // Coordinates outside the plane repeat the nearest edge pixel: x = -3 reads column 0.
    auto at = [&](const std::vector<uint32_t>& plane, int x, int y) {
        return plane[static_cast<size_t>(std::clamp(y, 0, height - 1)) * width +
                     std::clamp(x, 0, width - 1)];
    };
    // The passes cannot be swapped or merged: weights depend on pixel values, so the horizontal
    // pass must see the temporal result and the vertical pass the horizontal one, each rounded to
    // bytes in between.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::vector<std::pair<uint32_t, int>> h, v;
            for (int k = 1; k <= radius; ++k) {
                h.push_back({at(temporal, x - k, y), k});
                h.push_back({at(temporal, x + k, y), k});
            }
            horizontal[static_cast<size_t>(y) * width + x] = average(at(temporal, x, y), h);
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::vector<std::pair<uint32_t, int>> v;
            for (int k = 1; k <= radius; ++k) {
                v.push_back({at(horizontal, x, y - k), k});
                v.push_back({at(horizontal, x, y + k), k});
            }
            vertical[static_cast<size_t>(y) * width + x] = average(at(horizontal, x, y), v);
        }
    return vertical;
}

// Inputs are read with the fourth byte masked off. Outputs are read with it kept, so comparing
// them with the model also proves that the filter writes 0 there.
std::vector<uint32_t> pixelsOf(const testdata::Frame& frame, bool withFourth = false)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            uint32_t p;
            std::memcpy(&p, frame.pixel(x, y), 4);
            pixels.push_back(withFourth ? p : p & 0xFFFFFF);
        }
    return pixels;
}

// Each frame gets its own noise seed, seed + i, so the noise differs from frame to frame, yet the
// same arguments can be used to rebuild the clip.
std::vector<testdata::Frame> noisyClip(int width, int height, int count, uint64_t seed)
{
    std::vector<testdata::Frame> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(width, height);
        testdata::renderScene(frames.back(), i);
        testdata::addNoise(frames.back(), 6.0, seed + static_cast<uint64_t>(i));
        // A fourth byte that the filter must not pass on.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frames.back().pixel(x, y)[3] = static_cast<uint8_t>(x + y + i);
    }
    return frames;
}

// Call n delivers frame n - 1 filtered between frames n - 2 and n (call 0
// and call 1 both deliver frame 0), checked against the model for every
// level, on ordinary and on degenerate sizes.
TEST(BilateralCPUFrames, MatchesTheModelWithOneFrameDelay)
{
    // Several of these sizes are smaller than the radius of 3, so a pixel's neighbours fall
    // outside the frame on both sides at once.
    const struct {
        int width, height;
    } sizes[] = {{37, 23}, {1, 17}, {19, 1}, {1, 1}, {2, 3}, {64, 9}};
    for (const auto& size : sizes)
        for (int level = 1; level <= 3; ++level) {
            const int w = size.width, h = size.height;
            const auto clip = noisyClip(w, h, 5, 100);
            BilateralCPU filter;
            filter.level = level;
            filter.spatial = 60;
            filter.photometric = 80;
            filter.init(w, h, {});
            for (int call = 0; call < 5; ++call) {
                // A negative pitch stores the rows bottom-up, and the 8 extra bytes per row are
                // padding that the filter must leave alone.
                testdata::Frame out(w, h, -(4 * w + 8));
                filter.setFrames(clip[call].pixels(), clip[call].pitch(), out.pixels(),
                                 out.pitch());
                filter.process(false);
                filter.finish();
                // For calls 0, 1, 2, 3 the centre is frame 0, 0, 1, 2 and the previous frame 0, 0,
                // 0, 1. On call 0 all three inputs are therefore frame 0.
                const int centre = std::max(call - 1, 0);
                const auto expected =
                    modelOutput(filter, level, w, h, pixelsOf(clip[std::max(call - 2, 0)]),
                                pixelsOf(clip[centre]), pixelsOf(clip[call]));
                ASSERT_EQ(pixelsOf(out, true), expected)
                    << w << "x" << h << " level " << level << " call " << call;
                ASSERT_TRUE(out.guardIntact());
            }
            filter.release();
        }
}

TEST(BilateralCPUFrames, DeliversTheFrameBeforeTheCurrentOne)
{
    // A photometric width far below one level: only equal values mix, so the
    // output is exactly the centre frame.
    const int w = 21, h = 13;
    std::vector<testdata::Frame> clip;
    for (int i = 0; i < 4; ++i) {
        clip.emplace_back(w, h);
        testdata::randomize(clip.back(), 7 + static_cast<uint64_t>(i));
    }
    BilateralCPU filter;
    filter.photometric = -24;
    filter.init(w, h, {});
    // Frame 0 comes out twice, and the last frame of the clip is not delivered because that would
    // take one more call.
    const int delivered[] = {0, 0, 1, 2};
    for (int call = 0; call < 4; ++call) {
        testdata::Frame out(w, h);
        filter.setFrames(clip[call].pixels(), clip[call].pitch(), out.pixels(), out.pitch());
        filter.process(false);
        EXPECT_TRUE(out.samePixels(clip[delivered[call]], false)) << call;
    }
    filter.release();
}

TEST(BilateralCPUFrames, ConstantFramesStayUnchanged)
{
    testdata::Frame source(30, 20);
    source.fill(17, 200, 91, 0xEE);
    BilateralCPU filter;
    // The strengths are free to choose here: when all values equal v, the mean (w * v + w / 2) / w
    // is v for any total weight w.
    filter.spatial = 100;
    filter.photometric = 100;
    filter.init(30, 20, {});
    for (int call = 0; call < 3; ++call) {
        testdata::Frame out(30, 20, 4 * 30 + 12);
        filter.setFrames(source.pixels(), source.pitch(), out.pixels(), out.pitch());
        filter.process(false);
        testdata::Frame expected(30, 20);
        expected.fill(17, 200, 91, 0);
        EXPECT_TRUE(out.samePixels(expected, true)) << call;
        EXPECT_TRUE(out.guardIntact());
    }
}

TEST(BilateralCPUFrames, StepsOf45LevelsStayApart)
{
    const int w = 24, h = 16;
    testdata::Frame source(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four quadrants, with equal values on the diagonals, put a step of exactly 45 levels
            // in both directions. That is the smallest difference with weight 0 at the default
            // strengths, so no pass may blur the edges.
            const uint8_t v = (x < w / 2) != (y < h / 2) ? 100 : 145;
            std::memset(source.pixel(x, y), v, 3);
            source.pixel(x, y)[3] = 0;
        }
    BilateralCPU filter; // S = 50, P = 65: T_1[45] = 0
    filter.init(w, h, {});
    for (int call = 0; call < 3; ++call) {
        testdata::Frame out(w, h);
        filter.setFrames(source.pixels(), source.pitch(), out.pixels(), out.pitch());
        filter.process(false);
        EXPECT_TRUE(out.samePixels(source)) << call;
    }
}

// Runs the clip through a fresh filter and returns every output with its fourth byte, so that two
// runs can be compared whole. With sceneChanges set, the odd calls pass true to process.
std::vector<std::vector<uint32_t>> runClip(const std::vector<testdata::Frame>& clip, int level,
                                           bool sceneChanges, int32_t spatial = 50,
                                           int32_t photometric = 65)
{
    const int w = clip[0].width(), h = clip[0].height();
    BilateralCPU filter;
    filter.level = level;
    filter.spatial = spatial;
    filter.photometric = photometric;
    filter.init(w, h, {});
    std::vector<std::vector<uint32_t>> outputs;
    for (size_t i = 0; i < clip.size(); ++i) {
        testdata::Frame out(w, h);
        filter.setFrames(clip[i].pixels(), clip[i].pitch(), out.pixels(), out.pitch());
        filter.process(sceneChanges && i % 2 == 1);
        filter.finish();
        outputs.push_back(pixelsOf(out, true));
    }
    filter.release();
    return outputs;
}

TEST(BilateralCPUFrames, SceneChangeFlagChangesNothing)
{
    const auto clip = noisyClip(40, 30, 4, 5);
    EXPECT_EQ(runClip(clip, 3, false), runClip(clip, 3, true));
}

TEST(BilateralCPUFrames, ScalarAndSimdGiveTheSameBytes)
{
    // Widths such as 721, 33 and 7 are not multiples of 4 or 8, so vector loops are left with a
    // remainder at the end of each row.
    const struct {
        int width, height;
    } sizes[] = {{721, 37}, {33, 65}, {7, 5}, {1, 9}};
    for (const auto& size : sizes) {
        // Noisy scenes at the usual strengths, and random frames with a wide
        // photometric Gaussian so that large differences weigh too.
        const auto scene = noisyClip(size.width, size.height, 4, 77);
        std::vector<testdata::Frame> random;
        for (int i = 0; i < 4; ++i) {
            random.emplace_back(size.width, size.height);
            testdata::randomize(random.back(), 300 + static_cast<uint64_t>(i));
        }
        for (int level = 1; level <= 3; ++level) {
            // The limit is set before runClip creates its filter, so the filter sees it from
            // construction on. It stays alive to the end of the loop body, and the limits declared
            // further in must take over from it, or scalar code would be compared with itself.
            testdata::SimdLimit scalar(SimdLevel::Scalar);
            const auto sceneScalar = runClip(scene, level, false);
            const auto randomScalar = runClip(random, level, false, 80, 1000);
            for (SimdLevel simd : {SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
                // Running instructions that the processor lacks would crash the test, so those
                // levels are skipped.
                if (simd > detectedSimdLevel())
                    continue;
                testdata::SimdLimit limit(simd);
                EXPECT_EQ(runClip(scene, level, false), sceneScalar)
                    << size.width << "x" << size.height << " level " << level << " "
                    << simdLevelName(simd);
                EXPECT_EQ(runClip(random, level, false, 80, 1000), randomScalar)
                    << size.width << "x" << size.height << " level " << level << " "
                    << simdLevelName(simd);
            }
        }
    }
}

TEST(BilateralCPULifecycle, RefusesHugeBuffers)
{
    BilateralCPU filter;
    // (32762 + 6)^2 = 2^30 pixels exactly: refused.
    EXPECT_THROW(filter.init(32762, 32762, {}), std::bad_alloc);
    // Sizes whose products overflow 32 bits must not wrap to something small.
    EXPECT_THROW(filter.init(INT_MAX, INT_MAX, {}), std::bad_alloc);
    // With the margin of 6 this is 65542 * 65536 pixels, which in 32 bits would wrap to 393216 and
    // look harmless.
    EXPECT_THROW(filter.init(65536, 65536 - 6, {}), std::bad_alloc);
    // Here the sum itself is the danger: INT_MAX - 5 + 6 is 2^31, one more than an int can hold.
    EXPECT_THROW(filter.init(INT_MAX - 5, 1, {}), std::bad_alloc);
    // Still usable after a refused init.
    filter.init(4, 4, {});
    testdata::Frame source(4, 4), out(4, 4);
    testdata::randomize(source, 3);
    filter.setFrames(source.pixels(), source.pitch(), out.pixels(), out.pitch());
    filter.process(false);
    EXPECT_TRUE(out.guardIntact());
    filter.release();
}

TEST(BilateralCPULifecycle, InitTwiceAndRestart)
{
    const auto clip = noisyClip(16, 12, 3, 9);
    const auto first = runClip(clip, 2, false);
    BilateralCPU filter;
    filter.level = 2;
    filter.init(50, 50, {});
    filter.init(16, 12, {}); // without release: the old buffers are freed, not leaked
    // The second pass must repeat the first exactly. If frames of the earlier run survived release
    // and init, its first outputs would mix in the end of the clip.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < clip.size(); ++i) {
            testdata::Frame out(16, 12);
            filter.setFrames(clip[i].pixels(), clip[i].pitch(), out.pixels(), out.pitch());
            filter.process(false);
            EXPECT_EQ(pixelsOf(out, true), first[i]) << pass << " " << i;
        }
        filter.release();
        filter.init(16, 12, {}); // a new run primes the buffers again
    }
    filter.release();
}

// The host may move an instance by copying its bytes; nothing in it may point
// into itself.
TEST(BilateralCPULifecycle, SurvivesABytewiseMove)
{
    const auto clip = noisyClip(20, 10, 4, 11);
    const auto expected = runClip(clip, 3, false);
    // Raw storage keeps the compiler from destroying either object by itself. After the copy both
    // places hold the same buffer pointers, so only one of them may ever free them.
    alignas(BilateralCPU) unsigned char a[sizeof(BilateralCPU)], b[sizeof(BilateralCPU)];
    auto* original = new (a) BilateralCPU;
    original->init(20, 10, {});
    for (size_t i = 0; i < clip.size(); ++i) {
        BilateralCPU* filter = reinterpret_cast<BilateralCPU*>(i < 2 ? a : b);
        if (i == 2) {
            // The move falls between two calls of a running clip, so the buffers and the frame
            // history must carry over for call 2 to match.
            std::memcpy(b, a, sizeof(BilateralCPU));
            // Overwriting the old bytes makes a pointer that still leads into them show up as a
            // wrong pixel or a crash.
            std::memset(a, 0xCD, sizeof(BilateralCPU)); // the old place is gone
        }
        testdata::Frame out(20, 10);
        filter->setFrames(clip[i].pixels(), clip[i].pitch(), out.pixels(), out.pitch());
        filter->process(false);
        EXPECT_EQ(pixelsOf(out, true), expected[i]) << i;
    }
    // Released and destroyed once, through the new place only, since the bytes at the old one no
    // longer form an object.
    auto* moved = reinterpret_cast<BilateralCPU*>(b);
    moved->release();
    moved->~BilateralCPU();
}

} // namespace
