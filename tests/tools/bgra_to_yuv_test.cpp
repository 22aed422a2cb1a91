/*
 * Checks the conversion from BGRA to planar YCbCr at two depths: row kernels against their scalar
 * twins on random rows, then whole frames against libswscale, byte for byte. The frame tests go
 * through expectLibraryBytes, which gives one input to both converters and compares the three
 * planes. Both sides take their matrix from the library's own tables, ours by way of
 * coefficients(), so a difference points to the arithmetic and not to the constants fed in. The
 * last test pins down the sizes for which bgraToYuvExact promises equality.
 */
#include "bgra_to_yuv.h"

#include "library_conversion.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using toolsupport::Frame;
using toolsupport::kColourSpaces;
using toolsupport::kLayouts;
using toolsupport::Layout;

// Compares the four table entries and not the ids, so another id that resolves to the same numbers
// counts as the default too. SWS_CS_ITU601 has the same value as SWS_CS_DEFAULT and therefore
// gives true.
bool libraryDefault(int colourSpace)
{
    return std::memcmp(sws_getCoefficients(colourSpace), sws_getCoefficients(SWS_CS_DEFAULT),
                       4 * sizeof(int)) == 0;
}

BgraToYuvCoefficients coefficients(int colourSpace)
{
    return bgraToYuvCoefficients(sws_getCoefficients(colourSpace), libraryDefault(colourSpace));
}

// Random bytes, the fourth included, with the extremes often.
uint8_t randomByte(testdata::Random& random, int trial)
{
    // When trial is a multiple of 3 the byte is 0 or 255, which drives the sums to their limits.
    // The kernel tests pass the trial number, so whole rows are extreme; the frame test passes x +
    // r, so the extremes lie on diagonals among ordinary bytes.
    return static_cast<uint8_t>(trial % 3 == 0 ? (random.range(0, 1) ? 255 : 0)
                                               : random.range(0, 255));
}

TEST(BgraToYuv, KernelsOfEveryLevelMatchTheScalarTwins)
{
    testdata::KernelCheck<BgraToYuvKernels> check(bgraToYuvKernelFamily(), "bgraToYuv");
    check.entry(&BgraToYuvKernels::lumaRow, "lumaRow",
                [](BgraToLumaRowFn scalar, BgraToLumaRowFn tested) {
                    // Made anew in each call from the same constant, so each tested kernel meets
                    // the same rows and a failure can be repeated.
                    testdata::Random random(18);
                    for (int trial = 0; trial < 200; ++trial) {
                        // Widths from 1 to 70 include rows shorter than a vector and rows that
                        // leave a remainder after the last full one.
                        const int width = random.range(1, 70);
                        std::vector<uint8_t> pixels(4 * width);
                        for (uint8_t& v : pixels)
                            v = randomByte(random, trial);
                        // The 6 is the length of kColourSpaces and has to follow it if a matrix is
                        // added or removed.
                        const BgraToYuvCoefficients k = coefficients(kColourSpaces[trial % 6]);
                        testdata::GuardedArray<uint8_t> expected(width), actual(width);
                        scalar(pixels.data(), expected.data(), width, k);
                        tested(pixels.data(), actual.data(), width, k);
                        // The guard comes first, so that a write outside the row is reported as
                        // such even when the samples themselves are right.
                        ASSERT_TRUE(actual.guardIntact()) << "width " << width;
                        ASSERT_TRUE(actual == expected) << "width " << width;
                    }
                });
    check.entry(
        &BgraToYuvKernels::chromaRow, "chromaRow",
        [](BgraToChromaRowFn scalar, BgraToChromaRowFn tested) {
            testdata::Random random(19);
            for (int trial = 0; trial < 300; ++trial) {
                // Four trials cover the four modes: 0 is full width from one row, 1 pairs from one
                // row, 2 full width from two rows, 3 pairs from two rows.
                const bool half = trial % 2 == 1, two = trial % 4 >= 2;
                // Pairs need an even width, hence the doubling: 2 to 80 pixels give 1 to 40
                // samples.
                const int width = half ? 2 * random.range(1, 40) : random.range(1, 70);
                const int samples = half ? width / 2 : width;
                std::vector<uint8_t> first(4 * width), second(4 * width);
                for (size_t i = 0; i < first.size(); ++i)
                    first[i] = randomByte(random, trial), second[i] = randomByte(random, trial);
                const BgraToYuvCoefficients k = coefficients(kColourSpaces[trial % 6]);
                testdata::GuardedArray<uint8_t> cb(samples), cr(samples);
                testdata::GuardedArray<uint8_t> cbTested(samples), crTested(samples);
                // A null second row tells the kernel to take chroma from the first row alone.
                const uint8_t* other = two ? second.data() : nullptr;
                scalar(first.data(), other, cb.data(), cr.data(), width, half, k);
                tested(first.data(), other, cbTested.data(), crTested.data(), width, half, k);
                ASSERT_TRUE(cbTested.guardIntact() && crTested.guardIntact()) << "width " << width;
                ASSERT_TRUE(cbTested == cb && crTested == cr)
                    << "width " << width << (half ? ", pairs" : "") << (two ? ", two rows" : "");
            }
        });
}

