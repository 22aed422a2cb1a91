#include "analysis/mad_kernels.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kSentinel = 0x7A7A7A7A;

TEST(MadKernels, EveryLevelMatchesScalar)
{
    const MadKernels& scalar = madKernels(SimdLevel::Scalar);
    testdata::Random random(31);
    for (int trial = 0; trial < 200; ++trial) {
        const int count = random.range(0, 90);
        const int width = random.range(1, 20);
        // Bytes with a margin after them; extremes are common.
        std::vector<uint8_t> luma(count + 16);
        for (uint8_t& v : luma)
            v = static_cast<uint8_t>(trial % 3 == 0 ? (random.range(0, 1) ? 255 : 0)
                                                    : random.range(0, 255));
        std::vector<int32_t> r(count + width + 8);
        for (int32_t& v : r)
            v = random.range(-255, 255);
        for (SimdLevel level : {SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
            const MadKernels& kernels = madKernels(level);
            std::vector<int32_t> expected(count + 8, kSentinel), actual(count + 8, kSentinel);
            scalar.horizontalDifferences(luma.data(), expected.data(), count);
            kernels.horizontalDifferences(luma.data(), actual.data(), count);
            ASSERT_EQ(actual, expected)
                << "horizontal, count " << count << " " << simdLevelName(level);
            EXPECT_EQ(actual[0], kSentinel); // r[0] is not written

            std::fill(expected.begin(), expected.end(), kSentinel);
            std::fill(actual.begin(), actual.end(), kSentinel);
            scalar.mixedDifferences(r.data(), expected.data(), count, width);
            kernels.mixedDifferences(r.data(), actual.data(), count, width);
            ASSERT_EQ(actual, expected)
                << "mixed, count " << count << " width " << width << " " << simdLevelName(level);
        }
    }
}

} // namespace
