#include "analysis/mad.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

float estimateOf(const std::vector<uint8_t>& plane, int width, int height)
{
    NE::MAD mad;
    mad.init(width, height);
    mad.estimate(plane.data(), 0, 0);
    float level = -1, second = -1, third = -1;
    mad.getResults(&level, &second, &third);
    return level;
}

// A 2-row plane whose mixed differences have the given magnitudes: the first
// row is flat, so c[i] is minus the i-th horizontal difference of the second
// row (the first of them taken against the end of the first row).
std::vector<uint8_t> planeWithMagnitudes(const std::vector<int>& magnitudes)
{
    const int width = static_cast<int>(magnitudes.size());
    std::vector<uint8_t> plane(2 * width, 128);
    int value = 128;
    for (int i = 0; i < width; ++i) {
        value += value > 128 ? -magnitudes[i] : magnitudes[i];
        plane[width + i] = static_cast<uint8_t>(value);
    }
    return plane;
}

// The median straight from its definition: the plane as one line, the first
// horizontal difference 0, the magnitudes sorted, the one at position n/2.
int referenceMedian(const std::vector<uint8_t>& plane, int width, int height)
{
    const int count = width * height;
    auto horizontal = [&](int i) { return i == 0 ? 0 : plane[i] - plane[i - 1]; };
    std::vector<int> magnitudes;
    for (int i = 0; i + width < count; ++i)
        magnitudes.push_back(std::abs(horizontal(i) - horizontal(i + width)));
    const size_t target = magnitudes.size() / 2;
    if (target == 0)
        return 0;
    std::sort(magnitudes.begin(), magnitudes.end());
    return magnitudes[target - 1];
}

TEST(MAD, CalibrationOfSmallMedians)
{
    const float levels[] = {1.0618740f, 0.5006107f, 2.0630956f, 3.6255803f, 5.1880651f};
    for (int m = 0; m < 5; ++m)
        EXPECT_FLOAT_EQ(NE::MAD::levelOfMedian(m), levels[m]) << "m " << m;
    EXPECT_FLOAT_EQ(NE::MAD::levelOfMedian(510), 795.8052f);
}

TEST(MAD, LowerMedianOfTheMagnitudes)
{
    struct Case {
        const char* what;
        std::vector<int> magnitudes;
        int median;
    };
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0}, 0},
        {"too few zeros, enough at most one", {0, 1, 1, 1}, 1},
        {"half are zero", {0, 0, 7, 9}, 0},
        {"m = 2", {0, 2, 2, 7}, 2},
        {"m = 3", {3, 9, 3, 0, 3, 9}, 3},
        {"m = 4", {4, 4, 4, 1, 9, 9, 9}, 4},
        {"n even: position n/2", {5, 1, 9, 3}, 3},
        {"n odd: one below the middle", {5, 1, 9, 3, 7}, 3},
        {"single difference: target 0", {9}, 0},
        {"large magnitudes", {100, 127, 90, 127, 100, 127}, 100},
    };
    for (const Case& c : cases) {
        const int width = static_cast<int>(c.magnitudes.size());
        const std::vector<uint8_t> plane = planeWithMagnitudes(c.magnitudes);
        ASSERT_EQ(referenceMedian(plane, width, 2), c.median) << c.what; // the construction
        EXPECT_EQ(estimateOf(plane, width, 2), NE::MAD::levelOfMedian(c.median)) << c.what;
    }
}

TEST(MAD, ConstantPlaneIsNotZero)
{
    for (uint8_t value : {0, 77, 255}) {
        const std::vector<uint8_t> plane(720 * 576, value);
        EXPECT_FLOAT_EQ(estimateOf(plane, 720, 576), 1.0618740f);
    }
}

TEST(MAD, CheckerboardReachesTheTopBin)
{
    // Rows alternate 0/255 and each row starts with the other value: every
    // mixed difference away from the start is +-510.
    const int width = 4, height = 2;
    const std::vector<uint8_t> plane = {0, 255, 0, 255, 255, 0, 255, 0};
    EXPECT_EQ(estimateOf(plane, width, height), NE::MAD::levelOfMedian(510));
}

TEST(MAD, RowStartsAndTheFirstDifferenceTakePart)
{
    // One column: every horizontal difference is a wrap-around from the row
    // above. r = 0 0 3 -3 0, magnitudes 0 3 6 3: m = 3.
    EXPECT_EQ(estimateOf({0, 0, 3, 0, 0}, 1, 5), NE::MAD::levelOfMedian(3));
    // r[0] is 0, not a difference against a black pixel before the plane:
    // magnitudes |0 - 0| and |-50 - 0| give m = 0 (it would be 50 otherwise).
    EXPECT_EQ(estimateOf({60, 10, 10, 10}, 2, 2), NE::MAD::levelOfMedian(0));
}

TEST(MAD, MatchesTheSortedMedianOnRandomPlanes)
{
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::AVX2}) {
        testdata::SimdLimit limit(level); // the estimator picks its kernels in init
        testdata::Random random(2024);
        for (int trial = 0; trial < 400; ++trial) {
            const int width = random.range(1, 40), height = random.range(1, 11);
            // Narrow value ranges make ties and small medians likely.
            const int spread = trial % 4 == 0 ? 255 : random.range(1, 6);
            std::vector<uint8_t> plane(width * height);
            for (uint8_t& v : plane)
                v = static_cast<uint8_t>(trial % 4 == 0
                                             ? random.range(0, 255)
                                             : 100 + random.range(0, spread) - spread / 2);
            const int median = referenceMedian(plane, width, height);
            ASSERT_EQ(estimateOf(plane, width, height), NE::MAD::levelOfMedian(median))
                << width << "x" << height << " trial " << trial << " " << simdLevelName(level);
        }
    }
}

