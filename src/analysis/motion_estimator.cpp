#include "analysis/motion_estimator.h"

#include "analysis/motion_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Steps of one sample from the best candidate, at most, until none is better.
constexpr int kRounds = 8;

} // namespace

void MotionEstimator::init(int32_t width, int32_t height)
{
    release();
    int32_t w = std::max(width, 1), h = std::max(height, 1);
    try {
        for (int k = 0; k < kLevels; ++k) {
            Grid& g = grid_[k];
            if (k > 0) {
                w = (w + 1) / 2;
                h = (h + 1) / 2;
            }
            g.width = w;
            g.height = h;
            g.wide = (w + kMotionBlock - 1) / kMotionBlock;
            g.high = (h + kMotionBlock - 1) / kMotionBlock;
            g.border = std::max(kBorder >> k, 16);
            g.stride = w + 2 * g.border;
            const size_t blocks = checkedProduct(static_cast<size_t>(g.wide), g.high);
            if (k == 0) {
                vectors_.allocate(blocks);
                previous_.allocate(blocks);
                errors_.allocate(blocks);
                searched_[k].allocate(blocks);
                continue;
            }
            levelVectors_[k].allocate(blocks);
            searched_[k].allocate(blocks);
            const size_t samples = checkedProduct(static_cast<size_t>(g.stride),
                                                  static_cast<size_t>(h) + 2 * g.border);
            for (auto& image : pyramid_)
                image[k].allocate(samples);
        }
    } catch (...) {
        release();
        throw;
    }
}

void MotionEstimator::forget()
{
    std::fill(previous_.begin(), previous_.end(), MotionVector{0, 0});
}

void MotionEstimator::expect(const MotionVector* vectors, int32_t times)
{
    auto scaled = [&](int16_t v) {
        return static_cast<int16_t>(std::min(std::max(v * times, INT16_MIN / 2), INT16_MAX / 2));
    };
    for (size_t i = 0; i < previous_.size(); ++i)
        previous_[i] = MotionVector{scaled(vectors[i].x), scaled(vectors[i].y)};
}

void MotionEstimator::release()
{
    for (auto& image : pyramid_)
        for (auto& level : image)
            level.reset();
    for (auto& level : levelVectors_)
        level.reset();
    for (auto& level : searched_)
        level.reset();
    vectors_.reset();
    previous_.reset();
    errors_.reset();
    for (Grid& g : grid_)
        g = Grid{};
}

const uint16_t* MotionEstimator::levelPlane(int image, int level) const
{
    if (level == 0)
        return planes_[image];
    const Grid& g = grid_[level];
    return pyramid_[image][level].data() + static_cast<size_t>(g.border) * g.stride + g.border;
}

// Rows [first, end) of a level from the one below, 2x2 means rounded, with
// the last column and row of an odd level repeated; then their side borders,
// and the rows above or below the level where the band holds its first or
// last row.
void MotionEstimator::buildLevel(int level, int32_t first, int32_t end)
{
    const MotionKernels& kernels = motionKernels();
    const Grid& g = grid_[level];
    const Grid& below = grid_[level - 1];
    const int32_t belowStride = level == 1 ? planeStride_ : below.stride;
    for (int image = 0; image < 2; ++image) {
        const uint16_t* from = levelPlane(image, level - 1);
        uint16_t* to = const_cast<uint16_t*>(levelPlane(image, level));
        for (int32_t y = first; y < end; ++y) {
            const uint16_t* r0 = from + static_cast<ptrdiff_t>(2 * y) * belowStride;
            const uint16_t* r1 =
                from + static_cast<ptrdiff_t>(std::min(2 * y + 1, below.height - 1)) * belowStride;
            uint16_t* out = to + static_cast<ptrdiff_t>(y) * g.stride;
            kernels.halveRow(r0, r1, out, g.width, below.width);
            std::fill(out - g.border, out, out[0]);
            std::fill(out + g.width, out + g.width + g.border, out[g.width - 1]);
        }
        if (first >= end)
            continue;
        uint16_t* plane = to - g.border;
        auto copyRow = [&](int32_t row, int32_t into) {
            std::memcpy(plane + static_cast<ptrdiff_t>(into) * g.stride,
                        plane + static_cast<ptrdiff_t>(row) * g.stride, sizeof(uint16_t) * g.stride);
        };
        for (int32_t r = 1; r <= g.border; ++r) {
            if (first == 0)
                copyRow(0, -r);
            if (end == g.height)
                copyRow(g.height - 1, g.height - 1 + r);
        }
    }
}

