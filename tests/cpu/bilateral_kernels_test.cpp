#include "cpu/bilateral_kernels.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace bilateral;

std::vector<int32_t> randomTables(testdata::Random& random)
{
    std::vector<int32_t> tables(kMaxRadius * kTableSize);
    for (int32_t& t : tables) {
        // Mostly ordinary weights, some at the extremes 0 and 65536.
        const int pick = random.range(0, 9);
        t = pick == 0 ? 0 : pick == 1 ? 65536 : random.range(0, 65536);
    }
    return tables;
}

// Runs `kernel` on every row of a frame laid out as `destination`, from rows of
// `source` (with `margin` pixels either side for the horizontal neighbours).
void runRows(RowKernel kernel, testdata::Frame& destination, const std::vector<uint32_t>& source,
             int32_t sourcePitch, int32_t radius, bool horizontal, const int32_t* tables)
{
    for (int y = 0; y < destination.height(); ++y) {
        const uint32_t* centre = source.data() + static_cast<size_t>(sourcePitch) * (y + 3) + 3;
        const uint32_t* around[2 * kMaxRadius];
        for (int32_t k = 1; k <= radius; ++k) {
            const ptrdiff_t step = horizontal ? k : static_cast<ptrdiff_t>(sourcePitch) * k;
            around[2 * (k - 1)] = centre - step;
            around[2 * (k - 1) + 1] = centre + step;
        }
        kernel(destination.row(y), centre, around, radius, tables, destination.width());
    }
}

struct Level {
    SimdLevel level;
    RowKernel kernel;
};

std::vector<Level> simdKernels()
{
    std::vector<Level> levels;
    if (detectedSimdLevel() >= SimdLevel::SSE2)
        levels.push_back({SimdLevel::SSE2, filterRowSse2});
    if (detectedSimdLevel() >= SimdLevel::SSE41)
        levels.push_back({SimdLevel::SSE41, filterRowSse41});
#ifdef VYR_HAVE_AVX2
    if (detectedSimdLevel() >= SimdLevel::AVX2)
        levels.push_back({SimdLevel::AVX2, filterRowAvx2});
#endif
    return levels;
}

TEST(BilateralKernels, SimdMatchesScalarOnRandomRows)
{
    testdata::Random random(0xb11a7e5a1);
    const int widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 100};
    for (const Level& level : simdKernels()) {
        for (int width : widths) {
            const int height = random.range(1, 9);
            const int32_t radius = random.range(1, 3);
            const bool horizontal = random.range(0, 1) == 1;
            const std::vector<int32_t> tables = randomTables(random);
            const int32_t sourcePitch = width + 6;
            std::vector<uint32_t> source(static_cast<size_t>(sourcePitch) * (height + 6));
            // Pixels near each other in value now and then, so that small
            // differences (the big weights) occur too.
            const uint32_t base = static_cast<uint32_t>(random.next());
            for (uint32_t& p : source)
                p = random.range(0, 3) == 0
                        ? base ^ (static_cast<uint32_t>(random.next()) & 0x030303)
                        : static_cast<uint32_t>(random.next());
            const int pitches[] = {4 * width, 4 * width + 3, -(4 * width + 4), -(4 * width + 1)};
            for (int pitch : pitches) {
                testdata::Frame expected(width, height, pitch), actual(width, height, pitch);
                runRows(filterRowScalar, expected, source, sourcePitch, radius, horizontal,
                        tables.data());
                runRows(level.kernel, actual, source, sourcePitch, radius, horizontal,
                        tables.data());
                ASSERT_TRUE(actual.samePixels(expected))
                    << simdLevelName(level.level) << " width " << width << " pitch " << pitch
                    << " radius " << radius;
                ASSERT_TRUE(actual.guardIntact()) << simdLevelName(level.level) << " " << width;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(actual.pixel(x, y)[3], 0);
            }
        }
    }
}

// The largest sums the passes can form: every weight 65536 and values 255,
// and a centre of 0 against neighbours of 255 (the rounding term at its top).
TEST(BilateralKernels, ExtremeSumsAreExact)
{
    std::vector<int32_t> tables(kMaxRadius * kTableSize, 65536);
    const int width = 37;
    const struct {
        uint32_t centre, neighbour;
    } cases[] = {{0xFFFFFF, 0xFFFFFF},
                 {0x000000, 0xFFFFFF},
                 {0xFFFFFF, 0x000000},
                 {0x00FF00, 0xFF00FF},
                 {0x800001, 0x7F00FE}};
    for (const auto& c : cases) {
        std::vector<uint32_t> source(static_cast<size_t>(width + 6) * 7, c.neighbour);
        for (int x = 0; x < width; ++x)
            source[static_cast<size_t>(width + 6) * 3 + 3 + x] = c.centre;
        testdata::Frame expected(width, 1);
        runRows(filterRowScalar, expected, source, width + 6, 3, false, tables.data());
        // (65536 C + 6 * 65536 N + 7 * 32768) / (7 * 65536), channel by channel.
        for (int shift = 0; shift < 24; shift += 8) {
            const int64_t cv = (c.centre >> shift) & 0xFF, nv = (c.neighbour >> shift) & 0xFF;
            const int64_t want = (65536 * cv + 6 * 65536 * nv + 7 * 32768) / (7 * 65536);
            EXPECT_EQ(expected.pixel(0, 0)[shift / 8], want);
        }
        for (const Level& level : simdKernels()) {
            testdata::Frame actual(width, 1);
            runRows(level.kernel, actual, source, width + 6, 3, false, tables.data());
            EXPECT_TRUE(actual.samePixels(expected)) << simdLevelName(level.level);
        }
    }
}

// The vector kernels divide in double precision and truncate; that equals
// integer division for every 0 <= a < 2^31, 1 <= w < 2^31 (the argument is in
// bilateral_kernels_sse.h). Checked here on the whole range the passes use at
// its edges and on random pairs from the full 31-bit range.
TEST(BilateralKernels, DoubleDivisionIsExactFloorDivision)
{
    auto check = [](int64_t a, int64_t w) {
        const double q = static_cast<double>(a) / static_cast<double>(w);
        ASSERT_EQ(static_cast<int64_t>(q), a / w) << a << " / " << w;
    };
    testdata::Random random(42);
    for (int i = 0; i < 2000000; ++i) {
        const int64_t w = 1 + static_cast<int64_t>(random.next() % 0x7FFFFFFE);
        const int64_t a = static_cast<int64_t>(random.next() % 0x80000000);
        check(a, w);
        // Quotients that are just below, at and above an integer.
        const int64_t q = a / w;
        for (int64_t d : {-1, 0, 1}) {
            const int64_t b = q * w + d;
            if (b >= 0 && b < 0x80000000)
                check(b, w);
        }
    }
    // Every divisor the passes can form (65536 .. 7 * 65536) against the
    // numerators next to each multiple.
    for (int64_t w = 65536; w <= 7 * 65536; ++w)
        for (int64_t q : {0, 1, 127, 254, 255})
            for (int64_t d : {-1, 0, 1}) {
                const int64_t a = q * w + d;
                if (a >= 0)
                    check(a, w);
            }
    check(0x7FFFFFFF, 1);
    check(0x7FFFFFFF, 0x7FFFFFFF);
    check(0x7FFFFFFE, 0x7FFFFFFF);
}

} // namespace
