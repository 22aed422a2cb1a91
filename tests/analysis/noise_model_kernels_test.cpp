#include "analysis/noise_model_kernels.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr int kBlock = kNoiseBlockSize;

// A plane of `blocks` blocks side by side, rows `stride` apart, that ends
// right after the last block's last sample (a read past it is a read past
// the allocation). Its content is one of several kinds: uniform 12-bit
// values, extremes only, and noise of a random level over a flat or a
// sloped level, whose magnitudes tie often and may reach 0.
std::vector<uint16_t> plane(testdata::Random& random, int kind, int blocks, int32_t stride)
{
    std::vector<uint16_t> p(static_cast<size_t>(stride) * (kBlock - 1) + kBlock * blocks);
    const int base = random.range(0, 4095), sigma = random.range(0, 400);
    const int slope = random.range(-40, 40);
    for (size_t i = 0; i < p.size(); ++i) {
        const int x = static_cast<int>(i % stride), y = static_cast<int>(i / stride);
        int v = 0;
        if (kind == 0)
            v = random.range(0, 4095);
        else if (kind == 1)
            v = random.range(0, 1) ? 4095 : 0;
        else
            v = base + slope * (x + y) / 4 + static_cast<int>(sigma * random.gaussian());
        p[i] = static_cast<uint16_t>(std::min(std::max(v, 0), 4095));
    }
    return p;
}

void blockMediansMatch(BlockMediansRowFn scalar, BlockMediansRowFn tested)
{
    testdata::Random random(61);
    for (int trial = 0; trial < 300; ++trial) {
        const int blocks = random.range(1, 6);
        const int32_t stride = kBlock * blocks + random.range(0, 20);
        const std::vector<uint16_t> p =
            plane(random, trial % 4 == 3 ? 2 : trial % 4, blocks, stride);
        auto run = [&](BlockMediansRowFn kernel, testdata::GuardedArray<uint32_t>& fine,
                       testdata::GuardedArray<uint32_t>& coarse) {
            kernel(p.data(), stride, blocks, fine.data(), coarse.data());
        };
        testdata::GuardedArray<uint32_t> expectedFine(blocks), expectedCoarse(blocks);
        testdata::GuardedArray<uint32_t> actualFine(blocks), actualCoarse(blocks);
        run(scalar, expectedFine, expectedCoarse);
        run(tested, actualFine, actualCoarse);
        ASSERT_TRUE(actualFine.guardIntact() && actualCoarse.guardIntact()) << trial;
        for (int b = 0; b < blocks; ++b) {
            ASSERT_EQ(actualFine[b], expectedFine[b]) << trial << " block " << b;
            ASSERT_EQ(actualCoarse[b], expectedCoarse[b]) << trial << " block " << b;
        }
    }
}

void blockSumsMatch(BlockSumsRowFn scalar, BlockSumsRowFn tested)
{
    testdata::Random random(67);
    for (int trial = 0; trial < 100; ++trial) {
        const int blocks = random.range(1, 6);
        const int32_t stride = kBlock * blocks + random.range(0, 20);
        const std::vector<uint16_t> p = plane(random, trial % 3, blocks, stride);
        testdata::GuardedArray<uint32_t> expected(blocks), actual(blocks);
        scalar(p.data(), stride, blocks, expected.data());
        tested(p.data(), stride, blocks, actual.data());
        ASSERT_TRUE(actual == expected) << trial;
    }
}

TEST(NoiseModelKernels, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<NoiseModelKernels> check(noiseModelKernelFamily(), "noise model");
    check.entry(&NoiseModelKernels::blockMediansRow, "blockMediansRow", blockMediansMatch);
    check.entry(&NoiseModelKernels::blockSumsRow, "blockSumsRow", blockSumsMatch);
}

// The medians of a known block: a checkerboard of 1000 +- 10 has the mixed
// difference 40 everywhere at the finest scale and none on the 2x2 boxes; a
// flat block reads 0 at both.
TEST(NoiseModelKernels, MediansOfKnownBlocks)
{
    std::vector<uint16_t> checker(kBlock * kBlock), flat(kBlock * kBlock, 1234);
    for (int i = 0; i < kBlock * kBlock; ++i)
        checker[i] = static_cast<uint16_t>(((i % kBlock + i / kBlock) % 2) ? 1010 : 990);
    uint32_t fine = 1, coarse = 1;
    noiseModelKernels(SimdLevel::Scalar).blockMediansRow(checker.data(), kBlock, 1, &fine, &coarse);
    EXPECT_EQ(fine, 40u);
    EXPECT_EQ(coarse, 0u);
    noiseModelKernels(SimdLevel::Scalar).blockMediansRow(flat.data(), kBlock, 1, &fine, &coarse);
    EXPECT_EQ(fine, 0u);
    EXPECT_EQ(coarse, 0u);
    uint32_t sum = 0;
    noiseModelKernels(SimdLevel::Scalar).blockSumsRow(flat.data(), kBlock, 1, &sum);
    EXPECT_EQ(sum, 1234u * kBlock * kBlock);
}

} // namespace
