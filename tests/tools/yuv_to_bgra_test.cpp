/*
 * Checks the conversion from planar YCbCr to BGRA, first the row kernels against their scalar
 * twin, then whole frames against libswscale. For a frame, libraryConversion runs first, because
 * ownConversion takes the library's row pitch for its own output; expectSameBytes can then use one
 * offset for both buffers. It also looks for writes before and after our frame. The last test pins
 * down which sizes yuvToBgraExact claims.
 */
#include "yuv_to_bgra.h"

#include "library_conversion.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using toolsupport::Frame;
using toolsupport::kColourSpaces;
using toolsupport::kLayouts;
using toolsupport::Layout;

// Adds a test failure to the shared helper. The ASSERT macros return without a value, so functions
// that return a Frame have to use EXPECT.
Frame makeFrame(AVPixelFormat format, int width, int height)
{
    Frame frame = toolsupport::makeFrame(format, width, height);
    EXPECT_TRUE(frame);
    return frame;
}

// Size and format come from the input frame, so only matrix and range need passing. The context
// serves one conversion and is freed here; the result belongs to the caller.
Frame libraryConversion(const AVFrame& in, int colourSpace, bool fullRange)
{
    SwsContext* s = toolsupport::libraryToBgra(
        in.width, in.height, static_cast<AVPixelFormat>(in.format), colourSpace, fullRange);
    EXPECT_NE(s, nullptr);
    Frame out = makeFrame(AV_PIX_FMT_BGRA, in.width, in.height);
    EXPECT_GE(sws_scale_frame(s, out.get(), &in), 0);
    sws_freeContext(s);
    return out;
}

// Ours, into rows of the library frame's pitch, with a guard byte pattern
// before and after the frame.
std::vector<uint8_t> ownConversion(const AVFrame& in, int shiftX, int shiftY, int colourSpace,
                                   bool fullRange, int32_t pitch)
{
    // Takes the input's pointers and pitches as they are, so ours reads the very samples the
    // library read, row padding skipped by the same pitch.
    YuvPlanes planes{};
    for (int p = 0; p < 3; ++p) {
        planes.plane[p] = in.data[p];
        planes.pitch[p] = in.linesize[p];
    }
    planes.chromaShiftX = shiftX;
    planes.chromaShiftY = shiftY;
    // The 128 extra bytes are 64 before the frame and 64 after it. With a pitch of 128 and 10 rows
    // the buffer has 1408 bytes, and the frame fills 64 to 1343.
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * in.height + 128, 0xA7);
    convertYuvToBgra(planes, in.width, in.height, out.data() + 64, pitch,
                     yuvToBgraCoefficients(sws_getCoefficients(colourSpace), fullRange));
    return out;
}

// Relies on `own` having the library's pitch and 64 guard bytes at either end, as ownConversion
// lays it out. Only the 4 * width pixel bytes of a row are compared, since the padding after them
// holds no picture.
void expectSameBytes(const AVFrame& library, const std::vector<uint8_t>& own)
{
    const uint8_t* rows = own.data() + 64;
    long differing = 0;
    for (int r = 0; r < library.height; ++r)
        for (int x = 0; x < 4 * library.width; ++x)
            if (rows[r * library.linesize[0] + x] != library.data[0][r * library.linesize[0] + x] &&
                differing++ < 4)
                ADD_FAILURE() << "byte " << x << " of row " << r << ": "
                              << int(rows[r * library.linesize[0] + x]) << ", the library's "
                              << int(library.data[0][r * library.linesize[0] + x]);
    EXPECT_EQ(differing, 0);
    // Walks inwards from both ends at once: i = 0 looks at the first and the last byte of the
    // buffer.
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(own[i], 0xA7) << "written before the frame";
        ASSERT_EQ(own[own.size() - 1 - i], 0xA7) << "written after the frame";
    }
}

TEST(YuvToBgra, KernelsOfEveryLevelMatchTheScalarTwin)
{
    testdata::KernelCheck<YuvToBgraKernels> check(yuvToBgraKernelFamily(), "yuvToBgra");
    check.entry(&YuvToBgraKernels::row, "row", [](YuvToBgraRowFn scalar, YuvToBgraRowFn tested) {
        testdata::Random random(16);
        for (int trial = 0; trial < 200; ++trial) {
            const int width = random.range(1, 70);
            const bool half = trial % 2 == 1;
            // Rounded up, so that the last pixel of an odd row still has a chroma sample: width 17
            // needs 9.
            const int chroma = half ? (width + 1) / 2 : width;
            // Extremes often, so that every clamp is met.
            auto sample = [&] {
                return static_cast<uint8_t>(trial % 3 == 0 ? (random.range(0, 1) ? 255 : 0)
                                                           : random.range(0, 255));
            };
            std::vector<uint8_t> y(width), cb(chroma), cr(chroma);
            for (uint8_t& v : y)
                v = sample();
            for (int i = 0; i < chroma; ++i)
                cb[i] = sample(), cr[i] = sample();
            // Full range in trials 0 and 1 of each four, limited in 2 and 3. As half chroma falls
            // on the odd trials, each range meets both chroma widths.
            const YuvToBgraCoefficients k =
                yuvToBgraCoefficients(sws_getCoefficients(kColourSpaces[trial % 6]), trial % 4 < 2);
            testdata::GuardedArray<uint8_t> expected(4 * width), actual(4 * width);
            scalar(y.data(), cb.data(), cr.data(), expected.data(), width, half, k);
            tested(y.data(), cb.data(), cr.data(), actual.data(), width, half, k);
            ASSERT_TRUE(actual.guardIntact()) << "width " << width;
            ASSERT_TRUE(actual == expected) << "width " << width << (half ? ", half chroma" : "");
        }
    });
}

