#include "analysis/mad.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace NE {

namespace {

int32_t mixedCount(int32_t width, int32_t height)
{
    return height > 1 ? (height - 1) * width : 0;
}

} // namespace

MAD::~MAD() = default;

void MAD::init(int32_t newWidth, int32_t newHeight)
{
    const int64_t pixels = static_cast<int64_t>(newWidth) * newHeight;
    if (newWidth < 0 || newHeight < 0 || pixels > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    const uint64_t entries =
        static_cast<uint64_t>(pixels) + static_cast<uint64_t>(mixedCount(newWidth, newHeight));
    if (entries > work.max_size())
        throw std::bad_alloc();
    INoiseEstimator::init(newWidth, newHeight);
    work.assign(static_cast<size_t>(entries), 0);
}

void MAD::release()
{
    work.clear();
}

float MAD::levelOfMedian(int32_t median)
{
    const double scale = 1.5624847412109375;  // 1.5624847f
    const double offset = 1.0618740320205688; // 1.061874f
    return static_cast<float>(std::fabs(scale * median - offset));
}

void MAD::estimate(const uint8_t* luma, int32_t, int32_t)
{
    const int32_t n = mixedCount(width, height);
    if (work.empty() || work.size() < static_cast<size_t>(pixelCount) + static_cast<size_t>(n))
        return;
    int32_t* r = work.data();
    int32_t* c = r + pixelCount;

    // r[0] keeps the 0 of init; a row's first pixel is taken against the last
    // pixel of the row before.
    for (int32_t i = 1; i < pixelCount; ++i)
        r[i] = luma[i] - luma[i - 1];

    uint32_t histogram[512] = {};
    for (int32_t i = 0; i < n; ++i) {
        c[i] = r[i] - r[i + width];
        ++histogram[std::abs(c[i])];
    }

    // Lower median: the smallest magnitude with at least n/2 magnitudes at or
    // below it.
    const uint32_t target = static_cast<uint32_t>(n / 2);
    uint32_t below = 0;
    int32_t median = 0;
    for (int32_t v = 0; v < 512; ++v) {
        below += histogram[v];
        if (below >= target) {
            median = v;
            break;
        }
    }
    results[0] = levelOfMedian(median);
}

} // namespace NE
