#include "analysis/motion_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t kBorder = MotionEstimator::kBorder;

// A plane of width x height samples with the estimator's border, its edges
// replicated into it.
class BorderedPlane {
public:
    BorderedPlane(int32_t width, int32_t height)
        : width_(width), height_(height), stride_(width + 2 * kBorder),
          samples_(static_cast<size_t>(stride_) * (height + 2 * kBorder))
    {
    }
    uint16_t& at(int32_t x, int32_t y) { return samples_[index(x, y)]; }
    const uint16_t* origin() const { return samples_.data() + index(0, 0); }
    int32_t stride() const { return stride_; }
    void replicateEdges()
    {
        for (int32_t y = -kBorder; y < height_ + kBorder; ++y)
            for (int32_t x = -kBorder; x < width_ + kBorder; ++x)
                samples_[index(x, y)] = samples_[index(std::min(std::max(x, 0), width_ - 1),
                                                       std::min(std::max(y, 0), height_ - 1))];
    }

private:
    size_t index(int32_t x, int32_t y) const
    {
        return static_cast<size_t>(y + kBorder) * stride_ + (x + kBorder);
    }
    int32_t width_, height_, stride_;
    std::vector<uint16_t> samples_;
};

// A random texture in plane units (0 .. 4080) that can be sampled at any
// real position: random values on lattices 3 and 11 samples apart, smoothly
// interpolated, so that it has detail in every direction and a shift by a
// fraction is exact up to rounding.
class Texture {
public:
    explicit Texture(uint32_t seed)
    {
        std::mt19937 random(seed);
        for (double& v : values_)
            v = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
    }
    uint16_t at(double x, double y) const
    {
        const double v = 0.7 * octave(x / 3.0, y / 3.0, 0) + 0.3 * octave(x / 11.0, y / 11.0, 1);
        return static_cast<uint16_t>(2040.0 + 1900.0 * v);
    }

private:
    static constexpr int kSide = 128;
    double octave(double x, double y, int which) const
    {
        const double fx = std::floor(x), fy = std::floor(y);
        const double tx = smooth(x - fx), ty = smooth(y - fy);
        const int ix = static_cast<int>(fx) + 64, iy = static_cast<int>(fy) + 64;
        auto value = [&](int i, int j) {
            return values_[which * kSide * kSide + ((j & (kSide - 1)) * kSide) + (i & (kSide - 1))];
        };
        const double top = value(ix, iy) + tx * (value(ix + 1, iy) - value(ix, iy));
        const double bottom = value(ix, iy + 1) + tx * (value(ix + 1, iy + 1) - value(ix, iy + 1));
        return top + ty * (bottom - top);
    }
    static double smooth(double t) { return t * t * (3.0 - 2.0 * t); }
    double values_[2 * kSide * kSide];
};

// Current = texture, reference = texture moved so that the current sample
// at (x, y) is the reference's at (x + dx, y + dy).
void fill(BorderedPlane& current, BorderedPlane& reference, int32_t width, int32_t height,
          double dx, double dy, const Texture& texture)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            current.at(x, y) = texture.at(x, y);
            reference.at(x, y) = texture.at(x - dx, y - dy);
        }
    current.replicateEdges();
    reference.replicateEdges();
}

struct Shift {
    double dx, dy;
};

class MotionEstimatorShift : public testing::TestWithParam<Shift> {};

// Whole and fractional shifts: every block whose match lies inside the frame
// finds it, whole shifts exactly, fractions to the nearest quarter or next to it.
TEST_P(MotionEstimatorShift, FindsTheShiftOfEveryInteriorBlock)
{
    const Shift shift = GetParam();
    const int32_t width = 203, height = 117; // odd, and not whole blocks
    BorderedPlane current(width, height), reference(width, height);
    fill(current, reference, width, height, shift.dx, shift.dy, Texture(7));
    MotionEstimator estimator;
    estimator.init(width, height);
    estimator.estimate(current.origin(), reference.origin(), current.stride());
    const bool whole = shift.dx == std::floor(shift.dx) && shift.dy == std::floor(shift.dy);
    int checked = 0;
    for (int32_t by = 0; by < estimator.blocksHigh(); ++by)
        for (int32_t bx = 0; bx < estimator.blocksWide(); ++bx) {
            const int32_t x = kMotionBlock * bx, y = kMotionBlock * by;
            // Blocks whose match reaches beyond the frame see the border.
            if (x + shift.dx < 1 || y + shift.dy < 1 || x + kMotionBlock + shift.dx > width - 1 ||
                y + kMotionBlock + shift.dy > height - 1 || x + kMotionBlock > width ||
                y + kMotionBlock > height)
                continue;
            const MotionVector v = estimator.vectors()[by * estimator.blocksWide() + bx];
            SCOPED_TRACE(testing::Message() << "block " << bx << "," << by);
            if (whole) {
                EXPECT_EQ(v.x, 4 * shift.dx);
                EXPECT_EQ(v.y, 4 * shift.dy);
                EXPECT_EQ(estimator.errors()[by * estimator.blocksWide() + bx], 0u);
            } else {
                EXPECT_LE(std::abs(v.x - 4 * shift.dx), 1.0);
                EXPECT_LE(std::abs(v.y - 4 * shift.dy), 1.0);
            }
            ++checked;
        }
    EXPECT_GT(checked, 100);
}