// The library's bytes for every layout, matrix and range, at even sizes
// (and any size for 4:4:4), on random samples, at every level.
TEST(YuvToBgra, FramesMatchTheLibraryConversion)
{
    // 2x2 is the smallest frame with one whole chroma sample at 4:2:0. The widths 18, 70 and 1282
    // leave a remainder after vectors of 16.
    const int sizes[][2] = {{2, 2}, {18, 10}, {70, 6}, {1282, 722}};
    testdata::Random random(17);
    const KernelFamily<YuvToBgraKernels>& family = yuvToBgraKernelFamily();
    for (int level = 0; level < kSimdLevelCount; ++level) {
        // The levels that bring a kernel of their own.
        if (static_cast<SimdLevel>(level) > detectedSimdLevel() ||
            (level > 0 && family.installed(static_cast<SimdLevel>(level)).row ==
                              family.installed(static_cast<SimdLevel>(level - 1)).row))
            continue;
        testdata::SimdLimit limit(static_cast<SimdLevel>(level));
        for (const Layout& layout : kLayouts)
            for (const auto& size : sizes)
                for (int colourSpace : kColourSpaces)
                    for (bool fullRange : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << av_get_pix_fmt_name(layout.format) << " " << size[0] << "x"
                                     << size[1] << " matrix " << colourSpace
                                     << (fullRange ? " full" : " limited") << " level " << level);
                        ASSERT_TRUE(yuvToBgraExact(layout.shiftX, layout.shiftY, size[0], size[1]));
                        Frame in = makeFrame(layout.format, size[0], size[1]);
                        for (int p = 0; p < 3; ++p) {
                            // Chroma planes have fewer rows when shiftY is 1: 10 become 5. The
                            // loop below runs over the full line size, so any padding gets random
                            // bytes too.
                            const int rows = p ? size[1] >> layout.shiftY : size[1];
                            for (int i = 0; i < rows * in->linesize[p]; ++i)
                                in->data[p][i] = static_cast<uint8_t>(random.range(0, 255));
                        }
                        Frame library = libraryConversion(*in, colourSpace, fullRange);
                        // Needs the library's frame first, for its line size.
                        expectSameBytes(*library, ownConversion(*in, layout.shiftX, layout.shiftY,
                                                                colourSpace, fullRange,
                                                                library->linesize[0]));
                    }
    }
}

// Every (Y, Cb, Cr) once, for the two tags video has most: BT.709 at limited
// range and BT.601 at full range (JPEG's).
TEST(YuvToBgra, EverySampleTripleMatchesTheLibraryConversion)
{
    // 4096 squared is 2^24, one pixel for each triple of 8-bit samples.
    const int side = 4096;
    Frame in = makeFrame(AV_PIX_FMT_YUV444P, side, side);
    for (int r = 0; r < side; ++r)
        for (int x = 0; x < side; ++x) {
            // The index is split into the three samples, Y in the low byte. Row 16, x 5 gives
            // 65541, or 0x10005: Y 5, Cb 0, Cr 1.
            const int i = r * side + x;
            in->data[0][r * in->linesize[0] + x] = static_cast<uint8_t>(i);
            in->data[1][r * in->linesize[1] + x] = static_cast<uint8_t>(i >> 8);
            in->data[2][r * in->linesize[2] + x] = static_cast<uint8_t>(i >> 16);
        }
    for (const auto& [colourSpace, fullRange] :
         {std::pair<int, bool>{SWS_CS_ITU709, false}, {SWS_CS_ITU601, true}}) {
        SCOPED_TRACE(testing::Message() << "matrix " << colourSpace);
        Frame library = libraryConversion(*in, colourSpace, fullRange);
        expectSameBytes(*library,
                        ownConversion(*in, 0, 0, colourSpace, fullRange, library->linesize[0]));
    }
}

// Odd sizes with subsampled chroma are left to the library, which places the
// chroma samples otherwise there.
TEST(YuvToBgra, OddSubsampledSizesAreNotClaimed)
{
    // At 4:2:2 only the width must be even, so 18x9 is claimed and 17x9 is not; at 4:4:4 any
    // parity will do. Vertical subsampling alone is refused even at 4x4.
    const struct {
        int shiftX, shiftY, width, height;
        bool exact;
    } cases[] = {{1, 1, 17, 10, false}, {1, 1, 18, 9, false}, {1, 0, 17, 9, false},
                 {1, 0, 18, 9, true},   {0, 0, 17, 9, true},  {1, 1, 1, 1, false},
                 {0, 1, 4, 4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(yuvToBgraExact(c.shiftX, c.shiftY, c.width, c.height), c.exact)
            << c.shiftX << c.shiftY << " " << c.width << "x" << c.height;
}

} // namespace
