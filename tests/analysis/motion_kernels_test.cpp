/*
 * Compares the motion kernels of the instruction-set levels with their scalar twins on random
 * planes and vectors, then holds the scalar kernels to values worked out by hand. A KernelCheck
 * takes each kernel's member pointer with a comparison function, which draws its inputs from a
 * generator with a fixed seed and gives the scalar and the tested function the same data. Kernels
 * that write do so into guarded arrays, so a write outside the output shows as well as a wrong
 * value. The comparisons trust the scalar results, so only the formula test ties those to known
 * numbers.
 */
#include "analysis/motion_kernels.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A plane of 12-bit samples (extremes common in some trials) with room
// around it for the positions the kernels read.
struct RandomPlane {
    RandomPlane(testdata::Random& random, int32_t stride, int32_t rows, bool extremes)
        : stride(stride), samples(static_cast<size_t>(stride) * rows)
    {
        // With extremes, two planes can differ by 4095 at a sample, and 64 such differences sum to
        // 262080, more than 16 bits hold.
        for (uint16_t& s : samples)
            s = static_cast<uint16_t>(extremes ? (random.range(0, 1) ? 4095 : 0)
                                               : random.range(0, 4095));
    }
    int32_t stride;
    std::vector<uint16_t> samples;
};

void blockSadsMatch(MotionBlockSadFn scalar, MotionBlockSadFn tested, uint64_t seed)
{
    testdata::Random random(seed);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t stride = random.range(9, 40);
        const RandomPlane a(random, stride, 9, trial % 4 == 0),
            b(random, stride, 9, trial % 3 == 0);
        EXPECT_EQ(scalar(a.samples.data(), b.samples.data(), stride),
                  tested(a.samples.data(), b.samples.data(), stride))
            << "trial " << trial;
    }
}

void quarterSadsMatch(MotionBlockSadQuarterFn scalar, MotionBlockSadQuarterFn tested)
{
    testdata::Random random(6);
    for (int trial = 0; trial < 400; ++trial) {
        // A fractional phase may need samples to the right of and below the 8x8 block, so the
        // planes have at least nine columns and nine rows.
        const int32_t stride = random.range(9, 40);
        const RandomPlane a(random, stride, 9, trial % 4 == 0),
            b(random, stride, 9, trial % 3 == 0);
        const int32_t fx = random.range(0, 3), fy = random.range(0, 3);
        EXPECT_EQ(scalar(a.samples.data(), b.samples.data(), stride, fx, fy),
                  tested(a.samples.data(), b.samples.data(), stride, fx, fy))
            << "trial " << trial << " phase " << fx << "," << fy;
    }
}

// Runs of 1 to 8 rows of blocks with random vectors that reach anywhere in a
// reference with a margin around them; outputs in guarded storage with a gap
// between the rows.
void compensatedRowsMatch(MotionCompensateRowFn scalar, MotionCompensateRowFn tested)
{
    testdata::Random random(7);
    constexpr int32_t margin = 12;
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t blocks = random.range(1, 9), rows = random.range(1, kMotionBlock);
        const int32_t stride = kMotionBlock * blocks + 2 * margin + random.range(0, 5);
        const RandomPlane reference(random, stride, 2 * margin + rows, trial % 5 == 0);
        std::vector<MotionVector> vectors(blocks);
        // Vectors are in quarter samples, from -44 to 40, so a block moves by -11 to 10 whole
        // samples. In the margin of 12 that leaves one sample before the moved block and two after
        // it for interpolation. Every seventh trial draws multiples of 4, which have phase 0 on
        // both axes.
        for (MotionVector& v : vectors)
            v = trial % 7 == 0
                    ? MotionVector{static_cast<int16_t>(4 * random.range(-margin + 1, margin - 2)),
                                   static_cast<int16_t>(4 * random.range(-margin + 1, margin - 2))}
                    : MotionVector{
                          static_cast<int16_t>(random.range(-4 * (margin - 1), 4 * (margin - 2))),
                          static_cast<int16_t>(random.range(-4 * (margin - 1), 4 * (margin - 2)))};
        const int32_t outStride = kMotionBlock * blocks + random.range(0, 3);
        // The last row has no gap after it, so no unused samples at the end can hide an overrun.
        // Two blocks, three rows and a stride of 18 need 18 * 2 + 16 = 52 samples.
        const size_t outSize = static_cast<size_t>(outStride) * (rows - 1) + kMotionBlock * blocks;
        testdata::GuardedArray<uint16_t> expected(outSize), actual(outSize);
        // The gaps between the rows hold the same guard in both.
        const uint16_t* origin =
            reference.samples.data() + static_cast<size_t>(margin) * stride + margin;
        scalar(CompensateRow{origin, stride, 0, rows, vectors.data(), blocks, expected.data(),
                             outStride});
        tested(CompensateRow{origin, stride, 0, rows, vectors.data(), blocks, actual.data(),
                             outStride});
        EXPECT_TRUE(actual.guardIntact()) << "trial " << trial;
        EXPECT_TRUE(actual == expected) << "trial " << trial << ", " << blocks << " blocks";
    }
}

