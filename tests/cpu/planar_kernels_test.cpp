/*
 * Checks the row kernels that work on planes of 12-bit samples: block differences, the temporal
 * blend and the spatial filter. Random rows go through the scalar kernel first, and each vector
 * level must then reproduce its whole output buffer, spare entries included. Two further tests
 * feed the scalar kernels small rows with results that can be worked out by hand, since agreement
 * between levels alone would not show that the arithmetic is right.
 */
#include "cpu/planar_kernels.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Scalar is missing because it is the reference the others are compared with.
constexpr SimdLevel kLevels[] = {SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2};

// Samples of 12-bit planes; extremes are common.
std::vector<uint16_t> samples(testdata::Random& random, size_t count, bool extremes)
{
    std::vector<uint16_t> v(count);
    for (uint16_t& s : v)
        s = static_cast<uint16_t>(extremes ? (random.range(0, 1) ? 4095 : 0)
                                           : random.range(0, 4095));
    return v;
}

TEST(PlanarKernels, BlockDifferencesMatchScalar)
{
    testdata::Random random(41);
    for (int trial = 0; trial < 150; ++trial) {
        const int blocks = random.range(1, 40);
        // A block spans two samples in each of two rows. The 16 spare samples leave room for
        // vector loads that reach past the last block.
        const size_t samplesPerRow = 2 * blocks + 16;
        std::vector<uint16_t> current[3][2], reference[3][2];
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r) {
                // Current rows are all extremes in every third trial and reference rows in every
                // fifth, so both are in every fifteenth, where differences of -4095 and 4095 are
                // common.
                current[c][r] = samples(random, samplesPerRow, trial % 3 == 0);
                reference[c][r] = samples(random, samplesPerRow, trial % 5 == 0);
            }
        auto run = [&](const PlanarKernels& kernels, std::vector<int16_t>& difference,
                       std::vector<uint16_t>& luma, std::vector<uint16_t>& distance) {
            // The outputs are refilled before each run, so nothing is left from the previous
            // level. The 8 spare entries per plane keep the fill value unless a kernel writes past
            // its blocks, and the comparison includes them.
            difference.assign(3 * (blocks + 8), 0x5A5A);
            luma.assign(blocks + 8, 0xA5A5);
            distance.assign(blocks + 8, 0xA5A5);
            BlockDifferencesRow row{};
            for (int c = 0; c < 3; ++c) {
                for (int r = 0; r < 2; ++r) {
                    row.current[c][r] = current[c][r].data();
                    row.reference[c][r] = reference[c][r].data();
                }
                row.difference[c] = difference.data() + c * (blocks + 8);
            }
            row.luma = luma.data();
            row.lumaDistance = distance.data();
            row.blocks = blocks;
            kernels.blockDifferencesRow(row);
        };
        std::vector<int16_t> expectedDifference, actualDifference;
        std::vector<uint16_t> expectedLuma, actualLuma, expectedDistance, actualDistance;
        run(planarKernels(SimdLevel::Scalar), expectedDifference, expectedLuma, expectedDistance);
        for (SimdLevel level : kLevels) {
            run(planarKernels(level), actualDifference, actualLuma, actualDistance);
            ASSERT_EQ(actualDifference, expectedDifference)
                << blocks << " " << simdLevelName(level);
            ASSERT_EQ(actualLuma, expectedLuma) << blocks << " " << simdLevelName(level);
            ASSERT_EQ(actualDistance, expectedDistance) << blocks << " " << simdLevelName(level);
        }
    }
}

TEST(PlanarKernels, TemporalBlendMatchesScalar)
{
    testdata::Random random(43);
    for (int trial = 0; trial < 200; ++trial) {
        const int width = random.range(1, 70);
        const std::vector<uint16_t> current = samples(random, width + 8, trial % 4 == 0);
        const std::vector<uint16_t> start = samples(random, width + 8, trial % 3 == 0);
        // One weight serves two neighbouring samples; the spare entries cover the last sample of
        // an odd width and wider loads.
        std::vector<int16_t> weights(width / 2 + 8);
        for (int16_t& w : weights)
            w = static_cast<int16_t>(random.range(0, 3) == 0 ? 32767 : random.range(1, 16384));
        // The blend overwrites its reference row, so each level has to start from a fresh copy.
        std::vector<uint16_t> expected = start;
        planarKernels(SimdLevel::Scalar)
            .temporalBlendRow(current.data(), expected.data(), weights.data(), width);
        for (SimdLevel level : kLevels) {
            std::vector<uint16_t> actual = start;
            planarKernels(level).temporalBlendRow(current.data(), actual.data(), weights.data(),
                                                  width);
            ASSERT_EQ(actual, expected) << width << " " << simdLevelName(level);
        }
    }
}

