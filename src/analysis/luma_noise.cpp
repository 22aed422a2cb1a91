/*
 * Extracts the luma of a 32-bit frame into a tightly packed plane and runs the MAD estimator over
 * it for one noise level. init sizes the plane and estimator alike and picks the extraction
 * routine. measure relies on all three, and one pool serves both steps.
 */
#include "analysis/luma_noise.h"

#include "core/frame.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace NE {

void LumaNoise::init(int32_t width, int32_t height)
{
    // A size beyond what can be addressed fails like any other allocation.
    const int64_t bytes = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    // The product of two int32 values fits int64, so this triggers only where ptrdiff_t is
    // narrower.
    if (static_cast<uint64_t>(bytes) > PTRDIFF_MAX)
        throw std::bad_alloc();
    luma_.reset(new uint8_t[static_cast<size_t>(bytes)]);
    estimator_.init(width, height);
    path_ = extractLumaPath();
}

void LumaNoise::release()
{
    estimator_.release();
    luma_.reset();
    path_ = nullptr;
}

void LumaNoise::setPool(WorkerPool* pool)
{
    pool_ = pool;
    estimator_.pool = pool;
}

float LumaNoise::measure(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    if (path_) {
        uint8_t* luma = luma_.get();
        const ExtractLumaFn path = path_;
        forEachBand(pool_, Bands(height, MAD::kBandRows, threadsOf(pool_)),
                    [=](int32_t first, int32_t end, int32_t) {
                        path(rowAt(pixels, pitch, first),
                             luma + static_cast<ptrdiff_t>(width) * first, width, end - first,
                             pitch, width);
                    });
    }
    // Differences reach across band borders, so every band must be finished by now.
    estimator_.estimate(luma_.get(), 0, 0);
    float noise = 0.0f, second = 0.0f, third = 0.0f;
    estimator_.getResults(&noise, &second, &third);
    return noise;
}

} // namespace NE
