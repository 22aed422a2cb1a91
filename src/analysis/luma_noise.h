#pragma once
#include "analysis/extract_luma.h"
#include "analysis/mad.h"

#include <cstdint>
#include <memory>

class WorkerPool;

namespace NE {

// The noise level that automatic mode follows: the frame's luma plane
// (extractLuma) through the MAD estimator.
class LumaNoise {
public:
    // For frames of this size; throws std::bad_alloc when the plane or the
    // estimator's work array cannot be had.
    void init(int32_t width, int32_t height);
    void release();
    // The level of one frame of 32-bit pixels of the size given to init. The
    // level and the plane are the same for any pool.
    float measure(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);

    // Runs the bands of each measurement; none: the caller's thread alone.
    void setPool(WorkerPool* pool);
    // The plane of the last measurement, width x height bytes, pitch = width.
    const uint8_t* luma() const { return luma_.get(); }
    const MAD& estimator() const { return estimator_; }

private:
    std::unique_ptr<uint8_t[]> luma_;
    MAD estimator_;
    WorkerPool* pool_ = nullptr;
    // Taken on the calling thread in init, so that the workers never probe.
    ExtractLumaFn path_ = nullptr;
};

} // namespace NE