// A level as the search kernels see it: `out` is the search's vectors, or
// the level's own for the revision.
MotionLevel MotionEstimator::levelOf(int level, bool revision)
{
    const Grid& g = grid_[level];
    const bool top = level == kLevels - 1;
    const Grid& parent = grid_[top ? level : level + 1];
    MotionVector* own = level == 0 ? vectors_.data() : levelVectors_[level].data();
    return MotionLevel{levelPlane(0, level),
                       levelPlane(1, level),
                       level == 0 ? planeStride_ : g.stride,
                       g.width,
                       g.height,
                       g.border,
                       g.wide,
                       g.high,
                       level,
                       kSearch,
                       kRounds,
                       top ? penalty : penalty >> level,
                       top ? nullptr : levelVectors_[level + 1].data(),
                       parent.wide,
                       parent.high,
                       previous_.data(),
                       grid_[0].wide,
                       grid_[0].high,
                       searched_[level].data(),
                       revision ? own : searched_[level].data(),
                       leastRise,
                       errors_.data()};
}

void MotionEstimator::searchLevel(int level, int32_t first, int32_t end)
{
    motionKernels().searchRows(levelOf(level, false), first, end);
}

// A second look at each block of a level: its own vector against those its
// eight neighbours found, so that a block that fell into a wrong match where
// its neighbours found the motion takes theirs. Reads the vectors of the
// search and writes the level's vectors, so every block sees the same ones.
void MotionEstimator::reviseLevel(int level, int32_t first, int32_t end)
{
    motionKernels().reviseRows(levelOf(level, true), first, end);
}

// The plane's whole-sample vectors to a quarter sample, and the difference
// at the vector; they are the frame before's for the next estimate.
void MotionEstimator::refineRows(int32_t first, int32_t end)
{
    MotionLevel plane = levelOf(0, true);
    plane.found = vectors_.data();
    motionKernels().refineRows(plane, first, end);
    const size_t from = static_cast<size_t>(first) * plane.wide;
    std::copy(vectors_.data() + from, vectors_.data() + static_cast<size_t>(end) * plane.wide,
              previous_.data() + from);
}

// Three calls on the pool, each in steps without a barrier between them (see
// forEachBandInSteps): the pyramid; the search and revision of the two
// coarsest levels; those of the next level and the plane, and the fractions.
// A call's bands are rows of its coarsest level, each with the rows of the
// levels below under it, so that what a band of a step reads of the step
// before (the blocks next to its own, their parents and the parents'
// neighbours) lies in it or in the bands next to it.
void MotionEstimator::estimate(const uint16_t* current, const uint16_t* reference, int32_t stride)
{
    if (vectors_.empty())
        return;
    planes_[0] = current;
    planes_[1] = reference;
    planeStride_ = stride;
    const int32_t threads = threadsOf(pool);
    constexpr int kTop = kLevels - 1;
    // Rows of `level` under rows [first, end) of level `from` (samples or blocks).
    auto under = [](int32_t rows, int level, int from, int32_t at) {
        return std::min(at << (from - level), rows);
    };
    forEachBandInSteps(pool, Bands(grid_[kTop].height, 1, threads), kTop,
                       [&](int32_t step, int32_t first, int32_t end, int32_t) {
                           const int k = step + 1;
                           const int32_t rows = grid_[k].height;
                           buildLevel(k, under(rows, k, kTop, first), under(rows, k, kTop, end));
                       });
    // Steps: the search and the revision of each level from `from` down to
    // `to`, then (to the plane) the fractions.
    auto levels = [&](int from, int to) {
        const int32_t steps = 2 * (from - to + 1) + (to == 0 ? 1 : 0);
        forEachBandInSteps(pool, Bands(grid_[from].high, 1, threads), steps,
                           [&](int32_t step, int32_t first, int32_t end, int32_t) {
                               const int k = std::max(from - step / 2, 0);
                               const int32_t rows = grid_[k].high;
                               const int32_t begin = under(rows, k, from, first);
                               const int32_t stop = under(rows, k, from, end);
                               if (step == 2 * (from - to + 1))
                                   refineRows(begin, stop);
                               else if (step % 2 == 0)
                                   searchLevel(k, begin, stop);
                               else
                                   reviseLevel(k, begin, stop);
                           });
    };
    levels(kTop, kTop - 1);
    levels(kTop - 2, 0);
}
