/*
 * Compares the two difference kernels behind the median estimator with their scalar versions on
 * random input of 0 to 90 elements. Each lambda receives a scalar and a tested kernel, gives both
 * the same input and compares their outputs and the guards around the tested one. Short and uneven
 * counts matter, because vector code must finish the elements that do not fill a register.
 */
#include "analysis/mad_kernels.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

namespace {

using testdata::GuardedArray;

TEST(MadKernels, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<MadKernels> check(madKernelFamily(), "mad");
    check.entry(&MadKernels::horizontalDifferences, "horizontalDifferences",
                [](HorizontalDifferencesFn scalar, HorizontalDifferencesFn tested) {
                    testdata::Random random(31);
                    for (int trial = 0; trial < 200; ++trial) {
                        const int count = random.range(0, 90);
                        GuardedArray<uint8_t> luma(count);
                        // Extremes are common.
                        for (int i = 0; i < count; ++i)
                            luma[i] =
                                static_cast<uint8_t>(trial % 3 == 0 ? (random.range(0, 1) ? 255 : 0)
                                                                    : random.range(0, 255));
                        // Both arrays start with the same fill, so the comparison can include
                        // element 0, which neither kernel writes.
                        GuardedArray<int32_t> expected(count), actual(count);
                        scalar(luma.data(), expected.data(), count);
                        tested(luma.data(), actual.data(), count);
                        ASSERT_TRUE(actual == expected) << "count " << count;
                        ASSERT_TRUE(actual.guardIntact()) << "count " << count;
                        if (count > 0) {
                            // Every byte of a fresh GuardedArray is 0xA7, so the expected integer
                            // is built bytewise. With a count of 0 there is no element 0 to look
                            // at.
                            int32_t untouched;
                            std::memset(&untouched, 0xA7, sizeof untouched);
                            EXPECT_EQ(actual[0], untouched); // r[0] is not written
                        }
                    }
                });
    check.entry(&MadKernels::mixedDifferences, "mixedDifferences",
                [](MixedDifferencesFn scalar, MixedDifferencesFn tested) {
                    testdata::Random random(32);
                    for (int trial = 0; trial < 200; ++trial) {
                        const int count = random.range(0, 90);
                        const int width = random.range(1, 20);
                        // The kernel pairs r[i] with r[i + width], so the last read is r[count +
                        // width - 1], the final element here. The values span what two bytes can
                        // differ by, which lets results reach 255 - (-255) = 510.
                        GuardedArray<int32_t> r(count + width);
                        for (size_t i = 0; i < r.size(); ++i)
                            r[i] = random.range(-255, 255);
                        GuardedArray<int32_t> expected(count), actual(count);
                        scalar(r.data(), expected.data(), count, width);
                        tested(r.data(), actual.data(), count, width);
                        ASSERT_TRUE(actual == expected) << "count " << count << " width " << width;
                        ASSERT_TRUE(actual.guardIntact());
                    }
                });
}

} // namespace