TEST(PlanarKernels, TemporalBlendWeights)
{
    // 32767 takes the current sample, 16384 the rounded mean.
    const uint16_t current[4] = {4095, 0, 101, 100};
    uint16_t reference[4] = {0, 4095, 100, 101};
    // 32767 is just short of 1 in units of 1/32768, but rounding makes up for it: for a difference
    // of 4095 the shortfall is 4095 / 32768, about 0.12, well below one half. The second weight is
    // tried with differences of both signs, as ties go upwards.
    const int16_t weights[2] = {32767, 16384};
    planarKernels(SimdLevel::Scalar).temporalBlendRow(current, reference, weights, 4);
    EXPECT_EQ(reference[0], 4095);
    EXPECT_EQ(reference[1], 0);
    EXPECT_EQ(reference[2], 101); // 100 + (1*16384 + 16384) >> 15
    EXPECT_EQ(reference[3], 101); // 101 + (-16384 + 16384) >> 15
}

TEST(PlanarKernels, SpatialRowMatchesScalar)
{
    testdata::Random random(47);
    for (int trial = 0; trial < 200; ++trial) {
        const int width = random.range(1, 80);
        // The rows above, at and below the output. They start at the beginning of their buffers,
        // so there is no sample to the left of column 0 and the kernel has to deal with that edge
        // itself.
        std::vector<uint16_t> rows[3];
        for (auto& r : rows)
            r = samples(random, width + 8, trial % 4 == 0);
        // One gain per two samples. A third of them are the largest 16-bit value, which would turn
        // negative if a kernel treated it as signed.
        std::vector<uint16_t> k(width / 2 + 16);
        for (uint16_t& g : k)
            g = static_cast<uint16_t>(random.range(0, 2) == 0 ? 65535 : random.range(0, 4000));
        // The fill value is above 4095, so it can't be mistaken for a sample.
        std::vector<uint16_t> expected(width + 8, 0xBEEF), actual;
        planarKernels(SimdLevel::Scalar)
            .spatialRow(rows[0].data(), rows[1].data(), rows[2].data(), k.data(), expected.data(),
                        width);
        for (SimdLevel level : kLevels) {
            actual.assign(width + 8, 0xBEEF);
            planarKernels(level).spatialRow(rows[0].data(), rows[1].data(), rows[2].data(),
                                            k.data(), actual.data(), width);
            ASSERT_EQ(actual, expected) << width << " " << simdLevelName(level);
        }
    }
}

TEST(PlanarKernels, SpatialRowWeights)
{
    // A flat row stays; a step far beyond the noise is left alone; with the
    // gain 0 every neighbour counts fully (the rounded 3x3 mean).
    const uint16_t flat[4] = {800, 800, 800, 800};
    const uint16_t step[4] = {0, 0, 4000, 4000};
    const uint16_t noisy[4] = {100, 130, 110, 90};
    // A larger gain makes the weight fall off faster with the difference, so 4000 is the narrow
    // filter and 0 the one without any falloff.
    const uint16_t narrow[2] = {4000, 4000}, wide[2] = {0, 0};
    uint16_t out[4];
    const PlanarKernels& scalar = planarKernels(SimdLevel::Scalar);
    scalar.spatialRow(flat, flat, flat, narrow, out, 4);
    EXPECT_EQ(out[1], 800);
    // With full weights the step would blur to about 1333 at column 1 and 2667 at column 2;
    // unchanged values show that the far side got no weight.
    scalar.spatialRow(step, step, step, narrow, out, 4);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 4000);
    scalar.spatialRow(noisy, noisy, noisy, wide, out, 4);
    EXPECT_EQ(out[1], 113); // (100 + 130 + 110) * 3 / 9 = 113.3
}

} // namespace
