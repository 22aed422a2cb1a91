/*
 * Checks the conversion of four-byte pixels to one luma byte each, with weights of 299, 587 and
 * 114 thousandths for red, green and blue. The routines share one signature, so helpers and loops
 * take them as function pointers and compare their output with integer arithmetic, with a float
 * model of the four-pixel path, or with each other. Much turns on colours whose exact luma ends in
 * one half, since the scalar and four-pixel paths may round those differently. Odd widths, padding
 * and negative pitches are run with guard checks around the frames.
 */
#include "analysis/extract_luma.h"

#include "platform/guarded_trial.h"
#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using testdata::Plane;

using Path = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// The bytes lie blue, green, red in memory, the reverse of the arguments. The fourth byte of the
// pixel keeps what it held.
void setColour(testdata::Frame& frame, int x, int y, int r, int g, int b)
{
    uint8_t* p = frame.pixel(x, y);
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
}

// 1000 times the exact luma value.
int exactTimes1000(const uint8_t* p)
{
    // Integers keep this exact, so a half shows as a remainder of 500 modulo 1000. White gives the
    // largest result, 255000.
    return 299 * p[2] + 587 * p[1] + 114 * p[0];
}

// What one lane of the four-pixel path computes: single-precision products
// and sums in that order, converted with rounding half to even.
int simdLane(const uint8_t* p)
{
    // Float addition rounds at each step, so another grouping could land on the other side of a
    // half. For (0, 0, 250) the value is 28.5, which nearbyint in the default rounding mode turns
    // into the even 28.
    const float value = (0.299f * p[2] + 0.587f * p[1]) + 0.114f * p[0];
    return static_cast<int>(std::nearbyint(value));
}

int convertOne(Path path, int r, int g, int b)
{
    testdata::Frame frame(1, 1);
    setColour(frame, 0, 0, r, g, b);
    uint8_t luma = 0;
    path(frame.pixels(), &luma, 1, 1, frame.pitch(), 1);
    return luma;
}

// The vector kernels need a whole group; give them a row of four equal pixels.
int convertFour(Path path, int r, int g, int b)
{
    testdata::Frame frame(4, 1);
    frame.fill(static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r));
    uint8_t luma[4] = {};
    path(frame.pixels(), luma, 4, 1, frame.pitch(), 4);
    // All four lanes must agree, or returning luma[0] alone would hide a bad one. ASSERT cannot be
    // used here because it needs a function that returns void.
    EXPECT_TRUE(luma[0] == luma[1] && luma[1] == luma[2] && luma[2] == luma[3]);
    return luma[0];
}

TEST(ExtractLuma, WorkedColours)
{
    // The two expected columns differ just for (0, 0, 250): 114 * 250 = 28500 is exactly halfway,
    // and the scalar routines give 29 where the four-pixel path gives 28. For (100, 150, 200) the
    // sum is 140750, which becomes 141 in both.
    struct Case {
        int r, g, b, scalar, simd;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},           {255, 255, 255, 255, 255}, {0, 0, 250, 29, 28},
        {255, 0, 0, 76, 76},       {0, 255, 0, 150, 150},     {0, 0, 255, 29, 29},
        {100, 150, 200, 141, 141},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rgb " << c.r << "," << c.g << "," << c.b);
        EXPECT_EQ(convertOne(extractLumaScalar, c.r, c.g, c.b), c.scalar);
        EXPECT_EQ(convertFour(extractLumaScalarSse2, c.r, c.g, c.b), c.scalar);
        EXPECT_EQ(convertFour(extractLumaSimd, c.r, c.g, c.b), c.simd);
    }
}

TEST(ExtractLuma, DispatchFollowsTheProbe)
{
    // (0, 0, 250) tells the paths apart.
    testdata::Frame frame(8, 2);
    // fill takes blue first. The width of 8 makes two whole groups of four, so one expected value
    // holds for the full row.
    frame.fill(250, 0, 0);
    uint8_t luma[16] = {};
    extractLuma(frame.pixels(), luma, 8, 2, frame.pitch(), 8);
    const int expected = simdAvailable() ? 28 : 29;
    for (uint8_t value : luma)
        EXPECT_EQ(value, expected);
}