INSTANTIATE_TEST_SUITE_P(Shifts, MotionEstimatorShift,
                         testing::Values(Shift{0, 0}, Shift{3, -2}, Shift{-7, 5}, Shift{17, 0},
                                         Shift{-29, 23}, Shift{0.5, 0}, Shift{1.25, -0.75},
                                         Shift{-4.5, 2.25}));

// Content that enters at an edge: the blocks there match the replicated
// border no better than anything else, and every vector stays inside it.
TEST(MotionEstimator, VectorsAtTheEdgesStayInsideTheBorder)
{
    const int32_t width = 64, height = 48;
    BorderedPlane current(width, height), reference(width, height);
    fill(current, reference, width, height, 30, -20, Texture(3));
    MotionEstimator estimator;
    estimator.init(width, height);
    estimator.estimate(current.origin(), reference.origin(), current.stride());
    for (int32_t by = 0; by < estimator.blocksHigh(); ++by)
        for (int32_t bx = 0; bx < estimator.blocksWide(); ++bx) {
            const MotionVector v = estimator.vectors()[by * estimator.blocksWide() + bx];
            const int32_t x = kMotionBlock * bx + (v.x >> 2), y = kMotionBlock * by + (v.y >> 2);
            EXPECT_GE(x - 1, -kBorder);
            EXPECT_GE(y - 1, -kBorder);
            EXPECT_LE(x + kMotionBlock + 2, width + kBorder);
            EXPECT_LE(y + kMotionBlock + 2, height + kBorder);
        }
}

// A cut: unrelated pictures leave differences far above those of a match,
// which is what the denoiser's test against the noise sees.
TEST(MotionEstimator, UnrelatedPicturesLeaveLargeErrors)
{
    const int32_t width = 96, height = 64;
    BorderedPlane current(width, height), reference(width, height), other(width, height);
    fill(current, reference, width, height, 2, 1, Texture(11));
    const Texture unrelated(12);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            other.at(x, y) = unrelated.at(x, y);
    other.replicateEdges();
    MotionEstimator estimator;
    estimator.init(width, height);
    estimator.estimate(current.origin(), reference.origin(), current.stride());
    const size_t blocks = static_cast<size_t>(estimator.blocksWide()) * estimator.blocksHigh();
    uint64_t matched = 0, cut = 0;
    for (size_t i = 0; i < blocks; ++i)
        matched += estimator.errors()[i];
    estimator.estimate(current.origin(), other.origin(), current.stride());
    for (size_t i = 0; i < blocks; ++i)
        cut += estimator.errors()[i];
    // A mean difference of well over 8 levels a sample at a cut.
    EXPECT_GT(cut, blocks * 64 * 16 * 8);
    EXPECT_LT(matched * 20, cut);
}

// The vectors are the same on any number of threads.
TEST(MotionEstimator, SameVectorsOnAnyNumberOfThreads)
{
    const int32_t width = 157, height = 131;
    BorderedPlane current(width, height), reference(width, height);
    fill(current, reference, width, height, 3.25, -1.5, Texture(5));
    std::mt19937 random(9);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            current.at(x, y) = static_cast<uint16_t>(std::min(
                4080, std::max(0, current.at(x, y) + static_cast<int>(random() % 161) - 80)));
    current.replicateEdges();
    std::vector<MotionVector> vectors[2];
    std::vector<uint32_t> errors[2];
    for (int run = 0; run < 2; ++run) {
        WorkerPool pool(run == 0 ? 1 : 5);
        MotionEstimator estimator;
        estimator.pool = &pool;
        estimator.penalty = 40;
        estimator.leastRise = 300;
        estimator.init(width, height);
        estimator.estimate(current.origin(), reference.origin(), current.stride());
        const size_t n = static_cast<size_t>(estimator.blocksWide()) * estimator.blocksHigh();
        vectors[run].assign(estimator.vectors(), estimator.vectors() + n);
        errors[run].assign(estimator.errors(), estimator.errors() + n);
    }
    ASSERT_EQ(vectors[0].size(), vectors[1].size());
    for (size_t i = 0; i < vectors[0].size(); ++i) {
        EXPECT_EQ(vectors[0][i].x, vectors[1][i].x) << i;
        EXPECT_EQ(vectors[0][i].y, vectors[1][i].y) << i;
    }
    EXPECT_EQ(errors[0], errors[1]);
}

} // namespace
