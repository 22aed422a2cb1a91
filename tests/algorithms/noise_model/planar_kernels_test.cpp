/*
 * Compares the planar noise-model kernels of the SIMD levels with their scalar versions, and pins
 * two of the scalar kernels to results worked out by hand. The comparison functions share one
 * shape: inputs drawn from a constant seed, a lambda that fills the row struct and calls a kernel,
 * and separate guarded outputs for the scalar and the tested run. Agreement with the scalar kernel
 * cannot reveal an error that both share, which is why the tests with fixed numbers exist.
 * KernelCheck receives the comparison functions as callbacks, each called with the scalar kernel
 * first and the tested one second.
 */
#include "algorithms/noise_model/planar_kernels.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Samples of 12-bit planes; extremes are common.
std::vector<uint16_t> samples(testdata::Random& random, size_t count, bool extremes)
{
    std::vector<uint16_t> v(count);
    // With extremes set, a sample is either 0 or 4095 and nothing between, so neighbouring samples
    // often differ by the full range and sums reach their largest values.
    for (uint16_t& s : v)
        s = static_cast<uint16_t>(extremes ? (random.range(0, 1) ? 4095 : 0)
                                           : random.range(0, 4095));
    return v;
}

// Block counts and widths: below one step of every level, every tail after
// one to several steps of eight and sixteen.
int sizeFor(testdata::Random& random, int trial)
{
    return trial % 4 == 0 ? random.range(1, 17) : random.range(1, 100);
}

// Outputs in guarded storage, compared guard bands included: a write past
// either end shows as a difference.
template <class T> using Out = testdata::GuardedArray<T>;

// Each block covers two samples in each of two rows, so the inputs hold 2 * blocks samples a row
// while the outputs hold one value a block. The ASSERT macros return from this function at the
// first mismatch, which requires a void return type.
void blockDifferencesMatch(PlanarBlockDifferencesRowFn scalar, PlanarBlockDifferencesRowFn tested)
{
    testdata::Random random(41);
    for (int trial = 0; trial < 300; ++trial) {
        const int blocks = sizeFor(random, trial);
        std::vector<uint16_t> current[3][2], reference[3][2];
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r) {
                // The periods 3 and 5 give extremes in one input alone, in both, or in neither:
                // trial 3 only in current, trial 5 only in reference, trial 15 in both. Where both
                // are extreme, a block can hold four samples of 4095 against four of 0, a total
                // difference of 4 * 4095 = 16380.
                current[c][r] = samples(random, 2 * blocks, trial % 3 == 0);
                reference[c][r] = samples(random, 2 * blocks, trial % 5 == 0);
            }
        struct Result {
            explicit Result(int blocks)
                : difference{Out<int16_t>(blocks), Out<int16_t>(blocks), Out<int16_t>(blocks)},
                  luma(blocks), distance(blocks)
            {
            }
            Out<int16_t> difference[3];
            Out<uint16_t> luma, distance;
        };
        // The kernels get raw pointers into the vectors and the result, so these must outlive the
        // call. Both runs read the same inputs and differ only in the Result they write.
        auto run = [&](PlanarBlockDifferencesRowFn kernel, Result& result) {
            BlockDifferencesRow row{};
            for (int c = 0; c < 3; ++c) {
                for (int r = 0; r < 2; ++r) {
                    row.current[c][r] = current[c][r].data();
                    row.reference[c][r] = reference[c][r].data();
                }
                row.difference[c] = result.difference[c].data();
            }
            row.luma = result.luma.data();
            row.lumaDistance = result.distance.data();
            row.blocks = blocks;
            kernel(row);
        };
        Result expected(blocks), actual(blocks);
        run(scalar, expected);
        run(tested, actual);
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(actual.difference[c] == expected.difference[c]) << blocks << " plane " << c;
        ASSERT_TRUE(actual.luma == expected.luma) << blocks;
        ASSERT_TRUE(actual.distance == expected.distance) << blocks;
    }
}

