/*
 * Checks the vector row kernels of the bilateral filter against their scalar twins on random input
 * from fixed seeds, so that a failure repeats. The whole-row kernels go through runRows, which
 * builds the neighbour pointers from a source with a margin; the weight and averaging kernels are
 * called directly on separate planes. The scalar code is the reference, so a few tests also check
 * it against formulas worked out in the test. The last test takes the division step alone and
 * compares it with integer division.
 */
#include "cpu/bilateral_kernels.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace bilateral;

// One table of kTableSize weights per neighbour distance, laid end to end. The entries are
// independent, so a kernel that picks the wrong distance, or the wrong sign of a difference, is
// very likely to give other pixels.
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
        // sourcePitch counts pixels, not bytes. The 3 rows and 3 columns skipped here are the
        // margin for radius 3, so the source must hold height + 6 rows of at least width + 6
        // pixels.
        const uint32_t* centre = source.data() + static_cast<size_t>(sourcePitch) * (y + 3) + 3;
        const uint32_t* around[2 * kMaxRadius];
        for (int32_t k = 1; k <= radius; ++k) {
            const ptrdiff_t step = horizontal ? k : static_cast<ptrdiff_t>(sourcePitch) * k;
            // Neighbours go in pairs by distance: for radius 2 the order is -1, +1, -2, +2. Only
            // the first 2 * radius entries are set, and the kernel must read no further.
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
    // Levels above the processor's own are left out, since running them would be an illegal
    // instruction. With no vector level the list is empty and the loops over it do nothing.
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
            // Three margin pixels on both sides, whatever the radius, to match the fixed offset in
            // runRows.
            const int32_t sourcePitch = width + 6;
            std::vector<uint32_t> source(static_cast<size_t>(sourcePitch) * (height + 6));
            // Pixels near each other in value now and then, so that small
            // differences (the big weights) occur too.
            const uint32_t base = static_cast<uint32_t>(random.next());
            // A quarter of the pixels differ from base only in the low two bits of a channel, so
            // two of them are at most 3 apart per channel: a base channel of 0x50 gives 0x50 to
            // 0x53.
            for (uint32_t& p : source)
                p = random.range(0, 3) == 0
                        ? base ^ (static_cast<uint32_t>(random.next()) & 0x030303)
                        : static_cast<uint32_t>(random.next());
            // The odd pitches put rows at addresses that are not multiples of 4, which aligned
            // stores would not survive; the negative ones run bottom-up.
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
                // The source's fourth bytes are mostly random, so a zero here shows that the
                // kernel clears that byte instead of passing it through.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(actual.pixel(x, y)[3], 0);
            }
        }
    }
}

// The two kernels are tested apart: average gets random weight planes rather than the output of
// pairWeights, so an error in one can't hide or cause a failure in the other.
struct PairLevel {
    SimdLevel level;
    PairWeightsKernel pairWeights;
    AverageKernel average;
};

std::vector<PairLevel> pairKernels()
{
    std::vector<PairLevel> levels;
    // Each level's table entries, as kernelsFor fills them.
    for (SimdLevel level : {SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2})
        if (level <= detectedSimdLevel()) {
            const Kernels k = kernelsFor(level);
            levels.push_back({level, k.pairWeights, k.average});
        }
    return levels;
}

TEST(BilateralKernels, PairWeightsMatchScalar)
{
    testdata::Random random(0x9a1c);
    const std::vector<int32_t> tables = randomTables(random);
    for (const PairLevel& level : pairKernels())
        for (int count : {1, 3, 7, 8, 9, 16, 23, 64, 101}) {
            // Five unused entries separate the blue, green and red planes. With the 4 entries in
            // front, the planes start at 4, 4 + stride and 4 + 2 * stride.
            const ptrdiff_t stride = count + 5;
            std::vector<uint32_t> a(count), b(count);
            for (int i = 0; i < count; ++i) {
                a[i] = static_cast<uint32_t>(random.next());
                // Half of the pairs are close: the XOR moves red by 1, green by 2 and blue by 1 or
                // 3, up or down depending on the bits of a.
                b[i] = random.range(0, 1) ? a[i] ^ 0x010203 : static_cast<uint32_t>(random.next());
            }
            // The pointer is to the middle of one distance's table, because the index is a signed
            // difference from -255 to 255.
            const int32_t* table = tables.data() + kTableSize * random.range(0, 2) + kTableCentre;
            // Sentinels around and between the planes catch stray writes.
            std::vector<int32_t> expected(3 * stride + 8, -7), actual(3 * stride + 8, -7);
            pairWeightsScalar(expected.data() + 4, stride, a.data(), b.data(), table, count);
            level.pairWeights(actual.data() + 4, stride, a.data(), b.data(), table, count);
            ASSERT_EQ(actual, expected) << simdLevelName(level.level) << " count " << count;
            // Comparing the two buffers would miss a stray write that both kernels make, so the
            // entry just past the scalar's first plane is checked on its own. No weight is
            // negative, so -7 can't be a result.
            EXPECT_EQ(expected[4 + count], -7);
            // The scalar twin itself: the last pair's blue and red weights.
            const int x = count - 1;
            const int blue = int(b[x] & 0xFF) - int(a[x] & 0xFF);
            const int red = int((b[x] >> 16) & 0xFF) - int((a[x] >> 16) & 0xFF);
            // The difference is b minus a. The random tables are not symmetric, so swapping the
            // operands would normally show.
            EXPECT_EQ(expected[4 + x], table[blue]);
            EXPECT_EQ(expected[4 + 2 * stride + x], table[red]);
        }
}

