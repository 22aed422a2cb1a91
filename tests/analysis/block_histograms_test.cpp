/*
 * Exercises the shot detector, which counts the luma of a frame's even rows in 64 bins for every
 * 32-pixel block and weighs the summed bin differences against the three differences before them.
 * Hand-computed cases fix the grid, the threshold and the decision rule; a plain reference
 * detector then confirms whole clips, and the kernels are held to simple counts on several
 * instruction-set levels. A detector carries the previous histograms and the last differences from
 * call to call, so the order of frames matters. Frames go in only after init, and the first one is
 * merely recorded; compare takes two full-resolution images and needs no init.
 */
#include "analysis/block_histograms.h"

#include "analysis/histogram_kernels.h"
#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

TEST(BlockHistograms, GeometryAndThreshold)
{
    struct Case {
        int width, height;
        int columns, rows, blocks, xOffset, yOffset;
        int64_t threshold;
        int lumaPitch;
    };
    // The threshold is blocks * 512 * 2.8225 rounded to the nearest integer: 396 blocks give
    // 572267.52, so 572268. The side remainder is split, 720 - 22 * 32 = 16 leaving 8 columns on
    // the left, while the vertical remainder all lies above the grid: 1080 lines are 540
    // half-height rows, 33 * 16 = 528 are used and 12 are skipped. The luma pitch is the width
    // rounded up to 16, so 97 becomes 112. A negative width counts as zero; plain C++ arithmetic
    // would give it an offset of -2.
    const Case cases[] = {
        {720, 576, 22, 18, 396, 8, 0, 572268, 720},
        {720, 480, 22, 15, 330, 8, 0, 476890, 720},
        {1920, 1080, 60, 33, 1980, 0, 12, 2861338, 1920},
        {31, 31, 0, 0, 0, 15, 15, 0, 32},
        {32, 32, 1, 1, 1, 0, 0, 1445, 32},
        {97, 45, 3, 1, 3, 0, 6, 4335, 112},
        {-5, 100, 0, 3, 0, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        BlockHistograms detector(c.width, c.height);
        EXPECT_EQ(detector.blockColumns(), c.columns);
        EXPECT_EQ(detector.blockRows(), c.rows);
        EXPECT_EQ(detector.blocks(), c.blocks);
        EXPECT_EQ(detector.xOffset(), c.xOffset);
        EXPECT_EQ(detector.yOffset(), c.yOffset);
        EXPECT_EQ(detector.threshold(), c.threshold);
        // The grid and the threshold are known from construction, but the luma pitch is read only
        // after init.
        detector.init();
        EXPECT_EQ(detector.lumaPitch(), c.lumaPitch);
    }
}

TEST(BlockHistograms, BlackToWhiteCut)
{
    BlockHistograms detector(720, 576);
    detector.init();
    testdata::Frame black(720, 576), white(720, 576);
    black.fill(0, 0, 0);
    white.fill(255, 255, 255);
    EXPECT_FALSE(detector.detect(black.pixels(), black.pitch()));
    EXPECT_TRUE(detector.detect(white.pixels(), white.pitch()));
    // In each of the 396 blocks 512 pixels leave bin 0 and 512 arrive in bin 63, so the difference
    // is 396 * 1024 = 405504. The sum over the history is the same because the black frame, having
    // no predecessor, added nothing.
    EXPECT_EQ(detector.lastDifferences()[2], 405504);
    EXPECT_EQ(detector.differenceSum(), 405504);
}

TEST(BlockHistograms, FirstDetectionAfterInitAnswersFalse)
{
    BlockHistograms detector(64, 64);
    testdata::Frame white(64, 64), black(64, 64);
    white.fill(255, 255, 255);
    black.fill(0, 0, 0);
    detector.init();
    EXPECT_TRUE(detector.ready);
    EXPECT_TRUE(detector.firstFrame);
    EXPECT_FALSE(detector.detect(white.pixels(), white.pitch()));
    EXPECT_FALSE(detector.firstFrame);
    // Four blocks have a threshold of 5780; the difference is 4 * 1024 = 4096 and the history is
    // still zero, so 4 * 4096 = 16384 exceeds it.
    EXPECT_TRUE(detector.detect(black.pixels(), black.pitch()));
    // A new run starts over: its first frame is only recorded, the history stays.
    detector.release();
    EXPECT_FALSE(detector.ready);
    EXPECT_FALSE(detector.detect(white.pixels(), white.pitch())); // released: no-op
    // Read after the ignored call on the released detector, to show below that the recorded first
    // frame of the new run adds no difference either.
    const int64_t sum = detector.differenceSum();
    detector.init();
    EXPECT_FALSE(detector.detect(white.pixels(), white.pitch()));
    EXPECT_EQ(detector.differenceSum(), sum);
    // The 4096 of the first run still counts against this cut: 16384 - 4096 = 12288, which is
    // above 5780.
    EXPECT_TRUE(detector.detect(black.pixels(), black.pitch()));
}

TEST(BlockHistograms, IdenticalFramesNeverChange)
{
    // Rows are padded by four pixels and stored top-down, then bottom-up, so a wrong step between
    // rows would pick up padding or other rows.
    for (int pitchSign : {1, -1}) {
        BlockHistograms detector(720, 576);
        detector.init();
        testdata::Frame frame(720, 576, pitchSign * 4 * 724);
        testdata::renderScene(frame, 3);
        testdata::addNoise(frame, 8.0, 11);
        for (int i = 0; i < 6; ++i) {
            EXPECT_FALSE(detector.detect(frame.pixels(), frame.pitch()));
            EXPECT_EQ(detector.lastDifferences()[2], 0);
        }
    }
}

// Below 32 pixels there are no blocks, so difference and threshold are both 0. The decision must
// be a strict "greater than", or every such frame would count as a change.
TEST(BlockHistograms, TinyFramesNeverChange)
{
    for (int size : {1, 16, 31}) {
        BlockHistograms detector(size, size);
        detector.init();
        for (int i = 0; i < 8; ++i) {
            testdata::Frame frame(size, size);
            testdata::randomize(frame, 100 + i);
            EXPECT_FALSE(detector.detect(frame.pixels(), frame.pitch())) << size;
        }
    }
}

TEST(BlockHistograms, PixelsOutsideTheGridDoNotCount)
{
    struct Case {
        int width, height;
    };
    for (Case c : {Case{720, 576}, Case{1920, 1080}, Case{97, 45}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        BlockHistograms detector(c.width, c.height);
        detector.init();
        const int x0 = detector.xOffset(), x1 = x0 + 32 * detector.blockColumns();
        // Grid rows of the half-height image are full rows 2*y0 ... 2*y1 - 2 (even).
        const int y0 = detector.yOffset(), y1 = y0 + 16 * detector.blockRows();
        testdata::Frame frame(c.width, c.height);
        frame.fill(0, 0, 0);
        // Only the pixels outside the grid are redrawn, with a new seed each pass, so they differ
        // between frames while the grid stays black.
        for (int i = 0; i < 5; ++i) {
            testdata::Random random(40 + i);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    // Odd rows count as outside because the luma image skips them. For 97 x 45 the
                    // grid is columns 0 to 95 and half-height rows 6 to 21, that is even rows 12
                    // to 42; row 44 is even but already past the end.
                    const bool inGrid =
                        x >= x0 && x < x1 && y % 2 == 0 && y / 2 >= y0 && y / 2 < y1;
                    if (!inGrid)
                        for (int ch = 0; ch < 3; ++ch)
                            frame.pixel(x, y)[ch] = static_cast<uint8_t>(random.range(0, 255));
                }
            EXPECT_FALSE(detector.detect(frame.pixels(), frame.pitch()));
            EXPECT_EQ(detector.lastDifferences()[2], 0);
        }
    }
}

// One 32 x 32 block (T = 1445), luma images of 16 rows whose first `whites`
// pixels are 255: consecutive images differ by 2 * |whites - previous whites|.
TEST(BlockHistograms, DecisionWeighsTheThreePreviousDifferences)
{
    // The sum is the one after the step's own difference has entered the history, whereas the
    // decision uses the sum left by the step before.
    struct Step {
        int whites;
        int64_t difference;
        bool change;
        int64_t sum;
    };
    // In the last step the image stays the same: 4 * 0 - 2224 is negative, so no change, and the
    // history becomes 600 + 1024 + 0 = 1624.
    const Step steps[] = {
        {200, 400, true, 400},   // 1600 - 0 > 1445
        {0, 400, false, 800},    // 1600 - 400
        {300, 600, true, 1400},  // 2400 - 800
        {0, 600, false, 1600},   // 2400 - 1400
        {512, 1024, true, 2224}, // 4096 - 1600; 400 drops out
        {512, 0, false, 1624},
    };
    BlockHistograms detector(32, 32);
    detector.init();
    std::vector<uint8_t> image(32 * 16, 0);
    // Records the all-black image, so the first step has something to differ from.
    EXPECT_FALSE(detector.detectLuma(image.data(), 32));
    for (const Step& step : steps) {
        for (int i = 0; i < 512; ++i)
            image[i] = i < step.whites ? 255 : 0;
        EXPECT_EQ(detector.detectLuma(image.data(), 32), step.change) << step.whites;
        EXPECT_EQ(detector.lastDifferences()[2], step.difference);
        EXPECT_EQ(detector.differenceSum(), step.sum);
    }
}

// The detector written out plainly: luma of the even rows, one histogram per
// block, the sum of the bin differences, the decision over the history.
class ReferenceDetector {
public:
    // Takes positive sizes only; unlike the detector it does not turn negative ones into zero.
    ReferenceDetector(int width, int height)
        : columns(width / 32), rows(height / 32), xOffset((width / 2) % 16),
          yOffset((height / 2) % 16)
    {
        // Adding 0.5 before the cast rounds to nearest: one block gives 1445.12 + 0.5, cut to
        // 1445.
        threshold = static_cast<int64_t>(columns * rows * 512 * 2.822499990463257 + 0.5);
    }

    bool detect(const testdata::Frame& frame, int64_t& difference)
    {
        std::vector<int> histograms(columns * rows * 64, 0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 32; ++x) {
                        // Row y of the half-height image is row 2 * y of the frame, hence the
                        // doubling around the whole vertical position, offset included.
                        const uint8_t* p =
                            frame.pixel(xOffset + 32 * c + x, 2 * (yOffset + 16 * r + y));
                        // The weights add up to 256 and 128 rounds, so white gives (255 * 256 +
                        // 128) >> 8 = 255 and lands in bin 63, the last one.
                        const int luma = (77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8;
                        ++histograms[(r * columns + c) * 64 + luma / 4];
                    }
        // An empty history marks the first frame. Without blocks it would stay empty and every
        // call would answer false, which is the right answer there too.
        const bool first = previous.empty();
        difference = 0;
        if (!first)
            for (size_t i = 0; i < histograms.size(); ++i)
                difference += std::abs(histograms[i] - previous[i]);
        // Stored before the early return, because the first frame must become the one the second
        // is compared with.
        previous = histograms;
        if (first)
            return false;
        // The history is shifted only after the decision, so a frame's own difference is not
        // subtracted from itself. A cut raises the bar for the three frames after it.
        const bool change = 4 * difference - (last[0] + last[1] + last[2]) > threshold;
        last[0] = last[1];
        last[1] = last[2];
        last[2] = difference;
        return change;
    }

private:
    int columns, rows, xOffset, yOffset;
    int64_t threshold;
    int64_t last[3] = {0, 0, 0};
    std::vector<int> previous;
};

TEST(BlockHistograms, MatchesThePlainDetectorOnScenesWithCuts)
{
    struct Case {
        int width, height, pitch;
    };
    for (Case c :
         {Case{720, 576, 0}, Case{97, 45, -4 * 99}, Case{160, 96, 4 * 170}, Case{65, 64, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch);
        // The frames and the reference's answers are made once and kept, so that both levels are
        // judged on identical input.
        std::vector<testdata::Frame> frames;
        std::vector<bool> expected;
        std::vector<int64_t> differences;
        ReferenceDetector reference(c.width, c.height);
        for (int index = 0; index < 10; ++index) {
            frames.emplace_back(c.width, c.height, c.pitch);
            if (index == 8) {
                testdata::randomize(frames.back(), 5); // a burst of noise
            } else {
                testdata::renderScene(frames.back(), index, 5);
                testdata::addNoise(frames.back(), 3.0, 70 + index);
            }
            int64_t difference = 0;
            expected.push_back(reference.detect(frames.back(), difference));
            differences.push_back(difference);
        }
        // Makes sure that the expected answers include at least one real change; the smaller sizes
        // are only compared with the reference.
        if (c.width == 720) {
            EXPECT_TRUE(expected[5]); // the cut
        }
        for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::AVX2}) {
            BlockHistograms detector(c.width, c.height);
            {
                // The limit covers init alone, since the detector settles on its kernels there;
                // the detect calls below run after it has been lifted.
                testdata::SimdLimit limit(level);
                detector.init();
            }
            for (int index = 0; index < 10; ++index) {
                EXPECT_EQ(detector.detect(frames[index].pixels(), frames[index].pitch()),
                          expected[index])
                    << "frame " << index;
                // The first frame has no predecessor and therefore no difference to compare.
                if (index > 0) {
                    EXPECT_EQ(detector.lastDifferences()[2], differences[index])
                        << "frame " << index;
                }
            }
        }
    }
}

TEST(BlockHistograms, CompareAtFullResolution)
{
    // compare needs no init and ignores the first-frame rule.
    BlockHistograms detector(720, 576);
    std::vector<uint8_t> black(720 * 576, 0), white(720 * 576, 255);
    EXPECT_FALSE(detector.compare(black.data(), 720, black.data(), 720));
    EXPECT_EQ(detector.lastDifferences()[2], 0);
    // 1024 values of every block leave bin 0 and 1024 arrive in bin 63.
    EXPECT_TRUE(detector.compare(black.data(), 720, white.data(), 720));
    // Full-resolution blocks have 32 rows instead of 16, so the difference is twice that of the
    // half-height cut.
    EXPECT_EQ(detector.lastDifferences()[2], 396 * 2048);
    // Outside the grid (8 columns each side) nothing counts.
    std::vector<uint8_t> edges = black;
    // The grid spans columns 8 to 711; these are the outermost and the nearest columns on either
    // side of it.
    for (int y = 0; y < 576; ++y)
        for (int x : {0, 7, 712, 719})
            edges[y * 720 + x] = 255;
    EXPECT_FALSE(detector.compare(black.data(), 720, edges.data(), 720));
    EXPECT_EQ(detector.lastDifferences()[2], 0);
    // Bottom-up pitches read the same rows.
    EXPECT_FALSE(detector.compare(edges.data() + 575 * 720, -720, edges.data() + 575 * 720, -720));
    EXPECT_EQ(detector.lastDifferences()[2], 0);
}

TEST(BlockHistograms, ImpossibleSizesThrowOutOfMemory)
{
    // 2^24 blocks: their 64 counts of 4 bytes are 2^32 bytes.
    EXPECT_THROW(BlockHistograms(131072, 131072), std::bad_alloc);
    // The block count is 67108863 squared; wrapped to 32 bits it would be -134217727, so it has to
    // be rejected before it is used as a size.
    EXPECT_THROW(BlockHistograms(2147483647, 2147483647), std::bad_alloc);
    // No blocks, but a luma pitch beyond int32.
    BlockHistograms wide(2147483647, 2);
    // Rounding the width up to 16 gives 2147483648, one more than int32 can hold. With no rows of
    // blocks the constructor has nothing to refuse, so the error appears only here.
    EXPECT_THROW(wide.init(), std::bad_alloc);
}

TEST(HistogramKernels, EveryLevelMatchesThePlainCounts)
{
    testdata::Random random(99);
    for (int trial = 0; trial < 30; ++trial) {
        const int blockColumns = random.range(1, 7);
        // Every third trial is bottom-up, and up to nine bytes of padding keep rows from starting
        // at aligned addresses.
        const int pitch = (trial % 3 == 2 ? -1 : 1) * (32 * blockColumns + random.range(0, 9));
        std::vector<uint8_t> storage(static_cast<size_t>(std::abs(pitch)) * 16);
        // Even trials use a narrow range, which piles up to 512 counts into a few bins, more than
        // a byte can hold. Odd trials spread over the bins.
        const int spread = trial % 2 ? 255 : random.range(0, 12);
        for (uint8_t& v : storage)
            v = static_cast<uint8_t>(std::min(255, random.range(0, spread) + 100 * (trial % 3)));
        // With a negative pitch the top row is the last one in storage.
        const uint8_t* top = pitch > 0 ? storage.data() : storage.data() + (-pitch) * 15;

        std::vector<uint32_t> expected(blockColumns * 64, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32 * blockColumns; ++x)
                ++expected[(x / 32) * 64 + (top[y * pitch + x] >> 2)];

        for (SimdLevel level :
             {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
            const HistogramKernels& kernels = histogramKernels(level);
            // The kernel must overwrite the counts, not add to them, so they start with a marker;
            // the eight extra entries must keep it.
            std::vector<uint32_t> counts(blockColumns * 64 + 8, 0xDEADBEEF);
            // Scratch space is four sets of 64 counters per block and starts dirty, because a
            // kernel may not rely on finding it zeroed.
            std::vector<uint16_t> scratch(blockColumns * 4 * 64, 0x5555);
            kernels.blockRowHistogram(top, pitch, blockColumns, counts.data(), scratch.data());
            for (int i = 0; i < blockColumns * 64; ++i)
                ASSERT_EQ(counts[i], expected[i]) << simdLevelName(level) << " entry " << i;
            for (int i = blockColumns * 64; i < blockColumns * 64 + 8; ++i)
                ASSERT_EQ(counts[i], 0xDEADBEEF) << "written past the block row";

            // The difference sum over odd lengths and the largest counts.
            const int count = random.range(0, 300);
            std::vector<uint32_t> a(count), b(count);
            int64_t sum = 0;
            for (int i = 0; i < count; ++i) {
                a[i] = static_cast<uint32_t>(random.range(0, 65535));
                // Every fifth pair mirrors the first value, reaching differences of up to 65535,
                // far above what a block of 512 pixels can produce.
                b[i] = i % 5 == 0 ? 65535 - a[i] : static_cast<uint32_t>(random.range(0, 520));
                // Widened before subtracting, as unsigned 3 - 5 would wrap to a huge value.
                sum += std::abs(static_cast<int64_t>(a[i]) - b[i]);
            }
            EXPECT_EQ(kernels.histogramDifference(a.data(), b.data(), count), sum)
                << simdLevelName(level);
        }
    }
}

// Every kernel that a level installs anew against its scalar twin. The
// differences run over odd lengths and over the counts of whole frames up to
// 2560x1440 (3600 blocks), where the vector sum is widened chunk by chunk.
TEST(HistogramKernels, NewKernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<HistogramKernels> check(histogramKernelFamily(), "histogram");
    check.entry(&HistogramKernels::blockRowHistogram, "blockRowHistogram",
                [](BlockRowHistogramFn scalar, BlockRowHistogramFn tested) {
                    testdata::Random random(98);
                    for (int trial = 0; trial < 30; ++trial) {
                        const int blockColumns = random.range(1, 7);
                        const int pitch = 32 * blockColumns + random.range(0, 9);
                        testdata::GuardedArray<uint8_t> luma(static_cast<size_t>(pitch) * 16);
                        for (size_t i = 0; i < luma.size(); ++i)
                            luma[i] = static_cast<uint8_t>(random.next());
                        const size_t counts = static_cast<size_t>(blockColumns) * 64;
                        testdata::GuardedArray<uint32_t> expected(counts), actual(counts);
                        testdata::GuardedArray<uint16_t> scratch(counts * 4);
                        // Both kernels share the scratch array, so the tested one runs on what the
                        // scalar one left behind.
                        scalar(luma.data(), pitch, blockColumns, expected.data(), scratch.data());
                        tested(luma.data(), pitch, blockColumns, actual.data(), scratch.data());
                        ASSERT_TRUE(actual == expected) << blockColumns << " blocks";
                        ASSERT_TRUE(actual.guardIntact() && scratch.guardIntact());
                    }
                });
    check.entry(
        &HistogramKernels::histogramDifference, "histogramDifference",
        [](HistogramDifferenceFn scalar, HistogramDifferenceFn tested) {
            testdata::Random random(97);
            std::vector<int> counts;
            for (int i = 0; i < 40; ++i)
                counts.push_back(random.range(0, 300));
            // 720x576 (396 blocks), 1920x1080 (1980) and 2560x1440 (3600)
            // frames' worth of counts, and one count either side of a chunk.
            for (int blocks : {396, 1980, 3600})
                counts.push_back(blocks * kHistogramBins);
            // 32768 differences of at most 65535 add up to 2147450880, just below 2^31, so four
            // 32-bit sums can take 4 * 32768 values before they must be widened. The lengths end
            // just before, at and just after that point. Of the frame sizes above only 3600
            // blocks, 230400 counts, go beyond it.
            for (int count : {4 * 32768 - 1, 4 * 32768, 4 * 32768 + 5})
                counts.push_back(count);
            for (int count : counts) {
                testdata::GuardedArray<uint32_t> a(count), b(count);
                for (int i = 0; i < count; ++i) {
                    a[i] = static_cast<uint32_t>(random.range(0, 65535));
                    b[i] = i % 5 == 0 ? 65535 - a[i] : static_cast<uint32_t>(random.range(0, 520));
                }
                ASSERT_EQ(tested(a.data(), b.data(), count), scalar(a.data(), b.data(), count))
                    << "count " << count;
            }
        });
}

// A 2560x1440 frame's half-height luma pair through the detector on every
// level (3600 blocks, beyond one chunk of the vector difference sum): random
// values and the same with a flat band give the same difference everywhere.
TEST(BlockHistograms, LargeFramesGiveTheSameDifferenceOnEveryLevel)
{
    const int width = 2560, rows = 720;
    std::vector<uint8_t> first(static_cast<size_t>(width) * rows),
        second(static_cast<size_t>(width) * rows);
    testdata::Random random(2560);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<uint8_t>(random.next());
        // The first 300 rows are equal in both images: 18 block rows cancel out entirely, the 19th
        // differs in its last four rows, and the rest is compared with a single filled bin.
        second[i] = i / width < 300 ? first[i] : 128;
    }
    std::vector<int64_t> differences;
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::AVX2}) {
        BlockHistograms detector(width, 2 * rows);
        {
            testdata::SimdLimit limit(level);
            detector.init();
        }
        ASSERT_EQ(detector.blocks(), 3600);
        // This answer is ignored because the call only records the first image; the second call
        // yields the difference.
        detector.detectLuma(first.data(), width);
        detector.detectLuma(second.data(), width);
        differences.push_back(detector.lastDifferences()[2]);
    }
    // Without this, levels that all wrongly gave 0 would still agree with each other.
    EXPECT_GT(differences[0], 0);
    for (int64_t difference : differences)
        EXPECT_EQ(difference, differences[0]);
}

} // namespace
