/*
 * Checks the lumaPlane kernels, which turn four-byte pixels into one luma byte each, at several
 * instruction-set levels. The first test compares them with known values; the second takes the
 * scalar kernel as the reference for the other detected levels, on random sizes, pitches and
 * contents. Both write into a Plane, whose guard bytes show writes outside the requested width and
 * rows.
 */
#include "cpu/vyr_kernels.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kGuard = 0x5A;

// A byte plane in guarded storage; a negative pitch stores the rows bottom-up.
class Plane {
public:
    Plane(int width, int rows, int pitch)
        : width_(width), rows_(rows), pitch_(pitch),
          storage_(2 * kMargin + static_cast<size_t>(std::abs(pitch)) * rows, kGuard)
    {
        uint8_t* top = storage_.data() + kMargin;
        // With pitch -10 and 3 rows, row 0 starts 20 bytes past the margin and row 2 right at it,
        // so adding the pitch walks backwards inside the storage.
        first_ = pitch >= 0 ? top : top + static_cast<size_t>(-pitch) * (rows - 1);
    }
    uint8_t* data() { return first_; }
    int pitch() const { return pitch_; }
    uint8_t at(int x, int y) const { return first_[static_cast<ptrdiff_t>(pitch_) * y + x]; }
    // The bytes outside the first width bytes of each row still hold the guard.
    bool guardIntact() const
    {
        std::vector<bool> inside(storage_.size(), false);
        for (int y = 0; y < rows_; ++y) {
            // A negative offset wraps when converted to size_t and the sum wraps back to the right
            // index: for row 2 at pitch -10, 84 - 20 gives 64.
            const size_t row = static_cast<size_t>(first_ - storage_.data()) +
                               static_cast<ptrdiff_t>(pitch_) * y;
            for (int x = 0; x < width_; ++x)
                inside[row + x] = true;
        }
        for (size_t i = 0; i < storage_.size(); ++i)
            if (!inside[i] && storage_[i] != kGuard)
                return false;
        return true;
    }
    bool sameAs(const Plane& other) const
    {
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < width_; ++x)
                if (at(x, y) != other.at(x, y))
                    return false;
        return true;
    }

private:
    static constexpr size_t kMargin = 64;
    int width_, rows_, pitch_;
    std::vector<uint8_t> storage_;
    uint8_t* first_;
};

// Relies on the order of the SimdLevel values. Where only Scalar is detected the list is empty,
// and the random comparison runs no trials.
std::vector<SimdLevel> simdLevelsAboveScalar()
{
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2})
        if (level <= detectedSimdLevel())
            levels.push_back(level);
    return levels;
}

TEST(VyrKernelsLuma, WeightsOfThePrimaries)
{
    struct Case {
        uint8_t b, g, r, luma;
    };
    // The weights add up to 256, so white stays 255, and the 128 rounds before the shift: pure
    // green gives (150 * 255 + 128) >> 8 = 149.
    const Case cases[] = {
        {255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 255, 77}, {0, 255, 0, 149}, {255, 0, 0, 29},
        {10, 20, 30, (77 * 30 + 150 * 20 + 29 * 10 + 128) >> 8},
    };
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41, SimdLevel::AVX2}) {
        // 21 pixels: every case in the wide, the 4-wide and the one-by-one paths.
        testdata::Frame frame(21, 1);
        for (int x = 0; x < 21; ++x) {
            const Case& c = cases[x % 6];
            uint8_t* p = frame.pixel(x, 0);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = 0xEE; // the fourth byte has no weight
        }
        // The narrower widths read the same 21-pixel frame, so real pixels follow the last one
        // asked for; the guard check catches luma written for them.
        for (int width : {21, 5, 3}) {
            Plane luma(width, 1, 32);
            vyrKernels(level).lumaPlane(luma.data(), luma.pitch(), frame.pixels(), frame.pitch(),
                                        width, 1);
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(luma.at(x, 0), cases[x % 6].luma)
                    << simdLevelName(level) << " width " << width << " x " << x;
            EXPECT_TRUE(luma.guardIntact());
        }
    }
}

TEST(VyrKernelsLuma, SimdMatchesScalarOnRandomFrames)
{
    testdata::Random random(0x1A11A);
    for (SimdLevel level : simdLevelsAboveScalar()) {
        for (int trial = 0; trial < 60; ++trial) {
            const int width = random.range(1, 70);
            const int rows = random.range(1, 6);
            const int pixelPitch = (4 * width + random.range(0, 3) * 4) * (trial % 3 ? 1 : -1);
            // The two signs change with periods of 3 and 2, so trials 0 to 3 already cover all
            // four combinations of top-down and bottom-up planes.
            const int lumaPitch = (width + random.range(0, 9)) * (trial % 2 ? 1 : -1);
            // Half-height luma of the shot detector: every other row of the frame.
            const bool everyOther = trial % 5 == 0;
            testdata::Frame frame(width, everyOther ? 2 * rows : rows, pixelPitch);
            testdata::randomize(frame, 1000 + trial);
            Plane expected(width, rows, lumaPitch), actual(width, rows, lumaPitch);
            // Doubling keeps the sign of the pitch. The last row read is 2 * (rows - 1), which the
            // doubled frame height keeps inside the frame.
            const int pitch = everyOther ? 2 * pixelPitch : pixelPitch;
            vyrKernels(SimdLevel::Scalar)
                .lumaPlane(expected.data(), lumaPitch, frame.pixels(), pitch, width, rows);
            vyrKernels(level).lumaPlane(actual.data(), lumaPitch, frame.pixels(), pitch, width,
                                        rows);
            ASSERT_TRUE(actual.sameAs(expected))
                << simdLevelName(level) << " " << width << "x" << rows;
            ASSERT_TRUE(actual.guardIntact()) << simdLevelName(level) << " " << width;
        }
    }
}

} // namespace