// Blocks from still to moved against thresholds from none to their caps,
// numbers of frames from none to the most.
void temporalTestMatches(PlanarTemporalTestRowFn scalar, PlanarTemporalTestRowFn tested)
{
    testdata::Random random(53);
    for (int trial = 0; trial < 400; ++trial) {
        const int blocks = sizeFor(random, trial);
        int16_t threshold[3][kPlanarLevels], distanceThreshold[kPlanarLevels];
        uint16_t reciprocal[3][kPlanarLevels];
        int16_t weights[kPlanarMaxFrames];
        // One trial in four uses reciprocals unrelated to the thresholds. Only then may a
        // threshold be 0 or 1, because the division below is not evaluated.
        const bool anyReciprocal = trial % 4 == 1;
        // The scale of the whole trial: thresholds, differences and distances are drawn relative
        // to it, so that they fall on both sides of each other. It is at least 2, which keeps the
        // range from 2 to reach valid.
        const int reach = random.range(0, 3) == 0 ? 16383 : random.range(2, 2000);
        for (int l = 0; l < kPlanarLevels; ++l) {
            for (int c = 0; c < 3; ++c) {
                // The lower bound 2 protects the reciprocal: 65536 / 2 = 32768 fits 16 bits,
                // whereas a threshold of 1 would give 65536, which wraps to 0, and 0 would divide
                // by zero.
                threshold[c][l] = static_cast<int16_t>(
                    random.range(0, 4) == 0 ? reach : random.range(anyReciprocal ? 0 : 2, reach));
                // The denoiser's reciprocal, or any value.
                reciprocal[c][l] = static_cast<uint16_t>(anyReciprocal ? random.range(0, 65535)
                                                                       : 65536 / threshold[c][l]);
            }
            distanceThreshold[l] = static_cast<int16_t>(
                random.range(0, 4) == 0 ? std::min(reach, 10922)
                                        : random.range(0, std::min(reach, 10922)));
        }
        for (int16_t& w : weights)
            w = static_cast<int16_t>(random.range(0, 32767));
        std::vector<int16_t> difference[3];
        for (int c = 0; c < 3; ++c) {
            difference[c].resize(blocks);
            // Halving a draw from five times the reach gives up to 2.5 times the reach: with reach
            // 100 the differences run from -250 to 250 against thresholds of at most 100. With
            // reach 16383 the draw goes far beyond 16380, and the clamp keeps it within what four
            // 12-bit samples can produce.
            for (int16_t& d : difference[c])
                d = static_cast<int16_t>(
                    trial % 5 == 0
                        ? (random.range(0, 1) ? 16380 : -16380)
                        : std::min(16380,
                                   std::max(-16380, random.range(-5 * reach, 5 * reach) / 2)));
        }
        std::vector<uint16_t> luma(blocks), distance(blocks);
        for (int b = 0; b < blocks; ++b) {
            luma[b] = static_cast<uint16_t>(random.range(0, 16380));
            distance[b] = static_cast<uint16_t>(
                trial % 7 == 0 ? 16380 : random.range(0, std::min(16380, 2 * reach)));
        }
        std::vector<uint8_t> start(blocks);
        // A count stays below kPlanarMaxFrames, the length of the weights array. Every sixth trial
        // starts all blocks at the highest count, so the upper limit is tested across whole rows
        // and not just in single blocks.
        for (uint8_t& n : start)
            n = static_cast<uint8_t>(trial % 6 == 0 ? kPlanarMaxFrames - 1
                                                    : random.range(0, kPlanarMaxFrames - 1));
        auto run = [&](PlanarTemporalTestRowFn kernel, Out<uint8_t>& frames, Out<int16_t>& weight) {
            // The kernel updates the counts in place, so each run needs its own copy of the start
            // values; otherwise the tested kernel would begin from the scalar kernel's results.
            std::copy(start.begin(), start.end(), frames.data());
            TemporalTestRow row{};
            for (int c = 0; c < 3; ++c) {
                row.difference[c] = difference[c].data();
                row.threshold[c] = threshold[c];
                row.reciprocal[c] = reciprocal[c];
            }
            row.luma = luma.data();
            row.lumaDistance = distance.data();
            row.frames = frames.data();
            row.weight = weight.data();
            row.blocks = blocks;
            row.distanceThreshold = distanceThreshold;
            row.weights = weights;
            kernel(row);
        };
        Out<uint8_t> expectedFrames(blocks), actualFrames(blocks);
        Out<int16_t> expectedWeight(blocks), actualWeight(blocks);
        run(scalar, expectedFrames, expectedWeight);
        run(tested, actualFrames, actualWeight);
        ASSERT_TRUE(actualFrames == expectedFrames) << blocks;
        ASSERT_TRUE(actualWeight == expectedWeight) << blocks;
    }
}

