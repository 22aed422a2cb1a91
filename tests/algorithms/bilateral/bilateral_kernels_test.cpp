#include "algorithms/bilateral/bilateral_kernels.h"

#include "support/kernel_check.h"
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

void filterRowMatches(RowKernel scalar, RowKernel tested)
{
    testdata::Random random(0xb11a7e5a1);
    const int widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 100};
    {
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
                runRows(scalar, expected, source, sourcePitch, radius, horizontal, tables.data());
                runRows(tested, actual, source, sourcePitch, radius, horizontal, tables.data());
                ASSERT_TRUE(actual.samePixels(expected))
                    << "width " << width << " pitch " << pitch << " radius " << radius;
                ASSERT_TRUE(actual.guardIntact()) << width;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(actual.pixel(x, y)[3], 0);
            }
        }
    }
}

void pairWeightsMatch(PairWeightsKernel scalar, PairWeightsKernel tested)
{
    testdata::Random random(0x9a1c);
    const std::vector<int32_t> tables = randomTables(random);
    {
        for (int count : {1, 3, 7, 8, 9, 16, 23, 64, 101}) {
            const ptrdiff_t stride = count + 5;
            std::vector<uint32_t> a(count), b(count);
            for (int i = 0; i < count; ++i) {
                a[i] = static_cast<uint32_t>(random.next());
                b[i] = random.range(0, 1) ? a[i] ^ 0x010203 : static_cast<uint32_t>(random.next());
            }
            const int32_t* table = tables.data() + kTableSize * random.range(0, 2) + kTableCentre;
            // Sentinels around and between the planes catch stray writes.
            std::vector<int32_t> expected(3 * stride + 8, -7), actual(3 * stride + 8, -7);
            scalar(expected.data() + 4, stride, a.data(), b.data(), table, count);
            tested(actual.data() + 4, stride, a.data(), b.data(), table, count);
            ASSERT_EQ(actual, expected) << "count " << count;
            EXPECT_EQ(expected[4 + count], -7);
            // The scalar twin itself: the last pair's blue and red weights.
            const int x = count - 1;
            const int blue = int(b[x] & 0xFF) - int(a[x] & 0xFF);
            const int red = int((b[x] >> 16) & 0xFF) - int((a[x] >> 16) & 0xFF);
            EXPECT_EQ(expected[4 + x], table[blue]);
            EXPECT_EQ(expected[4 + 2 * stride + x], table[red]);
        }
    }
}

void averageMatches(AverageKernel scalar, AverageKernel tested)
{
    testdata::Random random(0xa7e);
    {
        // Many pixels in the last rows: quotients within 2^-17 of an integer,
        // where the single-precision estimate needs its correction, occur
        // about once in 10^5 channels.
        for (int width : {1, 2, 5, 8, 11, 17, 40, 333, 200003, 200003}) {
            const int32_t count = 2 * random.range(1, 3);
            const ptrdiff_t stride = width + 3;
            std::vector<uint32_t> centre(width);
            std::vector<std::vector<uint32_t>> rows(count, std::vector<uint32_t>(width));
            std::vector<std::vector<int32_t>> planes(count, std::vector<int32_t>(3 * stride));
            for (auto& p : centre)
                p = static_cast<uint32_t>(random.next());
            for (auto& row : rows)
                for (auto& p : row)
                    p = static_cast<uint32_t>(random.next());
            for (auto& plane : planes)
                for (auto& w : plane) {
                    const int pick = random.range(0, 5);
                    w = pick == 0 ? 0 : pick == 1 ? 65536 : random.range(0, 65536);
                }
            const uint32_t* neighbours[2 * kMaxRadius];
            const int32_t* weights[2 * kMaxRadius];
            for (int32_t i = 0; i < count; ++i) {
                neighbours[i] = rows[i].data();
                weights[i] = planes[i].data();
            }
            for (int pitch : {4 * width, 4 * width + 1, -(4 * width + 6)}) {
                testdata::Frame expected(width, 1, pitch), actual(width, 1, pitch);
                scalar(expected.row(0), centre.data(), neighbours, weights, stride, count, width);
                tested(actual.row(0), centre.data(), neighbours, weights, stride, count, width);
                ASSERT_TRUE(actual.samePixels(expected)) << "width " << width;
                ASSERT_TRUE(actual.guardIntact());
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
        for (SimdLevel level : {SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
            testdata::Frame actual(width, 1);
            runRows(kernels(level).filterRow, actual, source, width + 6, 3, false, tables.data());
            EXPECT_TRUE(actual.samePixels(expected)) << simdLevelName(level);
        }
    }
}

// The vector kernels divide in single precision and correct the truncated
// quotient once against the integer remainder (the argument is in
// bilateral_kernels_x86.h). Each level's own division, for every divisor the
// passes can form and the numerators next to each multiple, and for random
// pairs within the passes' bound a <= 256 w.
void divisionIsExact(DivideKernel scalar, DivideKernel tested)
{
    std::vector<int32_t> a, w;
    for (int32_t divisor = 65536; divisor <= 7 * 65536; ++divisor)
        for (int32_t q : {0, 1, 2, 127, 128, 254, 255, 256})
            for (int32_t d : {-1, 0, 1, divisor / 2}) {
                const int64_t numerator = int64_t(q) * divisor + d;
                if (numerator >= 0 && numerator <= int64_t(256) * divisor) {
                    a.push_back(static_cast<int32_t>(numerator));
                    w.push_back(divisor);
                }
            }
    testdata::Random random(42);
    for (int i = 0; i < 1000000; ++i) {
        const int32_t divisor = random.range(1, 7 * 65536);
        w.push_back(divisor);
        a.push_back(static_cast<int32_t>(random.next() % (uint64_t(256) * divisor + 1)));
    }
    const int32_t count = static_cast<int32_t>(a.size());
    testdata::GuardedArray<int32_t> expected(count), actual(count);
    scalar(expected.data(), a.data(), w.data(), count);
    tested(actual.data(), a.data(), w.data(), count);
    for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(actual[i], expected[i]) << a[i] << " / " << w[i];
    ASSERT_TRUE(actual.guardIntact());
    // The scalar twin is the integer division itself.
    EXPECT_EQ(expected[count - 1], a[count - 1] / w[count - 1]);
}

// Every kernel that a level installs anew against its scalar twin.
TEST(BilateralKernels, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<Kernels> check(kernelFamily(), "bilateral");
    check.entry(&Kernels::filterRow, "filterRow", filterRowMatches);
    check.entry(&Kernels::pairWeights, "pairWeights", pairWeightsMatch);
    check.entry(&Kernels::average, "average", averageMatches);
    check.entry(&Kernels::divide, "divide", divisionIsExact);
}

} // namespace
