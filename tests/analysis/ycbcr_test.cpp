/*
 * Checks the kernels that turn rows of 4-byte pixels into three 16-bit planes and back. For both
 * directions a KernelCheck hands a lambda the scalar function and one to test; the two run on the
 * same YCbCrRows input and their whole output buffers must agree. That only proves equality with
 * the scalar code, so two more tests pin down the scalar kernels themselves: a lossless round trip
 * over the 8-bit colours, and exact plane values for white, black and grey.
 */
#include "analysis/ycbcr.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr ColourMatrix kMatrices[] = {ColourMatrix::Bt601, ColourMatrix::Bt709,
                                      ColourMatrix::Bt2020};

// Random rows of odd widths, planes with a guard after each row.
struct YCbCrRows {
    // The buffer sizes use width, so width has to stay declared before them. Matrices repeat every
    // 3 trials and rows of pure 0 and 255 bytes every 4, so the extremes meet each matrix: trials
    // 0, 4 and 8 take matrices 0, 1 and 2.
    explicit YCbCrRows(testdata::Random& random, int trial)
        : width(random.range(1, 70)), k(ycbcrCoefficients(kMatrices[trial % 3])),
          pixels(4 * width + 64), planes(3 * (width + 16))
    {
        for (uint8_t& v : pixels)
            v = static_cast<uint8_t>(trial % 4 == 0 ? (random.range(0, 1) ? 255 : 0)
                                                    : random.range(0, 255));
        // Samples are drawn independently up to 4095, above the 4080 that white gives, so
        // fromPlanesRow also meets values that no pixel produces.
        for (uint16_t& v : planes)
            v = static_cast<uint16_t>(random.range(0, 4095));
    }
    // Planes start width + 16 samples apart: for width 5 at 0, 21 and 42. The vector must hold 3 *
    // (width + 16) samples.
    PlaneRows rows(std::vector<uint16_t>& v) const
    {
        return PlaneRows{{&v[0], &v[width + 16], &v[2 * (width + 16)]}};
    }
    int width;
    YCbCrCoefficients k;
    std::vector<uint8_t> pixels;
    std::vector<uint16_t> planes;
};

TEST(YCbCr, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<YCbCrKernels> check(ycbcrKernelFamily(), "ycbcr");
    check.entry(
        &YCbCrKernels::toPlanesRow, "toPlanesRow", [](ToPlanesRowFn scalar, ToPlanesRowFn tested) {
            testdata::Random random(5);
            for (int trial = 0; trial < 120; ++trial) {
                const YCbCrRows in(random, trial);
                // Both buffers start with the same fill and are compared whole, so a sample
                // written past a row's width shows up unless the scalar kernel writes the same
                // there.
                std::vector<uint16_t> expected(3 * (in.width + 16), 0xBEEF), actual = expected;
                scalar(in.pixels.data(), in.rows(expected), in.width, in.k);
                tested(in.pixels.data(), in.rows(actual), in.width, in.k);
                ASSERT_EQ(actual, expected) << "width " << in.width;
            }
        });
    check.entry(
        &YCbCrKernels::fromPlanesRow, "fromPlanesRow",
        [](FromPlanesRowFn scalar, FromPlanesRowFn tested) {
            testdata::Random random(6);
            for (int trial = 0; trial < 120; ++trial) {
                const YCbCrRows in(random, trial);
                const int w = in.width + 16;
                const ConstPlaneRows rows{{&in.planes[0], &in.planes[w], &in.planes[2 * w]}};
                std::vector<uint8_t> expected(4 * in.width + 32, 0xA5), actual = expected;
                scalar(rows, expected.data(), in.width, in.k);
                tested(rows, actual.data(), in.width, in.k);
                ASSERT_EQ(actual, expected) << "width " << in.width;
            }
        });
}

// Four fraction bits are enough for 8-bit colours to come back unchanged.
TEST(YCbCr, RoundTripKeepsEveryColour)
{
    for (ColourMatrix matrix : kMatrices) {
        const YCbCrCoefficients k = ycbcrCoefficients(matrix);
        const YCbCrKernels& kernels = ycbcrKernels(SimdLevel::Scalar);
        // One row holds each pair of the first two bytes, as i = 0x1234 gives 0x34 and 0x12. With
        // 256 values of red that makes 16,777,216 colours for each matrix.
        const int width = 256 * 256;
        std::vector<uint8_t> pixels(4 * width), back(4 * width);
        std::vector<uint16_t> planes(3 * width);
        int worst = 0;
        for (int red = 0; red < 256; ++red) {
            for (int i = 0; i < width; ++i) {
                pixels[4 * i] = static_cast<uint8_t>(i & 255);
                pixels[4 * i + 1] = static_cast<uint8_t>(i >> 8);
                pixels[4 * i + 2] = static_cast<uint8_t>(red);
            }
            kernels.toPlanesRow(pixels.data(),
                                PlaneRows{{&planes[0], &planes[width], &planes[2 * width]}}, width,
                                k);
            kernels.fromPlanesRow(ConstPlaneRows{{&planes[0], &planes[width], &planes[2 * width]}},
                                  back.data(), width, k);
            for (int i = 0; i < 4 * width; ++i)
                if (i % 4 != 3)
                    worst = std::max(worst, std::abs(back[i] - pixels[i]));
        }
        EXPECT_EQ(worst, 0) << static_cast<int>(matrix);
    }
}

TEST(YCbCr, WhiteBlackAndGreyPlanes)
{
    const YCbCrCoefficients k = ycbcrCoefficients(ColourMatrix::Bt709);
    const uint8_t pixels[12] = {255, 255, 255, 9, 0, 0, 0, 9, 128, 128, 128, 9};
    uint16_t y[3], cb[3], cr[3];
    ycbcrKernels(SimdLevel::Scalar).toPlanesRow(pixels, PlaneRows{{y, cb, cr}}, 3, k);
    // Luma carries the four fraction bits: 255 * 16 = 4080 and 128 * 16 = 2048. The fourth byte,
    // 9, must not leak in, or black would not give 0.
    EXPECT_EQ(y[0], 4080);
    EXPECT_EQ(y[1], 0);
    EXPECT_EQ(y[2], 2048);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cb[i], kChromaZero);
        EXPECT_EQ(cr[i], kChromaZero);
    }
}

} // namespace
