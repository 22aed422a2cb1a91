#include "analysis/ycbcr.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr ColourMatrix kMatrices[] = {ColourMatrix::Bt601, ColourMatrix::Bt709,
                                      ColourMatrix::Bt2020};

TEST(YCbCr, EveryLevelMatchesScalar)
{
    const YCbCrKernels& scalar = ycbcrKernels(SimdLevel::Scalar);
    testdata::Random random(5);
    for (int trial = 0; trial < 120; ++trial) {
        const int width = random.range(1, 70);
        const YCbCrCoefficients k = ycbcrCoefficients(kMatrices[trial % 3]);
        std::vector<uint8_t> pixels(4 * width + 64);
        for (uint8_t& v : pixels)
            v = static_cast<uint8_t>(trial % 4 == 0 ? (random.range(0, 1) ? 255 : 0)
                                                    : random.range(0, 255));
        std::vector<uint16_t> planes(3 * (width + 16));
        for (uint16_t& v : planes)
            v = static_cast<uint16_t>(random.range(0, 4095));
        for (SimdLevel level : {SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
            const YCbCrKernels& kernels = ycbcrKernels(level);
            // Planes with a guard after each row.
            std::vector<uint16_t> expected(3 * (width + 16), 0xBEEF), actual = expected;
            auto rows = [&](std::vector<uint16_t>& v) {
                return PlaneRows{{&v[0], &v[width + 16], &v[2 * (width + 16)]}};
            };
            scalar.toPlanesRow(pixels.data(), rows(expected), width, k);
            kernels.toPlanesRow(pixels.data(), rows(actual), width, k);
            ASSERT_EQ(actual, expected)
                << "to planes, width " << width << " " << simdLevelName(level);

            const ConstPlaneRows in{{&planes[0], &planes[width + 16], &planes[2 * (width + 16)]}};
            std::vector<uint8_t> outExpected(4 * width + 32, 0xA5), outActual = outExpected;
            scalar.fromPlanesRow(in, outExpected.data(), width, k);
            kernels.fromPlanesRow(in, outActual.data(), width, k);
            ASSERT_EQ(outActual, outExpected)
                << "from planes, width " << width << " " << simdLevelName(level);
        }
    }
}

// Four fraction bits are enough for 8-bit colours to come back unchanged.
TEST(YCbCr, RoundTripKeepsEveryColour)
{
    for (ColourMatrix matrix : kMatrices) {
        const YCbCrCoefficients k = ycbcrCoefficients(matrix);
        const YCbCrKernels& kernels = ycbcrKernels(SimdLevel::Scalar);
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
    EXPECT_EQ(y[0], 4080);
    EXPECT_EQ(y[1], 0);
    EXPECT_EQ(y[2], 2048);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cb[i], kChromaZero);
        EXPECT_EQ(cr[i], kChromaZero);
    }
}

} // namespace