TEST(MAD, DegeneratePlanesGiveTheLevelOfAZeroMedian)
{
    struct Size {
        int width, height;
    };
    for (Size s : {Size{1, 1}, Size{7, 1}, Size{1, 2}}) {
        std::vector<uint8_t> plane(s.width * s.height, 9);
        plane[0] = 250;
        EXPECT_EQ(estimateOf(plane, s.width, s.height), NE::MAD::levelOfMedian(0))
            << s.width << "x" << s.height;
    }
    // Without pixels there is nothing to measure: the level stays at the 0 of init.
    const uint8_t none = 0;
    for (Size s : {Size{0, 0}, Size{0, 5}, Size{5, 0}})
        EXPECT_EQ(estimateOf({none}, s.width, s.height), 0.0f) << s.width << "x" << s.height;
}

TEST(MAD, ResultsAcrossTheLifecycle)
{
    NE::MAD mad;
    const std::vector<uint8_t> plane = planeWithMagnitudes({4, 4, 4, 4});
    float a = -1, b = -1, c = -1;

    // Before init there is no work array: nothing is measured.
    mad.estimate(plane.data(), 0, 0);
    mad.getResults(&a, &b, &c);
    EXPECT_EQ(a, 0.0f);

    mad.init(4, 2);
    EXPECT_EQ(mad.width, 4);
    EXPECT_EQ(mad.height, 2);
    EXPECT_EQ(mad.pixelCount, 8);
    mad.getResults(&a, &b, &c);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);

    mad.estimate(plane.data(), 0, 0);
    mad.getResults(&a, &b, &c);
    EXPECT_EQ(a, NE::MAD::levelOfMedian(4));
    EXPECT_EQ(b, 0.0f);

    // After release the result stays and estimate does nothing.
    mad.release();
    const std::vector<uint8_t> flat(8, 3);
    mad.estimate(flat.data(), 0, 0);
    mad.getResults(&a, &b, &c);
    EXPECT_EQ(a, NE::MAD::levelOfMedian(4));

    // A new run with another size.
    mad.init(3, 3);
    mad.getResults(&a, &b, &c);
    EXPECT_EQ(a, 0.0f);
    const std::vector<uint8_t> column = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    mad.estimate(column.data(), 0, 0);
    mad.getResults(&a, &b, &c);
    EXPECT_EQ(a, NE::MAD::levelOfMedian(0));
}

// A second init, with or without release, measures like a new estimator:
// the work array of the run before leaves no trace.
TEST(MAD, EveryInitMeasuresLikeANewEstimator)
{
    struct Case {
        int firstWidth, firstHeight, width, height;
        bool releaseBetween;
    };
    const Case cases[] = {{64, 48, 33, 17, false}, {7, 5, 130, 90, true}, {1, 1, 67, 85, false},
                          {67, 85, 1, 2, true},    {40, 2, 3, 90, false}, {96, 64, 96, 64, false}};
    testdata::Random random(41);
    auto plane = [&](int width, int height) {
        std::vector<uint8_t> p(static_cast<size_t>(width) * height);
        for (uint8_t& v : p)
            v = static_cast<uint8_t>(random.range(0, 255));
        return p;
    };
    auto countsOf = [](const NE::MAD& m) {
        return std::vector<uint32_t>(m.magnitudeCounts(), m.magnitudeCounts() + 512);
    };
    auto levelOf = [](NE::MAD& m) {
        float level = -1, second = -1, third = -1;
        m.getResults(&level, &second, &third);
        return level;
    };
    for (const Case& c : cases) {
        NE::MAD mad;
        mad.init(c.firstWidth, c.firstHeight);
        mad.estimate(plane(c.firstWidth, c.firstHeight).data(), 0, 0);
        if (c.releaseBetween)
            mad.release();
        mad.init(c.width, c.height);
        NE::MAD fresh;
        fresh.init(c.width, c.height);
        const std::vector<uint8_t> next = plane(c.width, c.height);
        mad.estimate(next.data(), 0, 0);
        fresh.estimate(next.data(), 0, 0);
        EXPECT_EQ(countsOf(mad), countsOf(fresh))
            << c.firstWidth << "x" << c.firstHeight << " then " << c.width << "x" << c.height;
        EXPECT_EQ(levelOf(mad), levelOf(fresh));
    }
}

TEST(MAD, ImpossibleSizesThrowOutOfMemory)
{
    NE::MAD mad;
    EXPECT_THROW(mad.init(65536, 65536), std::bad_alloc);
    EXPECT_THROW(mad.init(46341, 46341), std::bad_alloc);
    EXPECT_THROW(mad.init(-1, 5), std::bad_alloc);
    EXPECT_THROW(mad.init(5, -1), std::bad_alloc);
    EXPECT_THROW(mad.init(2147483647, 2), std::bad_alloc);
}

} // namespace