// Rows of every width, odd ones included (the last sample stands in for the
// one past it).
void halvedRowsMatch(MotionHalveRowFn scalar, MotionHalveRowFn tested)
{
    testdata::Random random(8);
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t rowWidth = random.range(1, 90), width = (rowWidth + 1) / 2;
        // The second row starts right after the first, so for an odd width a read past the first
        // row's end picks up the second row's first sample instead of the repeated last one, and
        // the results can differ.
        const RandomPlane rows(random, rowWidth, 2, trial % 4 == 0);
        testdata::GuardedArray<uint16_t> expected(width), actual(width);
        scalar(rows.samples.data(), rows.samples.data() + rowWidth, expected.data(), width,
               rowWidth);
        tested(rows.samples.data(), rows.samples.data() + rowWidth, actual.data(), width, rowWidth);
        EXPECT_TRUE(actual.guardIntact()) << "trial " << trial;
        EXPECT_TRUE(actual == expected) << "trial " << trial << ", width " << rowWidth;
    }
}

// A level of random geometry over planes with a border: the reference the
// current plane moved by a few samples with noise added (and a random patch),
// the vectors of the level above, of the frame before and of the search
// random (often equal, to the pass's ties and repeats), a random penalty.
struct RandomLevel {
    RandomLevel(testdata::Random& random, bool top)
    {
        border = random.range(0, 1) ? 16 : 20;
        width = random.range(8, 70);
        height = random.range(8, 44);
        stride = width + 2 * border + random.range(0, 3);
        const int32_t rows = height + 2 * border;
        current.resize(static_cast<size_t>(stride) * rows);
        reference.resize(current.size());
        const int32_t dx = random.range(-3, 3), dy = random.range(-3, 3);
        // The pattern stays within 12 bits: the largest sample is 511 * 8 + 7 = 4095.
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < stride; ++x)
                current[static_cast<size_t>(y) * stride + x] = static_cast<uint16_t>(
                    (x * 37 + y * 11) % 512 * 8 + random.range(0, 7));
        // This needs a second pass, since the reference reads current samples at moved places,
        // which may lie in rows further down.
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < stride; ++x) {
                const int32_t sx = std::min(std::max(x + dx, 0), stride - 1);
                const int32_t sy = std::min(std::max(y + dy, 0), rows - 1);
                const bool patch = x > stride / 2 && y < rows / 3;
                reference[static_cast<size_t>(y) * stride + x] = static_cast<uint16_t>(
                    patch ? random.range(0, 4095)
                          : std::min(current[static_cast<size_t>(sy) * stride + sx] +
                                         random.range(0, 40),
                                     4095));
            }
        wide = (width + 7) / 8;
        high = (height + 7) / 8;
        level = random.range(0, 3);
        // About one vector in three is the shared scale * dx, scale * dy; the others are random,
        // each component within reach. With dx 2 and a scale of 8 the shared x is 16.
        auto vectors = [&](size_t count, int32_t reach, int32_t scale) {
            std::vector<MotionVector> v(count);
            for (MotionVector& m : v)
                m = random.range(0, 2) == 0
                        ? MotionVector{static_cast<int16_t>(scale * dx), static_cast<int16_t>(scale * dy)}
                        : MotionVector{static_cast<int16_t>(random.range(-reach, reach)),
                                       static_cast<int16_t>(random.range(-reach, reach))};
            return v;
        };
        // Halving rounds up so that every block has a parent: with 9 blocks across, block 8
        // belongs to parent 4 of 0 to 4.
        parentWide = (wide + 1) / 2;
        parentHigh = (high + 1) / 2;
        if (!top)
            parent = vectors(static_cast<size_t>(parentWide) * parentHigh, border / 2, 1);
        // The last grid has 1 << level blocks per axis for each block of this level. Its vectors
        // reach 640 at most, for border 20 and level 3, well inside int16_t.
        lastWide = wide << level;
        lastHigh = high << level;
        last = vectors(static_cast<size_t>(lastWide) * lastHigh, 4 * (border << level), 4 << level);
        // These may point up to four samples further than the border, so refinedRowsMatch limits
        // them before it uses them.
        found = vectors(static_cast<size_t>(wide) * high, border + 4, 1);
        weight = static_cast<uint32_t>(random.range(0, 300));
        leastRise = static_cast<uint32_t>(random.range(0, 2) * random.range(0, 400));
    }
    // Gives a view of this level: the input pointers lead into its own vectors, so the level must
    // outlive the result, while out and errors belong to the caller. The initialisers are
    // positional and must keep the order of MotionLevel's fields.
    MotionLevel with(MotionVector* out, uint32_t* errors = nullptr) const
    {
        // The planes are handed over from the first sample inside the border, so coordinates down
        // to -border stay in the storage. Border 16 and stride 100 give 1616.
        const size_t origin = static_cast<size_t>(border) * stride + border;
        return MotionLevel{current.data() + origin,
                           reference.data() + origin,
                           stride,
                           width,
                           height,
                           border,
                           wide,
                           high,
                           level,
                           4,
                           8,
                           weight,
                           parent.empty() ? nullptr : parent.data(),
                           parentWide,
                           parentHigh,
                           last.data(),
                           lastWide,
                           lastHigh,
                           found.data(),
                           out,
                           leastRise,
                           errors};
    }
    int32_t border, width, height, stride, wide, high, level, parentWide, parentHigh, lastWide,
        lastHigh;
    uint32_t weight, leastRise;
    std::vector<uint16_t> current, reference;
    // Stored row by row: parent holds parentWide * parentHigh vectors or none at the top, last
    // holds lastWide * lastHigh and found wide * high.
    std::vector<MotionVector> parent, last, found;
};

