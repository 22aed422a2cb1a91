#include "analysis/motion_kernels.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A plane of 12-bit samples (extremes common in some trials) with room
// around it for the positions the kernels read.
struct RandomPlane {
    RandomPlane(testdata::Random& random, int32_t stride, int32_t rows, bool extremes)
        : stride(stride), samples(static_cast<size_t>(stride) * rows)
    {
        for (uint16_t& s : samples)
            s = static_cast<uint16_t>(extremes ? (random.range(0, 1) ? 4095 : 0)
                                               : random.range(0, 4095));
    }
    int32_t stride;
    std::vector<uint16_t> samples;
};

void blockSadsMatch(MotionBlockSadFn scalar, MotionBlockSadFn tested)
{
    testdata::Random random(5);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t stride = random.range(9, 40);
        const RandomPlane a(random, stride, 9, trial % 4 == 0),
            b(random, stride, 9, trial % 3 == 0);
        EXPECT_EQ(scalar(a.samples.data(), b.samples.data(), stride),
                  tested(a.samples.data(), b.samples.data(), stride))
            << "trial " << trial;
    }
}

void quarterSadsMatch(MotionBlockSadQuarterFn scalar, MotionBlockSadQuarterFn tested)
{
    testdata::Random random(6);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t stride = random.range(9, 40);
        const RandomPlane a(random, stride, 9, trial % 4 == 0),
            b(random, stride, 9, trial % 3 == 0);
        const int32_t fx = random.range(0, 3), fy = random.range(0, 3);
        EXPECT_EQ(scalar(a.samples.data(), b.samples.data(), stride, fx, fy),
                  tested(a.samples.data(), b.samples.data(), stride, fx, fy))
            << "trial " << trial << " phase " << fx << "," << fy;
    }
}

// Runs of 1 to 8 rows of blocks with random vectors that reach anywhere in a
// reference with a margin around them; outputs in guarded storage with a gap
// between the rows.
void compensatedRowsMatch(MotionCompensateRowFn scalar, MotionCompensateRowFn tested)
{
    testdata::Random random(7);
    constexpr int32_t margin = 12;
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t blocks = random.range(1, 9), rows = random.range(1, kMotionBlock);
        const int32_t stride = kMotionBlock * blocks + 2 * margin + random.range(0, 5);
        const RandomPlane reference(random, stride, 2 * margin + rows, trial % 5 == 0);
        std::vector<MotionVector> vectors(blocks);
        for (MotionVector& v : vectors)
            v = trial % 7 == 0
                    ? MotionVector{static_cast<int16_t>(4 * random.range(-margin + 1, margin - 2)),
                                   static_cast<int16_t>(4 * random.range(-margin + 1, margin - 2))}
                    : MotionVector{
                          static_cast<int16_t>(random.range(-4 * (margin - 1), 4 * (margin - 2))),
                          static_cast<int16_t>(random.range(-4 * (margin - 1), 4 * (margin - 2)))};
        const int32_t outStride = kMotionBlock * blocks + random.range(0, 3);
        const size_t outSize = static_cast<size_t>(outStride) * (rows - 1) + kMotionBlock * blocks;
        testdata::GuardedArray<uint16_t> expected(outSize), actual(outSize);
        // The gaps between the rows hold the same guard in both.
        const uint16_t* origin =
            reference.samples.data() + static_cast<size_t>(margin) * stride + margin;
        scalar(CompensateRow{origin, stride, 0, rows, vectors.data(), blocks, expected.data(),
                             outStride});
        tested(CompensateRow{origin, stride, 0, rows, vectors.data(), blocks, actual.data(),
                             outStride});
        EXPECT_TRUE(actual.guardIntact()) << "trial " << trial;
        EXPECT_TRUE(actual == expected) << "trial " << trial << ", " << blocks << " blocks";
    }
}

TEST(MotionKernels, EveryLevelGivesTheScalarValues)
{
    testdata::KernelCheck<MotionKernels> check(motionKernelFamily(), "motion");
    check.entry(&MotionKernels::blockSad, "blockSad", blockSadsMatch);
    check.entry(&MotionKernels::blockSadQuarter, "blockSadQuarter", quarterSadsMatch);
    check.entry(&MotionKernels::compensateRow, "compensateRow", compensatedRowsMatch);
}

// The scalar kernels are the formulas: a whole position is the sample, a
// half between two samples is their rounded mean, and the sums add up.
TEST(MotionKernels, ScalarInterpolationIsBilinearInQuarters)
{
    const MotionKernels& scalar = motionKernelFamily().installed(SimdLevel::Scalar);
    std::vector<uint16_t> plane(16 * 10);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint16_t>(i % 16 * 100 + i / 16 * 7);
    uint16_t out[8];
    const MotionVector whole{8, -4}, half{2, 0}, quarter{1, 1};
    scalar.compensateRow(CompensateRow{plane.data() + 16 * 2, 16, 1, 1, &whole, 1, out, 8});
    EXPECT_EQ(out[3], plane[16 * 2 + 16 * (1 - 1) + 3 + 2]);
    scalar.compensateRow(CompensateRow{plane.data(), 16, 0, 1, &half, 1, out, 8});
    EXPECT_EQ(out[0], (plane[0] + plane[1] + 1) / 2);
    scalar.compensateRow(CompensateRow{plane.data(), 16, 0, 1, &quarter, 1, out, 8});
    EXPECT_EQ(out[0], (9 * plane[0] + 3 * plane[1] + 3 * plane[16] + plane[17] + 8) / 16);
    std::vector<uint16_t> other(plane);
    for (int x = 0; x < 8; ++x)
        other[16 * 3 + x] += 5;
    EXPECT_EQ(scalar.blockSad(plane.data(), other.data(), 16), 40u);
}

TEST(MotionKernels, QuarterCoordinatesSplitIntoFloorAndPhase)
{
    const int32_t cases[][3] = {{0, 0, 0},   {5, 1, 1},   {-1, -1, 3},
                                {-4, -1, 0}, {-5, -2, 3}, {-8, -2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(wholeOf(c[0]), c[1]) << c[0];
        EXPECT_EQ(phaseOf(c[0]), c[2]) << c[0];
    }
}

} // namespace
