#pragma once
// The noise of a frame read from its differences with the frame before along
// the motion: where a block's content is the same in both, the difference is
// the noise of the two alone, whatever the texture, so a picture full of
// detail does not read as noisy. Per plane and luma band, a low quantile of
// the blocks' mean absolute differences (blocks at whole-sample vectors only:
// an interpolated block would have lost part of its noise), of samples and of
// 2x2 cells, whose sums the temporal test compares: correlated noise (grain,
// compressed and subsampled colour) keeps more of its deviation there than
// white noise does. Blocks that are copies are left out where others show.
#include "analysis/motion_kernels.h"
#include "analysis/noise_model.h"
#include "core/worker_pool.h"
#include "core/zeroed_array.h"

#include <cstdint>

namespace NE {

class AlignedNoise {
public:
    static constexpr int kBands = NoiseProfile::kBands;
    // Blocks a band needs to be read on its own; below it the band takes the
    // reading of all blocks.
    static constexpr int kMinBlocks = 6;

    // Buffers for a frame of width x height samples.
    void init(int32_t width, int32_t height);
    void release();

    // Measures the planes of the current frame against those of the frame
    // before (Y, Cb, Cr at (0, 0) of each, rows `stride` apart, readable where
    // the vectors reach) along the vectors of its 8x8 blocks.
    void measure(const uint16_t* const current[3], const uint16_t* const previous[3],
                 int32_t stride, const MotionVector* vectors);
    // Whether the last measurement found blocks to read.
    bool valid() const { return valid_; }
    // The deviation of the noise of a plane in a band, in 8-bit units.
    float level(int plane, int band) const { return level_[plane][band]; }
    // The deviation of the noise's 2x2 mean there.
    float blockLevel(int plane, int band) const { return blockLevel_[plane][band]; }
    // `profile` with each plane's readings in each band lowered to what the
    // aligned differences show; a colour band the profile reads no noise in
    // takes the aligned reading. The deviation of the 2x2 mean is then the
    // aligned one (within level / 2 .. level).
    void refine(NoiseProfile& profile) const;

    WorkerPool* pool = nullptr;

private:
    void measureRows(int32_t first, int32_t end);
    void skipCopies(size_t blocks);
    bool measureQuantiles(int at, float* levels);

    int32_t width_ = 0, height_ = 0, wide_ = 0, high_ = 0;
    const uint16_t* current_[3] = {};
    const uint16_t* previous_[3] = {};
    int32_t stride_ = 0;
    const MotionVector* vectors_ = nullptr;
    // Per block: the sums of absolute differences per plane, of samples and
    // of cells, and the band, kBands for a block that is not read.
    ZeroedBuffer<uint32_t> sums_;
    ZeroedBuffer<uint8_t> bands_;
    // Per sum of a block (plane and scale): room for the values of the bins
    // that hold its quantiles, and a histogram per band and of all blocks.
    static constexpr uint32_t kBinShift = 8;
    static constexpr uint32_t kBins = 1024;
    ZeroedBuffer<uint32_t> scratch_;
    ZeroedBuffer<uint32_t> histograms_;
    float level_[3][kBands] = {};
    float blockLevel_[3][kBands] = {};
    bool valid_ = false;
};

} // namespace NE