void temporalBlendMatches(PlanarTemporalBlendRowFn scalar, PlanarTemporalBlendRowFn tested)
{
    testdata::Random random(43);
    for (int trial = 0; trial < 400; ++trial) {
        // Subtracting 0 or 1 gives even and odd widths, never below 1. One weight serves two
        // neighbouring samples, and the last sample of an odd row has a weight to itself: width 5
        // needs (5 + 1) / 2 = 3 weights.
        const int width = 2 * sizeFor(random, trial) - random.range(0, 1);
        const std::vector<uint16_t> current = samples(random, width, trial % 4 == 0);
        const std::vector<uint16_t> start = samples(random, width, trial % 3 == 0);
        std::vector<int16_t> weights((width + 1) / 2);
        for (int16_t& w : weights) {
            const int pick = random.range(0, 5);
            w = static_cast<int16_t>(pick == 0 ? 32767 : pick == 1 ? 0 : random.range(1, 16384));
        }
        auto run = [&](PlanarTemporalBlendRowFn kernel, Out<uint16_t>& reference) {
            // The reference is both input and output, so it is restored before each run.
            std::copy(start.begin(), start.end(), reference.data());
            kernel(current.data(), reference.data(), weights.data(), width);
        };
        Out<uint16_t> expected(width), actual(width);
        run(scalar, expected);
        run(tested, actual);
        ASSERT_TRUE(actual == expected) << width;
    }
}

TEST(PlanarKernels, TemporalBlendWeights)
{
    // 32767 takes the current sample, 16384 the rounded mean.
    const uint16_t current[4] = {4095, 0, 101, 100};
    uint16_t reference[4] = {0, 4095, 100, 101};
    const int16_t weights[2] = {32767, 16384};
    planarKernels(SimdLevel::Scalar).temporalBlendRow(current, reference, weights, 4);
    // The weight 32767 stands for one although it falls short of 32768: 4095 * 32767 + 16384 =
    // 134197249, and shifted right by 15 this is exactly 4095. The opposite step works because the
    // shift rounds down: -4095 * 32767 + 16384 gives -4095, which takes 4095 to 0.
    EXPECT_EQ(reference[0], 4095);
    EXPECT_EQ(reference[1], 0);
    EXPECT_EQ(reference[2], 101); // 100 + (1*16384 + 16384) >> 15
    EXPECT_EQ(reference[3], 101); // 101 + (-16384 + 16384) >> 15
}

// Gains of every level and number of frames, guide shifts 0 to 3.
void spatialGainsMatch(PlanarSpatialGainsRowFn scalar, PlanarSpatialGainsRowFn tested)
{
    testdata::Random random(59);
    std::vector<uint16_t> table[3];
    for (std::vector<uint16_t>& t : table) {
        // One gain for each pair of level and frame count. The tables are drawn once and serve all
        // trials, while the luma, counts and shift change.
        t.resize(kPlanarLevels * kPlanarMaxFrames);
        for (uint16_t& g : t)
            g = static_cast<uint16_t>(random.range(0, 65535));
    }
    for (int trial = 0; trial < 300; ++trial) {
        const int blocks = sizeFor(random, trial);
        std::vector<uint16_t> luma[2];
        for (std::vector<uint16_t>& l : luma)
            l = samples(random, 2 * blocks, trial % 3 == 0);
        std::vector<uint8_t> frames(blocks);
        for (uint8_t& n : frames)
            n = static_cast<uint8_t>(random.range(0, kPlanarMaxFrames - 1));
        const int shift = random.range(0, 3);
        auto run = [&](PlanarSpatialGainsRowFn kernel) {
            // Four gain rows come out of three tables, each with one gain a sample, hence 2 *
            // blocks entries. They are returned with their guard bands for the comparison.
            std::vector<Out<uint16_t>> gains(4, Out<uint16_t>(2 * blocks));
            SpatialGainsRow row{};
            for (int r = 0; r < 2; ++r)
                row.luma[r] = luma[r].data();
            row.frames = frames.data();
            for (int c = 0; c < 3; ++c)
                row.table[c] = table[c].data();
            row.guideShift = shift;
            for (int c = 0; c < 4; ++c)
                row.gain[c] = gains[c].data();
            row.blocks = blocks;
            kernel(row);
            return gains;
        };
        ASSERT_TRUE(run(tested) == run(scalar)) << blocks;
    }
}

