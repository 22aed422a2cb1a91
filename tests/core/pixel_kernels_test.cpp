/*
 * Checks the kernel that copies 4-byte pixels and clears the fourth byte of each. One test
 * compares the kernels KernelCheck supplies with their scalar twin, the other checks the bytes
 * pixelKernels() gives against the rule itself. Both draw a Case for each trial, which owns the
 * source and the two outputs and shifts them off alignment.
 */
#include "core/pixel_kernels.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

namespace {

using testdata::GuardedArray;

// Random pixels at random offsets from any alignment, into guarded storage.
struct Case {
    // The 32 spare bytes leave room for a shift of up to 31: the last byte written is at 31 + 4 *
    // pixels - 1, still inside the array.
    Case(testdata::Random& random, size_t pixels)
        : pixels(pixels), fromShift(random.range(0, 31)), toShift(random.range(0, 31)),
          from(4 * pixels + 32), expected(4 * pixels + 32), actual(4 * pixels + 32)
    {
        for (size_t i = 0; i < from.size(); ++i)
            from[i] = static_cast<uint8_t>(random.range(0, 255));
    }
    const uint8_t* source() const { return from.data() + fromShift; }

    size_t pixels;
    size_t fromShift, toShift;
    GuardedArray<uint8_t> from, expected, actual;
};

TEST(PixelKernels, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<PixelKernels> check(pixelKernelFamily(), "pixel");
    check.entry(&PixelKernels::clearFourthBytes, "clearFourthBytes",
                [](ClearFourthBytesFn scalar, ClearFourthBytesFn tested) {
                    testdata::Random random(41);
                    for (int trial = 0; trial < 400; ++trial) {
                        // Lengths around every step of the vector loops, and longer ones.
                        const size_t pixels = static_cast<size_t>(
                            trial < 200 ? random.range(0, 80) : random.range(80, 5000));
                        Case c(random, pixels);
                        scalar(c.source(), c.expected.data() + c.toShift, pixels);
                        tested(c.source(), c.actual.data() + c.toShift, pixels);
                        // Whole arrays are compared, so bytes before the shift and after the last
                        // pixel count too; the guard check then covers what lies outside the
                        // array's own contents.
                        ASSERT_TRUE(c.actual == c.expected)
                            << pixels << " pixels, offsets " << c.fromShift << "/" << c.toShift;
                        ASSERT_TRUE(c.actual.guardIntact());
                    }
                });
}

// What every level in use gives: the three colour bytes as they were, 0 in
// the fourth, and nothing written beyond the pixels.
TEST(PixelKernels, TheFourthByteIsZeroAndTheOthersAreKept)
{
    testdata::Random random(42);
    for (int trial = 0; trial < 50; ++trial) {
        const auto pixels = static_cast<size_t>(random.range(0, 700));
        Case c(random, pixels);
        // A known fill makes untouched bytes recognisable in the loop below.
        std::memset(c.actual.data(), 0xA7, c.actual.size());
        pixelKernels().clearFourthBytes(c.source(), c.actual.data() + c.toShift, pixels);
        for (size_t i = 0; i < c.actual.size(); ++i) {
            // With toShift 5 and 2 pixels, bytes 5 to 12 are inside, and byte 8 has k = 3 and must
            // be 0. Before the shift k wraps around, but it is not used there.
            const bool inside = i >= c.toShift && i < c.toShift + 4 * pixels;
            const size_t k = i - c.toShift;
            const uint8_t want = !inside ? 0xA7 : (k % 4 == 3 ? 0 : c.source()[k]);
            ASSERT_EQ(c.actual[i], want) << "byte " << i << " of " << pixels << " pixels";
        }
        ASSERT_TRUE(c.actual.guardIntact());
    }
}

} // namespace
