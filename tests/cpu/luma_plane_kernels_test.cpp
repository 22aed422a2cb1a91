/*
 * Checks the kernels that turn rows of four-byte pixels into a plane of luma bytes. One test
 * compares each level with luma values worked out by hand, which also pins down the scalar code;
 * the other compares the levels with the scalar code on random frames. Both keep the output in
 * guarded planes to catch writes outside the rows.
 */
#include "cpu/luma_plane_kernels.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

namespace {

using testdata::Plane;

TEST(LumaPlaneKernels, WeightsOfThePrimaries)
{
    struct Case {
        uint8_t b, g, r, luma;
    };
    // Luma is (77 r + 150 g + 29 b + 128) >> 8. The weights add up to 256, so white stays 255;
    // pure green gives 38378 >> 8 = 149, and the last case 5728 >> 8 = 22.
    const Case cases[] = {
        {255, 255, 255, 255}, {0, 0, 0, 0},
        {0, 0, 255, 77},      {0, 255, 0, 149},
        {255, 0, 0, 29},      {10, 20, 30, (77 * 30 + 150 * 20 + 29 * 10 + 128) >> 8},
    };
    for (SimdLevel level :
         {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
        // Every case in each level's widest, narrower and shortest rows.
        testdata::Frame frame(40, 1);
        for (int x = 0; x < 40; ++x) {
            const Case& c = cases[x % 6];
            uint8_t* p = frame.pixel(x, 0);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = 0xEE; // the fourth byte has no weight
        }
        // The frame stays 40 pixels wide and only the width passed shrinks, so valid pixels follow
        // the end of the shorter rows and a kernel that runs on would write luma for them.
        for (int width : {40, 21, 5, 3}) {
            Plane luma(width, 1, 48);
            lumaPlaneKernels(level).lumaPlane(luma.data(), luma.pitch(), frame.pixels(),
                                              frame.pitch(), width, 1);
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(luma.at(x, 0), cases[x % 6].luma)
                    << simdLevelName(level) << " width " << width << " x " << x;
            EXPECT_TRUE(luma.guardIntact());
        }
    }
}

// The luma of every level against its scalar twin, on random frames of odd
// sizes and pitches (negative ones too) in guarded storage.
TEST(LumaPlaneKernels, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<LumaPlaneKernels> check(lumaPlaneKernelFamily(), "luma");
    check.entry(
        &LumaPlaneKernels::lumaPlane, "lumaPlane", [](LumaPlaneFn scalar, LumaPlaneFn tested) {
            // Seeded inside the callback, so each tested kernel gets the same sequence of trials.
            testdata::Random random(0x1A11A);
            for (int trial = 0; trial < 60; ++trial) {
                const int width = random.range(1, 70);
                const int rows = random.range(1, 6);
                // The signs follow trial % 3 here and trial % 2 below, so any six trials in a row
                // cover all four combinations of top-down and bottom-up.
                const int pixelPitch = (4 * width + random.range(0, 3) * 4) * (trial % 3 ? 1 : -1);
                const int lumaPitch = (width + random.range(0, 9)) * (trial % 2 ? 1 : -1);
                // Half-height luma of the shot detector: every other row of the frame.
                const bool everyOther = trial % 5 == 0;
                testdata::Frame frame(width, everyOther ? 2 * rows : rows, pixelPitch);
                testdata::randomize(frame, 1000 + trial);
                Plane expected(width, rows, lumaPitch), actual(width, rows, lumaPitch);
                // Doubling the pitch skips alternate rows: with rows = 3 the frame has 6, and rows
                // 0, 2 and 4 are read. The sign is kept, so this works bottom-up too.
                const int pitch = everyOther ? 2 * pixelPitch : pixelPitch;
                scalar(expected.data(), lumaPitch, frame.pixels(), pitch, width, rows);
                tested(actual.data(), lumaPitch, frame.pixels(), pitch, width, rows);
                ASSERT_TRUE(actual.sameAs(expected)) << width << "x" << rows;
                ASSERT_TRUE(actual.guardIntact()) << width;
            }
        });
}

} // namespace