// Ours and the library's conversion of `in` into `layout`, compared plane by
// plane; ours writes into planes with a guard band around each.
void expectLibraryBytes(const testdata::Frame& in, const Layout& layout, int colourSpace)
{
    const int width = in.width(), height = in.height();
    Frame library = toolsupport::makeFrame(layout.format, width, height);
    // The ASSERT macros return from this function only; the calling test goes on with its next
    // combination.
    ASSERT_TRUE(library);
    SwsContext* s = toolsupport::libraryFromBgra(width, height, layout.format, colourSpace);
    ASSERT_NE(s, nullptr);
    // av_frame_alloc brings no pixel buffers. The frame is given the pixels and pitch of `in`, so
    // both conversions read the same source.
    Frame bgra(av_frame_alloc());
    ASSERT_TRUE(borrowFrame(*bgra, in.pixels(), in.pitch(), width, height, AV_PIX_FMT_BGRA));
    ASSERT_GE(sws_scale_frame(s, library.get(), bgra.get()), 0);
    sws_freeContext(s);

    std::vector<testdata::GuardedArray<uint8_t>> planes;
    YuvOutPlanes out{};
    out.chromaShiftX = layout.shiftX;
    out.chromaShiftY = layout.shiftY;
    for (int p = 0; p < 3; ++p) {
        // Plane 0 is luma at full size, planes 1 and 2 are shifted down: 18x10 at 4:2:0 gives 9x5
        // chroma. The shift drops nothing, as the callers pass even sizes.
        const int w = p ? width >> layout.shiftX : width, h = p ? height >> layout.shiftY : height;
        planes.emplace_back(static_cast<size_t>(w) * h);
        out.plane[p] = planes.back().data();
        // Our rows lie end to end, while the library may pad its own, so the comparison below
        // steps each side by its own pitch.
        out.pitch[p] = w;
    }
    convertBgraToYuv(in.pixels(), in.pitch(), width, height, out, coefficients(colourSpace));
    for (int p = 0; p < 3; ++p) {
        const int w = out.pitch[p], h = p ? height >> layout.shiftY : height;
        // Counts each difference in the plane, but only the first four are printed, which keeps a
        // wholly wrong frame readable.
        long differing = 0;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const int own = planes[p][static_cast<size_t>(r) * w + x];
                const int theirs = library->data[p][r * library->linesize[p] + x];
                if (own != theirs && differing++ < 4)
                    ADD_FAILURE() << "plane " << p << " sample " << x << " of row " << r << ": "
                                  << own << ", the library's " << theirs;
            }
        EXPECT_EQ(differing, 0) << "plane " << p;
        EXPECT_TRUE(planes[p].guardIntact()) << "plane " << p;
    }
}