// Every block row range of random levels, the coarsest (every vector within
// the search) and those below; the vectors in guarded storage.
void levelRowsMatch(MotionLevelRowsFn scalar, MotionLevelRowsFn tested)
{
    testdata::Random random(10);
    for (int trial = 0; trial < 200; ++trial) {
        const RandomLevel level(random, trial % 4 == 0);
        const int32_t first = random.range(0, level.high - 1);
        const int32_t end = random.range(first + 1, level.high);
        const size_t blocks = static_cast<size_t>(level.wide) * level.high;
        // There is room for the whole grid although only the rows from first up to end are
        // computed. The other entries keep their guard, so the comparison also catches a write to
        // a row outside the range.
        testdata::GuardedArray<MotionVector> expected(blocks), actual(blocks);
        scalar(level.with(expected.data()), first, end);
        tested(level.with(actual.data()), first, end);
        EXPECT_TRUE(actual.guardIntact()) << "trial " << trial;
        EXPECT_TRUE(actual == expected) << "trial " << trial << ", rows " << first << ".." << end;
    }
}

// The fractions of random plane levels (random whole vectors, some at the
// reach's edges, and random least rises): the vectors and the differences.
void refinedRowsMatch(MotionLevelRowsFn scalar, MotionLevelRowsFn tested)
{
    testdata::Random random(12);
    for (int trial = 0; trial < 200; ++trial) {
        RandomLevel level(random, false);
        level.level = 0;
        // The search's vectors stay where the block's match and what
        // interpolation reads around it lie inside the border.
        for (int32_t by = 0; by < level.high; ++by)
            for (int32_t bx = 0; bx < level.wide; ++bx) {
                MotionVector& v = level.found[static_cast<size_t>(by) * level.wide + bx];
                const int32_t x0 = 8 * bx, y0 = 8 * by;
                // Leaves one sample before the moved block and two after it inside the border.
                // With width 20, border 16 and x0 16 the limits are -31 and 10; at 10 the block
                // covers columns 26 to 33 and the border ends at 35. The explicit int32_t is
                // needed because v.x is int16_t and std::max deduces a single type.
                v.x = static_cast<int16_t>(std::min(std::max<int32_t>(v.x, -level.border + 1 - x0),
                                                    level.width + level.border - 10 - x0));
                v.y = static_cast<int16_t>(std::min(std::max<int32_t>(v.y, -level.border + 1 - y0),
                                                    level.height + level.border - 10 - y0));
            }
        const int32_t first = random.range(0, level.high - 1);
        const int32_t end = random.range(first + 1, level.high);
        const size_t blocks = static_cast<size_t>(level.wide) * level.high;
        testdata::GuardedArray<MotionVector> expected(blocks), actual(blocks);
        testdata::GuardedArray<uint32_t> expectedErrors(blocks), actualErrors(blocks);
        scalar(level.with(expected.data(), expectedErrors.data()), first, end);
        tested(level.with(actual.data(), actualErrors.data()), first, end);
        EXPECT_TRUE(actual.guardIntact() && actualErrors.guardIntact()) << "trial " << trial;
        EXPECT_TRUE(actual == expected) << "trial " << trial << ", rows " << first << ".." << end;
        EXPECT_TRUE(actualErrors == expectedErrors) << "trial " << trial;
    }
}

