#pragma once
#include "core/noise_estimator.h"

#include "analysis/mad_kernels.h"
#include "core/zeroed_array.h"
#include "platform/threads.h"

#include <cstdint>

class WorkerPool;

namespace NE {

// Noise level from the median absolute value of a mixed second-order
// difference of the luma plane, (L[i] - L[i-1]) - (L[i+w] - L[i+w-1]) with
// the plane read as one line, through a fixed linear calibration. The
// difference vanishes on flat areas, gradients and purely horizontal or
// vertical edges, so mostly noise and texture remain.
class MAD final : public INoiseEstimator {
public:
    MAD() = default;
    ~MAD() override;

    // Throws std::bad_alloc for sizes whose pixel count does not fit int32 (or
    // negative sizes) as well as when the work array cannot be had.
    void init(int32_t width, int32_t height) override;
    void release() override;
    // Planes with fewer than two mixed differences (height 1, or height 2 and
    // width 1) have a median of 0, like a constant plane. Without a work array
    // (before init, after release, or a plane without pixels) the results stay
    // as they are.
    void estimate(const uint8_t* luma, int32_t reserved1, int32_t reserved2) override;

    // The calibration: the level that a median magnitude m stands for.
    static float levelOfMedian(int32_t median);

    // Runs the bands of each estimate; none: the caller's thread alone. The
    // level is the same for any pool: each band counts its magnitudes, and the
    // counts are added up as integers.
    WorkerPool* pool = nullptr;
    // Rows of the plane a band takes at least.
    static constexpr int32_t kBandRows = 16;
    // How many mixed differences of the last estimate had each magnitude
    // 0 ... 511.
    const uint32_t* magnitudeCounts() const { return counts; }

private:
    // Horizontal differences r[0 .. pixelCount-1], then the mixed differences
    // c[0 .. (height-1)*width - 1]. Zeroed without a write (calloc): the
    // bands of the first estimate touch its pages.
    ZeroedBuffer<int32_t> work;
    // Chosen in init from the SIMD level in use.
    const MadKernels* kernels = nullptr;
    uint32_t counts[512] = {};
    // Guards the counts while the bands add theirs.
    platform::Monitor countsLock;
};

} // namespace NE
