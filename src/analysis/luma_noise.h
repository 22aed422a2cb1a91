#pragma once
#include "analysis/mad.h"

#include <cstdint>
#include <memory>

namespace NE {

// The noise level that automatic mode follows: the frame's luma plane
// (extractLuma) through the MAD estimator.
class LumaNoise {
public:
    // For frames of this size; throws std::bad_alloc when the plane or the
    // estimator's work array cannot be had.
    void init(int32_t width, int32_t height);
    void release();
    // The level of one frame of 32-bit pixels of the size given to init.
    float measure(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);

private:
    std::unique_ptr<uint8_t[]> luma_;
    MAD estimator_;
};

} // namespace NE