TEST(MotionKernels, EveryLevelGivesTheScalarValues)
{
    testdata::KernelCheck<MotionKernels> check(motionKernelFamily(), "motion");
    check.entry(&MotionKernels::blockSad, "blockSad",
                [](MotionBlockSadFn scalar, MotionBlockSadFn tested) {
                    blockSadsMatch(scalar, tested, 5);
                });
    check.entry(&MotionKernels::blockCellSad, "blockCellSad",
                [](MotionBlockSadFn scalar, MotionBlockSadFn tested) {
                    blockSadsMatch(scalar, tested, 8);
                });
    check.entry(&MotionKernels::blockSadQuarter, "blockSadQuarter", quarterSadsMatch);
    check.entry(&MotionKernels::compensateRow, "compensateRow", compensatedRowsMatch);
    check.entry(&MotionKernels::halveRow, "halveRow", halvedRowsMatch);
    // Searching and revising share a signature and a comparison, which is why RandomLevel fills in
    // the found vectors for both.
    check.entry(&MotionKernels::searchRows, "searchRows", levelRowsMatch);
    check.entry(&MotionKernels::reviseRows, "reviseRows", levelRowsMatch);
    check.entry(&MotionKernels::refineRows, "refineRows", refinedRowsMatch);
}

// The scalar kernels are the formulas: a whole vector copies, a ramp comes
// out as the ramp at the moved place (the taps of each phase sum to 64 and
// have its offset as their first moment), an edge's overshoot is clamped,
// and the sums of differences add up.
TEST(MotionKernels, ScalarKernelsFollowTheirFormulas)
{
    const MotionKernels& scalar = motionKernelFamily().installed(SimdLevel::Scalar);
    constexpr int32_t stride = 24;
    std::vector<uint16_t> ramp(stride * 16);
    // Rises by 100 per column and 7 per row up to 2405, so the ramp stays clear of the 4095 limit.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint16_t>(i % stride * 100 + i / stride * 7);
    const uint16_t* origin = ramp.data() + 4 * stride + 4;
    uint16_t out[2 * 8];
    const MotionVector whole{8, -4};
    // The rows start at 1 and the vector goes two columns right and one row up, so output row r
    // comes from origin row r. The first sample is column 6, row 4 of the ramp: 628.
    scalar.compensateRow(CompensateRow{origin, stride, 1, 2, &whole, 1, out, 8});
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out[8 * r + x], origin[(r + 1 - 1) * stride + x + 2]) << r << "," << x;
    for (const MotionVector v : {MotionVector{2, 0}, MotionVector{1, 3}, MotionVector{-5, 6}}) {
        scalar.compensateRow(CompensateRow{origin, stride, 2, 1, &v, 1, out, 8});
        for (int x = 0; x < 8; ++x) {
            // The origin is at column 4, row 4, and the run starts at row 2. For the vector -5, 6
            // and x 0 this is 100 * 2.75 + 7 * 7.5 = 327.5; the tolerance of 1 allows for integer
            // outputs.
            const double expected = 100.0 * (4 + x + v.x / 4.0) + 7.0 * (4 + 2 + v.y / 4.0);
            EXPECT_NEAR(out[x], expected, 1.0) << v.x << "," << v.y << " at " << x;
        }
    }
    std::vector<uint16_t> edge(stride * 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 12; x < stride; ++x)
            edge[y * stride + x] = 4095;
    // Both blocks move half a sample right. The origin is at column 2, so output 9, in the second
    // block, lies between columns 11 and 12, where the edge is; the mean 2047.5 rounds up to 2048.
    const MotionVector half[2] = {{2, 0}, {2, 0}};
    scalar.compensateRow(
        CompensateRow{edge.data() + 2 * stride + 2, stride, 0, 1, half, 2, out, 16});
    EXPECT_EQ(out[9], 2048);  // between 0 and 4095 at the edge
    EXPECT_EQ(out[8], 0);     // undershoot before it, clamped
    EXPECT_EQ(out[10], 4095); // overshoot after it, clamped
    std::vector<uint16_t> other(ramp);
    for (int x = 0; x < 8; ++x)
        other[stride * 3 + x] += 5;
    EXPECT_EQ(scalar.blockSad(ramp.data(), other.data(), stride), 40u);
    // The cells see a change of their sums, not one that cancels inside them.
    EXPECT_EQ(scalar.blockCellSad(ramp.data(), other.data(), stride), 40u);
    std::vector<uint16_t> cancelling(ramp);
    // Alternating 5 and -5 leaves the sum of each horizontal pair unchanged, while the absolute
    // differences still add up to 40.
    for (int x = 0; x < 8; ++x)
        cancelling[stride * 3 + x] =
            static_cast<uint16_t>(cancelling[stride * 3 + x] + (x % 2 ? -5 : 5));
    EXPECT_EQ(scalar.blockSad(ramp.data(), cancelling.data(), stride), 40u);
    EXPECT_EQ(scalar.blockCellSad(ramp.data(), cancelling.data(), stride), 0u);
    // Half a sample along a ramp of 100 per column is a difference of 50 at each of the 64
    // samples.
    EXPECT_EQ(scalar.blockSadQuarter(ramp.data(), ramp.data(), stride, 2, 0), 8u * 8u * 50u);
}

TEST(MotionKernels, QuarterCoordinatesSplitIntoFloorAndPhase)
{
    // Each case is a coordinate, its whole part and its phase, with 4 * whole + phase equal to the
    // coordinate: -5 is -2 * 4 + 3. Plain integer division truncates toward zero and would give -1
    // with a remainder of -1.
    const int32_t cases[][3] = {{0, 0, 0},   {5, 1, 1},   {-1, -1, 3},
                                {-4, -1, 0}, {-5, -2, 3}, {-8, -2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(wholeOf(c[0]), c[1]) << c[0];
        EXPECT_EQ(phaseOf(c[0]), c[2]) << c[0];
    }
}

} // namespace