// With and without a guide plane, gains from none to the largest.
void spatialRowMatches(PlanarSpatialRowFn scalar, PlanarSpatialRowFn tested)
{
    testdata::Random random(47);
    for (int trial = 0; trial < 400; ++trial) {
        // Halving the trial number separates the size from the guide. Small sizes come when the
        // argument is a multiple of four; with trial itself that would be even trials only, all
        // without a guide. Halved, trials 8 and 9 both get a small size, one without a guide and
        // one with it.
        const int width = sizeFor(random, trial / 2);
        const bool guided = trial % 2 == 1;
        std::vector<uint16_t> rows[3], guide[3];
        for (int r = 0; r < 3; ++r) {
            rows[r] = samples(random, width, trial % 4 == 0);
            guide[r] = samples(random, width, trial % 3 == 0);
        }
        auto gains = [&]() {
            // The gains run 16 entries past the width and are random there too, so a kernel whose
            // output depended on those entries would differ from the scalar one.
            std::vector<uint16_t> k(width + 16);
            for (uint16_t& g : k)
                g = static_cast<uint16_t>(random.range(0, 2) == 0 ? 65535 : random.range(0, 4000));
            return k;
        };
        const std::vector<uint16_t> gain = gains(), guideGain = gains();
        auto run = [&](PlanarSpatialRowFn kernel) {
            Out<uint16_t> out(width);
            SpatialRow row{};
            for (int r = 0; r < 3; ++r) {
                row.rows[r] = rows[r].data();
                // The guide rows and the guide gain are set together or are all null.
                row.guide[r] = guided ? guide[r].data() : nullptr;
            }
            row.gain = gain.data();
            row.guideGain = guided ? guideGain.data() : nullptr;
            row.out = out.data();
            row.width = width;
            kernel(row);
            return out;
        };
        ASSERT_TRUE(run(tested) == run(scalar)) << width << (guided ? " guided" : "");
    }
}

// Every kernel that a level installs anew against its scalar twin.
TEST(PlanarKernels, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<PlanarKernels> check(planarKernelFamily(), "planar");
    check.entry(&PlanarKernels::blockDifferencesRow, "blockDifferencesRow", blockDifferencesMatch);
    check.entry(&PlanarKernels::temporalTestRow, "temporalTestRow", temporalTestMatches);
    check.entry(&PlanarKernels::temporalBlendRow, "temporalBlendRow", temporalBlendMatches);
    check.entry(&PlanarKernels::spatialGainsRow, "spatialGainsRow", spatialGainsMatch);
    check.entry(&PlanarKernels::spatialRow, "spatialRow", spatialRowMatches);
}

TEST(PlanarKernels, SpatialRowWeights)
{
    // A flat row stays; a step far beyond the noise is left alone; with the
    // gain 0 every neighbour counts fully (the rounded 3x3 mean), unless a
    // guide has an edge there: across it a neighbour counts half.
    const uint16_t flat[4] = {800, 800, 800, 800};
    const uint16_t step[4] = {0, 0, 4000, 4000};
    const uint16_t noisy[4] = {100, 130, 110, 90};
    const uint16_t narrow[4] = {4000, 4000, 4000, 4000}, wide[4] = {0, 0, 0, 0};
    uint16_t out[4];
    auto run = [&](const uint16_t* plane, const uint16_t* gain, const uint16_t* guide,
                   const uint16_t* guideGain) {
        // The same row stands above, at and below the centre, so each column counts three times
        // and the expected values can be worked out from a single row. Only out[1] and out[2] are
        // checked, as they have a neighbour on both sides within the row.
        SpatialRow row{{plane, plane, plane}, {guide, guide, guide}, gain, guideGain, out, 4};
        planarKernels(SimdLevel::Scalar).spatialRow(row);
    };
    run(flat, narrow, nullptr, nullptr);
    EXPECT_EQ(out[1], 800);
    run(step, narrow, nullptr, nullptr);
    // With the gain 0 the step would blur: out[1] would be 4000 * 3 / 9, about 1333. The large
    // gain removes the far side from the mean altogether.
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 4000);
    run(noisy, wide, nullptr, nullptr);
    EXPECT_EQ(out[1], 113); // (100 + 130 + 110) * 3 / 9 = 113.3
    run(noisy, wide, step, narrow);
    EXPECT_EQ(out[1], 114); // (100 * 16 + 130 * 16 + 110 * 8) / 40 = 114.0
    EXPECT_EQ(out[2], 106); // (130 * 8 + 110 * 16 + 90 * 16) / 40 = 106.0
    run(step, narrow, step, narrow);
    EXPECT_EQ(out[1], 0); // the plane's own edge still counts in full
    EXPECT_EQ(out[2], 4000);
}

} // namespace
