/*
 * Pins the block table and row blend kernels to worked values at four SIMD levels, then compares
 * kernels with their scalar twins on seeded random input. The table kernels turn luma planes into
 * one entry for each 4x4 window, stepping by two columns and two rows; the blend kernels use such
 * entries to choose the weights for a strip of two pixel rows. Each fixture owns the buffers of
 * one strip and fills the kernel's argument struct on every run, so a test sets pixels and table
 * entries first, then runs, then reads the output.
 */
#include "algorithms/vyr/vyr_kernels.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using testdata::Plane;

// A luma plane as the engine lays them out: `pitch` bytes a row (a multiple
// of 8) and two rows more than the table rows read.
std::vector<uint8_t> randomPlane(testdata::Random& random, int pitch, int rows)
{
    std::vector<uint8_t> plane(static_cast<size_t>(pitch) * (rows + 2));
    // The range includes both ends, so there are three flavours: any byte, only 0 and 255 for the
    // largest sums, and 100 to 103 for windows whose variance is close to zero.
    const int flavour = random.range(0, 2);
    for (uint8_t& b : plane)
        b = flavour == 0   ? static_cast<uint8_t>(random.next())
            : flavour == 1 ? static_cast<uint8_t>(random.range(0, 1) * 255) // extremes
                           : static_cast<uint8_t>(100 + random.range(0, 3));
    return plane;
}

