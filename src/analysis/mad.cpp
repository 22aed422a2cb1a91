#include "analysis/mad.h"

#include "analysis/mad_kernels.h"
#include "core/worker_pool.h"

#include <algorithm>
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
    if (entries > std::numeric_limits<size_t>::max())
        throw std::bad_alloc();
    INoiseEstimator::init(newWidth, newHeight);
    kernels = nullptr;
    work.allocate(static_cast<size_t>(entries));
    kernels = &madKernels();
}

void MAD::release()
{
    work.reset();
    kernels = nullptr;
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
    if (!kernels || work.empty() ||
        work.size() < static_cast<size_t>(pixelCount) + static_cast<size_t>(n))
        return;
    int32_t* r = work.data();
    int32_t* c = r + pixelCount;
    const MadKernels& k = *kernels;
    const int32_t w = width;
    const int32_t threads = threadsOf(pool);

    // Bands of rows. r[0] keeps the 0 of init; a row's first pixel is taken
    // against the last pixel of the row before, which the band only reads.
    forEachBand(pool, Bands(height, kBandRows, threads), [&](int32_t first, int32_t end, int32_t) {
        const int32_t from = std::max(first * w - 1, 0);
        k.horizontalDifferences(luma + from, r + from, end * w - from);
    });

    // The mixed differences of a row read the horizontal ones of the row
    // below, so they follow once every band above is done.
    std::fill(counts, counts + 512, 0u);
    forEachBand(pool, Bands(height - 1, kBandRows, threads),
                [&](int32_t first, int32_t end, int32_t) {
                    const int32_t from = first * w;
                    const int32_t count = (end - first) * w;
                    k.mixedDifferences(r + from, c + from, count, w);
                    // Four sub-histograms, one per position in a group of four:
                    // long runs of one magnitude (0 on flat areas) would
                    // otherwise chain every increment on the one before. The
                    // padding keeps two lanes from lying exactly 4 KiB apart,
                    // which the processor would take for a dependency.
                    uint32_t lanes[4][528] = {};
                    const int32_t* band = c + from;
                    int32_t i = 0;
                    for (; i + 4 <= count; i += 4) {
                        ++lanes[0][std::abs(band[i])];
                        ++lanes[1][std::abs(band[i + 1])];
                        ++lanes[2][std::abs(band[i + 2])];
                        ++lanes[3][std::abs(band[i + 3])];
                    }
                    for (; i < count; ++i)
                        ++lanes[0][std::abs(band[i])];
                    platform::MonitorLock hold(countsLock);
                    for (int32_t v = 0; v < 512; ++v)
                        counts[v] += lanes[0][v] + lanes[1][v] + lanes[2][v] + lanes[3][v];
                });

    // Lower median: the smallest magnitude with at least n/2 magnitudes at or
    // below it.
    const uint32_t target = static_cast<uint32_t>(n / 2);
    uint32_t below = 0;
    int32_t median = 0;
    for (int32_t v = 0; v < 512; ++v) {
        below += counts[v];
        if (below >= target) {
            median = v;
            break;
        }
    }
    results[0] = levelOfMedian(median);
}

} // namespace NE