TEST(BilateralKernels, AverageMatchesScalar)
{
    testdata::Random random(0xa7e);
    for (const PairLevel& level : pairKernels())
        // Many pixels in the last rows: quotients within 2^-17 of an integer,
        // where the single-precision estimate needs its correction, occur
        // about once in 10^5 channels.
        for (int width : {1, 2, 5, 8, 11, 17, 40, 333, 200003, 200003}) {
            // Neighbours come in pairs, so 2, 4 or 6 of them. The two widths of 200003 give about
            // 1.2 million channels per level, enough for roughly a dozen of the rare quotients.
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
                averageScalar(expected.row(0), centre.data(), neighbours, weights, stride, count,
                              width);
                level.average(actual.row(0), centre.data(), neighbours, weights, stride, count,
                              width);
                ASSERT_TRUE(actual.samePixels(expected))
                    << simdLevelName(level.level) << " width " << width;
                ASSERT_TRUE(actual.guardIntact());
            }
        }
}

// The largest sums the passes can form: every weight 65536 and values 255,
// and a centre of 0 against neighbours of 255 (the rounding term at its top).
TEST(BilateralKernels, ExtremeSumsAreExact)
{
    // With a full weight for every difference, the table index no longer matters and the result
    // depends on the sums alone.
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
        // Seven rows are one output row plus the margin. Only row 3 gets the centre value, so the
        // vertical pass finds the neighbour value in all six neighbours; a horizontal pass would
        // meet centre pixels as well.
        std::vector<uint32_t> source(static_cast<size_t>(width + 6) * 7, c.neighbour);
        for (int x = 0; x < width; ++x)
            source[static_cast<size_t>(width + 6) * 3 + 3 + x] = c.centre;
        testdata::Frame expected(width, 1);
        runRows(filterRowScalar, expected, source, width + 6, 3, false, tables.data());
        // (65536 C + 6 * 65536 N + 7 * 32768) / (7 * 65536), channel by channel.
        for (int shift = 0; shift < 24; shift += 8) {
            const int64_t cv = (c.centre >> shift) & 0xFF, nv = (c.neighbour >> shift) & 0xFF;
            // Adding half the divisor rounds to nearest. Centre 0 with neighbours 255 gives 6 *
            // 255 / 7 = 218.57, so 219; centre 1 with neighbours 254 gives 217.86, so 218.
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

// The vector kernels divide in single precision and correct the truncated
// quotient once against the integer remainder (the argument is in
// bilateral_kernels_sse.h). The same steps in scalar code, for every divisor
// the passes can form and the numerators next to each multiple, and for
// random pairs within the passes' bound a <= 256 w.
int32_t correctedQuotient(int32_t a, int32_t w)
{
    // Numerators above 2^24 may be rounded on conversion to float. For w = 458752 and a = 256 * w
    // - 1 = 117440511, the float is 117440512 and the estimate 256; the remainder of -1 then
    // brings it down to 255.
    int32_t q = static_cast<int32_t>(static_cast<float>(a) / static_cast<float>(w));
    const int32_t r = a - q * w;
    if (r < 0)
        --q;
    else if (r >= w)
        ++q;
    return q;
}

TEST(BilateralKernels, SinglePrecisionDivisionIsExactOnce)
{
    // The centre always counts 65536 and up to six neighbours add at most 65536 each, which gives
    // this range of divisors.
    for (int32_t w = 65536; w <= 7 * 65536; ++w)
        for (int32_t q : {0, 1, 2, 127, 128, 254, 255, 256})
            for (int32_t d : {-1, 0, 1, w / 2}) {
                const int64_t a = int64_t(q) * w + d;
                // Drops the combinations outside the bound, such as q = 0 with d = -1, or q = 256
                // with d = 1.
                if (a >= 0 && a <= int64_t(256) * w) {
                    ASSERT_EQ(correctedQuotient(static_cast<int32_t>(a), w), a / w)
                        << a << " / " << w;
                }
            }
    testdata::Random random(42);
    for (int i = 0; i < 1000000; ++i) {
        const int32_t w = random.range(1, 7 * 65536);
        // The + 1 makes the upper bound 256 * w itself a possible numerator. The divisors here
        // start at 1, below what the passes form.
        const int32_t a = static_cast<int32_t>(random.next() % (uint64_t(256) * w + 1));
        ASSERT_EQ(correctedQuotient(a, w), a / w) << a << " / " << w;
    }
}

} // namespace