// The library's bytes for every layout, matrix and size it is claimed for,
// at every level that brings kernels of its own.
TEST(BgraToYuv, FramesMatchTheLibraryConversion)
{
    // 4x4 is the smallest size claimed with subsampled chroma. The widths 18, 70 and 1282 are not
    // multiples of 16, so full vectors and a remainder both occur.
    const int sizes[][2] = {{4, 4}, {18, 10}, {70, 6}, {1282, 722}};
    const KernelFamily<BgraToYuvKernels>& family = bgraToYuvKernelFamily();
    testdata::Random random(20);
    for (int level = 0; level < kSimdLevelCount; ++level) {
        const auto here = static_cast<SimdLevel>(level);
        // Levels the processor lacks cannot run. A level whose kernel table is byte for byte that
        // of the level below would only repeat the same work; level 0 has none below it and is not
        // skipped on that ground.
        if (here > detectedSimdLevel() ||
            (level > 0 && std::memcmp(&family.installed(here),
                                      &family.installed(static_cast<SimdLevel>(level - 1)),
                                      sizeof(BgraToYuvKernels)) == 0))
            continue;
        // Lives until the end of the loop body, so the limit covers all conversions of this level.
        testdata::SimdLimit limit(here);
        for (const Layout& layout : kLayouts)
            for (const auto& size : sizes)
                for (int colourSpace : kColourSpaces) {
                    SCOPED_TRACE(testing::Message()
                                 << av_get_pix_fmt_name(layout.format) << " " << size[0] << "x"
                                 << size[1] << " matrix " << colourSpace << " level " << level);
                    // Ties the claim to the proof: each size compared here must also be one that
                    // bgraToYuvExact accepts.
                    ASSERT_TRUE(bgraToYuvExact(layout.shiftX, layout.shiftY, size[0], size[1]));
                    testdata::Frame in(size[0], size[1]);
                    for (int r = 0; r < size[1]; ++r)
                        for (int x = 0; x < 4 * size[0]; ++x)
                            in.row(r)[x] = randomByte(random, x + r);
                    expectLibraryBytes(in, layout, colourSpace);
                }
    }
}

// Every (R, G, B) once at 4:4:4, in BT.709 and in the library's default
// matrix, whose coefficients come from rounded constants.
TEST(BgraToYuv, EveryColourMatchesTheLibraryConversion)
{
    // 4096 x 4096 is 2^24 pixels, exactly the number of 8-bit triples.
    testdata::Frame in(4096, 4096);
    for (int r = 0; r < 4096; ++r)
        for (int x = 0; x < 4096; ++x) {
            // The pixel's index is its colour, blue in the low byte. Row 1, x 2 gives 4098, or
            // 0x1002: blue 2, green 16, red 0.
            const int i = r * 4096 + x;
            uint8_t* pixel = in.pixel(x, r);
            pixel[0] = static_cast<uint8_t>(i);
            pixel[1] = static_cast<uint8_t>(i >> 8);
            pixel[2] = static_cast<uint8_t>(i >> 16);
        }
    for (int colourSpace : {SWS_CS_ITU709, SWS_CS_DEFAULT}) {
        SCOPED_TRACE(testing::Message() << "matrix " << colourSpace);
        // Entry 2 is 4:4:4, where each colour keeps chroma samples of its own; a subsampled layout
        // would mix neighbouring colours.
        expectLibraryBytes(in, kLayouts[2], colourSpace);
    }
}

// A subsampled side below 4 or odd is left to the library, whose chroma
// differs there.
TEST(BgraToYuv, SmallAndOddSubsampledSizesAreNotClaimed)
{
    // Only a subsampled side is restricted: 4x1 passes with shifts 1, 0 because its height is not
    // halved. Shifts 0, 1 are refused even at 4x4, as that layout is not one of those claimed.
    const struct {
        int shiftX, shiftY, width, height;
        bool exact;
    } cases[] = {{1, 1, 4, 4, true},  {1, 1, 2, 4, false}, {1, 1, 4, 2, false}, {1, 1, 5, 4, false},
                 {1, 1, 4, 5, false}, {1, 0, 4, 1, true},  {1, 0, 2, 8, false}, {0, 0, 1, 1, true},
                 {0, 0, 3, 5, true},  {0, 1, 4, 4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(bgraToYuvExact(c.shiftX, c.shiftY, c.width, c.height), c.exact)
            << c.shiftX << c.shiftY << " " << c.width << "x" << c.height;
}

} // namespace