#if defined(__i386__) || defined(__x86_64__)
TEST(ExtractLuma, ProbeTestsBitOneOfLeafOneEdx)
{
    EXPECT_EQ(simdAvailable(), (platform::cpuid(1).edx & 2u) != 0);
}
#endif

// Every pixel of odd widths, padded and negative pitches on both sides, with
// nothing touched outside either frame.
TEST(ExtractLuma, OddWidthsAndPitchesTouchOnlyTheFrame)
{
    struct Geometry {
        int width, height, sourcePitch, lumaPitch;
    };
    // Source pitches count bytes at four per pixel: 4 * 723 leaves four spare pixels after a row
    // of 719, and -12 is a tightly packed row of three with the rows running backwards in memory.
    const Geometry geometries[] = {
        {719, 3, 0, 719}, {719, 2, 4 * 723, 731},  {5, 4, 0, 5}, {5, 3, -4 * 7, 9},
        {4, 3, 0, 4},     {4, 2, 4 * 5, -6},       {3, 5, 0, 3}, {3, 2, -12, -3},
        {1, 3, 0, 1},     {2, 2, 4 * 3, 5},        {8, 1, 0, 8}, {13, 7, -4 * 13, 16},
        {720, 4, 0, 720}, {721, 3, 4 * 721, -721},
    };
    testdata::Random random(7);
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(testing::Message() << g.width << "x" << g.height << " pitch " << g.sourcePitch
                                        << " luma pitch " << g.lumaPitch);
        testdata::Frame source(g.width, g.height, g.sourcePitch);
        testdata::randomize(source, random.next());
        // Some colours whose exact value ends in one half.
        setColour(source, 0, 0, 0, 0, 250);
        setColour(source, g.width - 1, g.height - 1, 0, 0, 250);
        for (Path path : {Path(extractLumaScalar), Path(extractLumaSimd)}) {
            // Below four pixels the four-pixel path has no whole group and must round like the
            // scalar one. From four on, the lane model applies to the whole row, including the
            // three columns left over at width 719.
            const bool simd = path == Path(extractLumaSimd) && g.width >= 4;
            Plane luma(g.width, g.height, g.lumaPitch);
            path(source.pixels(), luma.data(), g.width, g.height, source.pitch(), luma.pitch());
            EXPECT_TRUE(source.guardIntact());
            EXPECT_TRUE(luma.guardIntact());
            int wrong = 0;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const uint8_t* p = source.pixel(x, y);
                    const int exact = exactTimes1000(p);
                    int expected;
                    // The lane model predicts halves too, so that path is checked on every pixel.
                    // Integer rounding cannot say which neighbour the scalar path picks for a
                    // half, so those pixels are skipped.
                    if (simd)
                        expected = simdLane(p);
                    else if (exact % 1000 == 500)
                        continue; // checked by the worked colours and the census
                    else
                        expected = (exact + 500) / 1000;
                    wrong += luma.at(x, y) != expected;
                }
            EXPECT_EQ(wrong, 0) << (simd ? "four-pixel path" : "scalar path");
        }
        // The packed-double kernel of the scalar path: the same bytes, halves included.
        Plane scalar(g.width, g.height, g.lumaPitch), packed(g.width, g.height, g.lumaPitch);
        extractLumaScalar(source.pixels(), scalar.data(), g.width, g.height, source.pitch(),
                          scalar.pitch());
        extractLumaScalarSse2(source.pixels(), packed.data(), g.width, g.height, source.pitch(),
                              packed.pitch());
        EXPECT_TRUE(source.guardIntact());
        EXPECT_TRUE(packed.guardIntact());
        int different = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                different += scalar.at(x, y) != packed.at(x, y);
        EXPECT_EQ(different, 0) << "packed-double kernel";
    }
}