TEST(VyrKernelsTables, WorstCaseWindowsAreExact)
{
    // |0 - 255| everywhere: every full window sums to 16*255; a checkerboard
    // of 0 and 255 has the largest variance.
    const int pitch = 16, rows = 4;
    std::vector<uint8_t> black(pitch * (rows + 2), 0), white(pitch * (rows + 2), 255),
        checker(pitch * (rows + 2));
    // The parity of column plus row picks the value, so a full window holds eight of each: (16 * 8
    // * 65025 - 2040 * 2040) / 256 = 16256.25, which is stored as 16256.
    for (size_t i = 0; i < checker.size(); ++i)
        checker[i] = ((i % pitch) + (i / pitch)) % 2 ? 255 : 0;
    for (SimdLevel level :
         {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
        // A table has pitch / 2 entries for every two rows, here 8 * 2 = 16. The fill value is
        // larger than any valid entry, so an entry the kernel leaves unwritten cannot pass.
        std::vector<uint16_t> table(pitch / 2 * rows / 2, 0xFFFF);
        vyrKernels(level).blockSad(black.data(), white.data(), rows, pitch, table.data());
        EXPECT_EQ(table[0], 8 * 255) << simdLevelName(level); // entry 0: columns 0 and 1 only
        // Entry n covers columns 2n - 2 to 2n + 1. From n = 1 on the window lies wholly inside the
        // row; n = 7 ends at column 15, the last one.
        for (int n = 1; n < pitch / 2; ++n)
            EXPECT_EQ(table[n], 4080) << simdLevelName(level) << " n " << n;
        vyrKernels(level).blockVariance(checker.data(), rows, pitch, table.data());
        for (int n = 1; n < pitch / 2; ++n)
            EXPECT_EQ(table[n], kMaxBlockVariance) << simdLevelName(level) << " n " << n;
        // The table still holds the checkerboard's results, so a zero found below was written by
        // this call.
        vyrKernels(level).blockVariance(white.data(), rows, pitch, table.data());
        for (int n = 1; n < pitch / 2; ++n)
            EXPECT_EQ(table[n], 0) << simdLevelName(level);
    }
}

TEST(VyrKernelsTables, VarianceIsThePopulationVarianceRoundedDown)
{
    // One window (table entry 1: columns 0..3) holding 0, 1, ..., 15:
    // variance (16*1240 - 120*120) / 256 = 21.25.
    const int pitch = 8, rows = 2;
    std::vector<uint8_t> plane(pitch * (rows + 2), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            plane[y * pitch + x] = static_cast<uint8_t>(4 * y + x);
    for (SimdLevel level :
         {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
        std::vector<uint16_t> table(pitch / 2 * rows / 2);
        vyrKernels(level).blockVariance(plane.data(), rows, pitch, table.data());
        // The squared deviations sum to 340. Dividing by 16 and truncating gives 21, while the
        // sample variance, 340 / 15, would give 22.
        EXPECT_EQ(table[1], 21) << simdLevelName(level);
    }
}

// One block row through the temporal blend with the given table entries.
struct TemporalFixture {
    // The three luma planes are built with the same pitch because the argument struct carries a
    // single lumaPitch for all of them.
    TemporalFixture(int width, int sourcePitch, int referencePitch, int outputPitch, bool luma)
        : source(width, 2, sourcePitch), reference(width, 2, referencePitch),
          output(width, 2, outputPitch), sourceLuma(width, 2, width + 3),
          referenceLuma(width, 2, width + 3), outputLuma(width, 2, width + 3),
          sad(static_cast<size_t>(width / 2 + 1), 0), withLuma(luma)
    {
    }
    void run(SimdLevel level, uint32_t threshold)
    {
        // Looks the kernel up by level; the overload below takes the function itself, so that the
        // twin comparison can run one particular kernel.
        run(vyrKernels(level).temporalBlendRow, threshold);
    }
    void run(TemporalBlendRowFn blend, uint32_t threshold)
    {
        // The pointers are fetched anew on every run, so a test may replace the fixture's buffers,
        // as the twin comparison does by assigning whole vectors, at any time before it.
        TemporalBlendRow row{};
        row.source = source.pixels();
        row.sourcePitch = source.pitch();
        row.reference = reference.pixels();
        row.referencePitch = reference.pitch();
        row.output = output.pixels();
        row.outputPitch = output.pitch();
        if (withLuma) {
            row.sourceLuma = sourceLuma.data();
            row.referenceLuma = referenceLuma.data();
            row.outputLuma = outputLuma.data();
            row.lumaPitch = outputLuma.pitch();
        }
        row.sad = sad.data();
        row.width = source.width();
        row.threshold = threshold;
        // This must agree with the threshold, which therefore may not be 0. It turns a block sum
        // into r: 15 * (1 / 30) = 0.5.
        row.reciprocal = 1.0 / threshold;
        blend(row);
    }
    testdata::Frame source, reference, output;
    Plane sourceLuma, referenceLuma, outputLuma;
    std::vector<uint16_t> sad;
    bool withLuma;
};

TEST(VyrKernelsTemporal, BlendWeightsFollowTheBlockSad)
{
    struct Case {
        uint16_t sad;
        uint32_t threshold;
        uint8_t source, reference, expected;
    };
    // With r = sad / threshold the reference weighs (1 - r) / 2 and the source the rest, so the
    // reference never gets more than half. In the last case the weights are about 0.48 and 0.52,
    // and two equal inputs of 255 must still give 255 after truncation, not 254.
    const Case cases[] = {
        {15, 30, 100, 200, 125}, // r = 0.5: weights 0.75 and 0.25
        {0, 30, 101, 100, 100},  // 100.5 truncated
        {29, 30, 0, 255, 4},     // trunc(255 * (1 - 29/30) * 0.5) = trunc(4.25)
        {30, 30, 10, 250, 10},   // the threshold itself: source alone
        {4080, 100000, 255, 255, 255},
    };
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2})
        for (bool luma : {false, true})
            for (const Case& c : cases) {
                TemporalFixture f(4, 0, 0, 0, luma);
                f.source.fill(c.source, c.source, c.source, 0x77);
                f.reference.fill(c.reference, c.reference, c.reference, 0x33);
                f.sourceLuma.data()[1] = c.source;
                f.referenceLuma.data()[1] = c.reference;
                // Entry 1 is the one that steers pixel 1, which is read below; the other entries
                // stay 0.
                f.sad[1] = c.sad;
                f.run(level, c.threshold);
                const uint8_t* p = f.output.pixel(1, 0);
                EXPECT_EQ(p[0], c.expected) << simdLevelName(level) << " sad " << c.sad;
                EXPECT_EQ(p[2], c.expected);
                // A sum equal to the threshold counts as a copy. A blend at r = 1 would give the
                // same colour, so only the fourth byte tells the two apart: 0x77 from the source
                // or 0 from a blend.
                const bool copied = c.sad >= c.threshold;
                EXPECT_EQ(p[3], copied ? 0x77 : 0); // copies keep the fourth byte
                if (luma && !copied) {
                    EXPECT_EQ(f.outputLuma.at(1, 0), c.expected);
                }
            }
}

TEST(VyrKernelsSpatial, WeightsOfHalfAnEdge)
{
    // V = s*ln 2 gives e = 0.5: the kernel (0.5, 1, 0.5) x (0.5, 1, 0.5) / 4.
    const double s = 100.0 / std::log(2.0);
    // The second argument is -1 / s, ready to be multiplied by the variance: the exponent is -ln
    // 2. The nine weights add up to 0.25 + 4 * 0.125 + 4 * 0.0625 = 1.
    const SpatialWeights w = spatialWeights(100, -1.0 / s);
    EXPECT_NEAR(w.centre, 0.25, 1e-15);
    EXPECT_NEAR(w.edge, 0.125, 1e-15);
    EXPECT_NEAR(w.corner, 0.0625, 1e-15);
    // Variance 0 makes the exponent 0 and e = 1 whatever s is, which leaves a plain 3x3 mean.
    const SpatialWeights flat = spatialWeights(0, -1.0 / s);
    EXPECT_EQ(flat.centre, 1.0 / 9.0);
    EXPECT_EQ(flat.edge, flat.centre);
    EXPECT_EQ(flat.corner, flat.centre);
}

// One block row through the spatial blend: input rows -1 ... 2 around it.
struct SpatialFixture {
    // The weights have one element for each variance from 0 to kMaxBlockVariance, so a table entry
    // can be used directly as an index.
    SpatialFixture(int width, int inputPitch, int outputPitch)
        : input(width, 4, inputPitch), output(width, 2, outputPitch),
          variance(static_cast<size_t>(width / 2 + 1), 0), weights(kMaxBlockVariance + 1)
    {
    }
    void run(SimdLevel level) { run(vyrKernels(level).spatialBlendRow); }
    void run(SpatialBlendRowFn blend)
    {
        SpatialBlendRow row{};
        // Row 1 is the first row of the strip, so the kernel can step one pitch back and two
        // forward and still be inside the four input rows, with a negative pitch too.
        row.input = input.row(1);
        row.inputPitch = input.pitch();
        row.output = output.pixels();
        row.outputPitch = output.pitch();
        row.variance = variance.data();
        row.weights = weights.data();
        row.width = input.width();
        blend(row);
    }
    testdata::Frame input, output;
    std::vector<uint16_t> variance;
    std::vector<SpatialWeights> weights;
};

TEST(VyrKernelsSpatial, FlatGreyLosesOneLevelWhereTheNinthsFallShort)
{
    // Nine weights of 1/9 add up to slightly less than 1 for some levels
    // (7 * 9 * (1/9) = 6.999999999999999): those levels come out one lower.
    for (SimdLevel level :
         {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
        int lower = 0;
        for (int grey = 0; grey < 256; ++grey) {
            SpatialFixture f(4, 0, 0);
            f.input.fill(static_cast<uint8_t>(grey), static_cast<uint8_t>(grey),
                         static_cast<uint8_t>(grey), 0x11);
            // The fixture's variances are all 0, so this is the only weight entry the kernel
            // needs, and the strength of 20 has no effect on it.
            f.weights[0] = spatialWeights(0, -1.0 / 20.0);
            f.run(level);
            const uint8_t* p = f.output.pixel(1, 0);
            // For grey 0 the second alternative is -1, which no byte equals, so black has to stay
            // black.
            ASSERT_TRUE(p[0] == grey || p[0] == grey - 1) << grey;
            EXPECT_EQ(p[3], 0);
            lower += p[0] != grey;
            if (grey == 7) {
                EXPECT_EQ(p[0], 6) << simdLevelName(level);
            }
        }
        // The exact count pins the double arithmetic: a kernel that adds in another order or in
        // float could lose a different set of levels.
        EXPECT_EQ(lower, 76) << simdLevelName(level);
    }
}

// Every kernel that a level installs anew against its scalar twin, on random
// inputs of odd sizes and pitches in guarded storage.
TEST(VyrKernels, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<VyrKernels> check(vyrKernelFamily(), "vyr");
    check.entry(&VyrKernels::copyRows, "copyRows", [](CopyRowsFn scalar, CopyRowsFn tested) {
        // The generator is created inside the callback with a fixed seed, so each tested kernel
        // sees the same inputs and a failure can be repeated.
        testdata::Random random(0xC0B1);
        for (int trial = 0; trial < 60; ++trial) {
            const int width = random.range(1, 70);
            const int rows = random.range(1, 6);
            const int bytesPerPixel = trial % 2 ? 4 : 1;
            // The sign changes with period 3 and the pixel size with period 2, so both sizes meet
            // both signs. Source and destination pitches have opposite signs, so the rows cannot
            // be copied as one block.
            const int sign = trial % 3 ? 1 : -1;
            testdata::Frame source(width, rows, sign * 4 * (width + random.range(0, 3)));
            testdata::randomize(source, 7 * trial);
            testdata::Frame expected(width, rows, -sign * 4 * (width + random.range(0, 3)));
            testdata::Frame actual(width, rows, expected.pitch());
            scalar(expected.pixels(), expected.pitch(), source.pixels(), source.pitch(), width,
                   rows, bytesPerPixel);
            tested(actual.pixels(), actual.pitch(), source.pixels(), source.pitch(), width, rows,
                   bytesPerPixel);
            // A failed ASSERT returns from this callback only, so the entries checked after it
            // still run.
            ASSERT_TRUE(actual.samePixels(expected)) << width << "x" << rows;
            ASSERT_TRUE(actual.guardIntact()) << width << "x" << rows;
        }
    });
    // Tables over random planes: pitch a multiple of 8, rows + 2 rows read.
    auto planeTables = [](auto scalarRun, auto testedRun) {
        testdata::Random random(0x7AB1E5);
        for (int trial = 0; trial < 80; ++trial) {
            const int pitch = 8 * random.range(1, 12);
            // The count is even because a table row advances by two plane rows. It may be 0; then
            // the table has no entries and the kernel must write nothing.
            const int rows = 2 * random.range(0, 5);
            const std::vector<uint8_t> a = randomPlane(random, pitch, rows);
            const std::vector<uint8_t> b = randomPlane(random, pitch, rows);
            const size_t entries = static_cast<size_t>(pitch / 2) * (rows / 2);
            testdata::GuardedArray<uint16_t> expected(entries), actual(entries);
            scalarRun(a.data(), b.data(), rows, pitch, expected.data());
            testedRun(a.data(), b.data(), rows, pitch, actual.data());
            ASSERT_TRUE(actual == expected) << "pitch " << pitch << " rows " << rows;
            ASSERT_TRUE(actual.guardIntact());
        }
    };
    check.entry(&VyrKernels::blockSad, "blockSad",
                [&](BlockSadFn scalar, BlockSadFn tested) { planeTables(scalar, tested); });
    check.entry(&VyrKernels::blockVariance, "blockVariance",
                [&](BlockVarianceFn scalar, BlockVarianceFn tested) {
                    // Gives a kernel of one plane the signature that planeTables calls, dropping
                    // the second plane. The function pointer is captured by value because the
                    // returned lambda outlives this call.
                    auto withOnePlane = [](BlockVarianceFn fn) {
                        return [fn](const uint8_t* a, const uint8_t*, int32_t rows, int32_t pitch,
                                    uint16_t* table) { fn(a, rows, pitch, table); };
                    };
                    planeTables(withOnePlane(scalar), withOnePlane(tested));
                });
    check.entry(
        &VyrKernels::temporalBlendRow, "temporalBlendRow",
        [](TemporalBlendRowFn scalar, TemporalBlendRowFn tested) {
            testdata::Random random(0x7E3);
            for (int trial = 0; trial < 120; ++trial) {
                const int width = random.range(1, 41);
                const int sign = trial % 2 ? -1 : 1;
                const bool luma = trial % 3 != 0;
                TemporalFixture expected(width, sign * 4 * (width + random.range(0, 3)),
                                         4 * (width + random.range(0, 3)),
                                         -sign * 4 * (width + random.range(0, 3)), luma);
                // The seeds 3t, 3t + 1 and 3t + 2 never repeat, so no frame of any trial shares
                // its seed with another.
                testdata::randomize(expected.source, 3 * trial);
                testdata::randomize(expected.reference, 3 * trial + 1);
                // The output starts out random and is copied to the other fixture, so a pixel that
                // only one of the kernels writes shows up as a difference.
                testdata::randomize(expected.output, 3 * trial + 2);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < width; ++x) {
                        expected.sourceLuma.data()[expected.sourceLuma.pitch() * y + x] =
                            static_cast<uint8_t>(random.next());
                        expected.referenceLuma.data()[expected.referenceLuma.pitch() * y + x] =
                            static_cast<uint8_t>(random.next());
                    }
                // Starting at 1 keeps the reciprocal finite. Sums reach 4080 and thresholds 5000,
                // so the trials mix copied and blended blocks, and some rows are blended
                // throughout.
                const uint32_t threshold = static_cast<uint32_t>(random.range(1, 5000));
                for (uint16_t& s : expected.sad)
                    s = static_cast<uint16_t>(random.range(0, 4080));
                // The pitches are taken from the first fixture, since drawing them again would
                // give other values.
                TemporalFixture actual(width, expected.source.pitch(), expected.reference.pitch(),
                                       expected.output.pitch(), luma);
                actual.source.copyPixelsFrom(expected.source);
                actual.reference.copyPixelsFrom(expected.reference);
                actual.output.copyPixelsFrom(expected.output);
                actual.sourceLuma = expected.sourceLuma;
                actual.referenceLuma = expected.referenceLuma;
                actual.sad = expected.sad;
                expected.run(scalar, threshold);
                actual.run(tested, threshold);
                ASSERT_TRUE(actual.output.samePixels(expected.output)) << "width " << width;
                ASSERT_TRUE(actual.output.guardIntact());
                if (luma) {
                    ASSERT_TRUE(actual.outputLuma.sameAs(expected.outputLuma));
                    ASSERT_TRUE(actual.outputLuma.guardIntact());
                }
            }
        });
    check.entry(
        &VyrKernels::spatialBlendRow, "spatialBlendRow",
        [](SpatialBlendRowFn scalar, SpatialBlendRowFn tested) {
            testdata::Random random(0x5BA7);
            for (int trial = 0; trial < 120; ++trial) {
                const int width = random.range(1, 41);
                const int sign = trial % 2 ? -1 : 1;
                SpatialFixture expected(width, sign * 4 * (width + random.range(0, 3)),
                                        -sign * 4 * (width + random.range(0, 3)));
                testdata::randomize(expected.input, 2 * trial);
                testdata::randomize(expected.output, 2 * trial + 1);
                // Strengths run from 1/7 to about 1428.6. At the low end a variance of 16256 gives
                // an exponent of -113792, so e becomes 0 and the centre weight 1.
                const double strength = random.range(1, 10000) / 7.0;
                for (uint16_t& v : expected.variance) {
                    // Three trials in four stay within 0 to 400, where the weights vary more;
                    // every fourth draws from the whole range.
                    v = static_cast<uint16_t>(trial % 4 ? random.range(0, 400)
                                                        : random.range(0, kMaxBlockVariance));
                    // Only the entries that were drawn are filled, as the kernel looks up no
                    // others. A variance drawn twice just gets the same weights again.
                    expected.weights[v] = spatialWeights(v, -1.0 / strength);
                }
                SpatialFixture actual(width, expected.input.pitch(), expected.output.pitch());
                actual.input.copyPixelsFrom(expected.input);
                actual.output.copyPixelsFrom(expected.output);
                actual.variance = expected.variance;
                actual.weights = expected.weights;
                expected.run(scalar);
                actual.run(tested);
                ASSERT_TRUE(actual.output.samePixels(expected.output)) << "width " << width;
                ASSERT_TRUE(actual.output.guardIntact());
            }
        });
}

} // namespace