// All 16.7M colours through both paths: they agree with the exact rounded value
// wherever it does not end in one half, and differ on a known set of halves.
TEST(ExtractLuma, PathsAgreeExceptOnHalves)
{
    // One frame holds all pairs of green and blue for a single red, with blue as x and green as y.
    // It is refilled for each red, so 256 rounds cover the colours without one huge frame.
    testdata::Frame source(256, 256);
    std::vector<uint8_t> scalar(256 * 256), packed(256 * 256), simd(256 * 256);
    int halves = 0, differ = 0, simdLower = 0, simdHigher = 0, wrong = 0, packedWrong = 0;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                setColour(source, b, g, r, g, b);
        extractLumaScalar(source.pixels(), scalar.data(), 256, 256, source.pitch(), 256);
        extractLumaSimd(source.pixels(), simd.data(), 256, 256, source.pitch(), 256);
        extractLumaScalarSse2(source.pixels(), packed.data(), 256, 256, source.pitch(), 256);
        // Whole buffers are compared, so this counts reds with a mismatch, not pixels.
        packedWrong += packed != scalar;
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const int i = 256 * g + b;
                const int exact = 299 * r + 587 * g + 114 * b;
                if (exact % 1000 == 500) {
                    ++halves;
                    // On a half both neighbours are accepted, and the counters record which was
                    // taken. At 28500 lower is 28; scalar 29 and simd 28 add one to differ and one
                    // to simdLower.
                    const int lower = exact / 1000;
                    wrong += (scalar[i] != lower && scalar[i] != lower + 1) ||
                             (simd[i] != lower && simd[i] != lower + 1);
                    differ += scalar[i] != simd[i];
                    simdLower += simd[i] < scalar[i];
                    simdHigher += simd[i] > scalar[i];
                } else {
                    const int rounded = (exact + 500) / 1000;
                    wrong += scalar[i] != rounded || simd[i] != rounded;
                }
            }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(packedWrong, 0);
    EXPECT_EQ(halves, 16782);
    // The next two counts split this one by direction: 6317 + 1797 = 8114. A change in the order
    // of the float operations or in the rounding of either path can shift them.
    EXPECT_EQ(differ, 8114);
    EXPECT_EQ(simdLower, 6317);
    EXPECT_EQ(simdHigher, 1797);
}

TEST(ExtractLuma, EmptyFramesWriteNothing)
{
    testdata::Frame source(4, 1);
    Plane luma(4, 1, 4);
    for (Path path : {Path(extractLumaScalar), Path(extractLumaScalarSse2), Path(extractLumaSimd),
                      Path(extractLuma)}) {
        path(source.pixels(), luma.data(), 0, 1, source.pitch(), 4);
        path(source.pixels(), luma.data(), 4, 0, source.pitch(), 4);
        path(source.pixels(), luma.data(), -4, 1, source.pitch(), 4);
    }
    // 0x5A is the value an unwritten Plane sample holds, so the first and last samples show
    // whether a call with a zero or negative size wrote there.
    EXPECT_EQ(luma.at(0, 0), 0x5A);
    EXPECT_EQ(luma.at(3, 0), 0x5A);
}

// Both paths' SSE2 versions against their scalar twins: random frames of odd
// sizes and pitches, with colours whose exact value ends in one half.
TEST(ExtractLuma, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    auto matches = [](ExtractLumaFn scalar, ExtractLumaFn tested) {
        // Seeded inside the lambda, so each pair of kernels sees the same frames and a failing
        // trial can be repeated.
        testdata::Random random(0x1D);
        for (int trial = 0; trial < 80; ++trial) {
            const int width = random.range(1, 41), height = random.range(1, 5);
            // Odd trials reverse the source rows and every third trial reverses the luma rows, so
            // the first four trials already cover all four sign combinations. Padding is zero to
            // two pixels: width 10 in trial 5 gives -48.
            testdata::Frame source(width, height, (trial % 2 ? -4 : 4) * (width + trial % 3));
            testdata::randomize(source, 50 + trial);
            setColour(source, 0, 0, 0, 0, 250);
            setColour(source, width - 1, height - 1, 0, 0, 250);
            const int lumaPitch = (trial % 3 ? 1 : -1) * (width + random.range(0, 5));
            Plane expected(width, height, lumaPitch), actual(width, height, lumaPitch);
            scalar(source.pixels(), expected.data(), width, height, source.pitch(), lumaPitch);
            tested(source.pixels(), actual.data(), width, height, source.pitch(), lumaPitch);
            ASSERT_TRUE(actual.sameAs(expected)) << width << "x" << height;
            ASSERT_TRUE(actual.guardIntact());
        }
    };
    testdata::KernelCheck<LumaKernels> check(lumaKernelFamily(), "luma");
    check.entry(&LumaKernels::doublePrecision, "doublePrecision", matches);
    check.entry(&LumaKernels::singlePrecision, "singlePrecision", matches);
}

} // namespace
