#pragma once
#include "analysis/histogram_kernels.h"
#include "core/shot_detector.h"
#include "core/zeroed_array.h"
#include "cpu/luma_plane_kernels.h"

#include <cstdint>

class WorkerPool;

// Shot detector over 64-bin luma histograms of 32 x 32-pixel blocks. The
// frame is converted at half height (even rows), so a block is 32 columns by
// 16 rows of that image; a frame is a change when four times its histogram
// difference exceeds a fixed threshold plus the differences of the three
// frames before it.
class BlockHistograms final : public ShotDetector {
public:
    // Throws std::bad_alloc when the histograms of this size cannot be had.
    BlockHistograms(int32_t width, int32_t height);
    ~BlockHistograms() override;

    void init() override;
    void release() override;
    bool compare(const uint8_t* lumaA, int32_t pitchA, const uint8_t* lumaB,
                 int32_t pitchB) override;
    bool detect(const uint8_t* pixels, int32_t pitch) override;
    bool detectLuma(const uint8_t* luma, int32_t pitch) override;

    // Geometry and history, for tests and diagnostics.
    int32_t blockColumns() const { return blockColumns_; }
    int32_t blockRows() const { return blockRows_; }
    int32_t blocks() const { return blocks_; }
    int32_t xOffset() const { return xOffset_; }
    int32_t yOffset() const { return yOffset_; }
    int64_t threshold() const { return threshold_; }
    int32_t lumaPitch() const { return lumaPitch_; }
    // Histogram differences of the last three decisions, oldest first.
    const int64_t* lastDifferences() const { return lastDifferences_; }
    int64_t differenceSum() const { return differenceSum_; }
    // The histograms of the last detection, histogram-size counts.
    const uint32_t* histograms() const { return currentHistograms.data(); }

    // Runs the bands of each detection (rows of the luma conversion, block
    // rows of the histograms); none: the caller's thread alone. Every count,
    // difference and decision is the same for any pool.
    void setPool(WorkerPool* pool) { pool_ = pool; }

private:
    bool decide(int64_t difference);
    // Counts the grid of `luma`, first converting it from `pixels` where
    // given, and decides.
    bool countAndDecide(const uint8_t* pixels, int32_t pixelPitch, const uint8_t* luma,
                        int32_t pitch);

    int32_t width_, height_;
    int32_t blockColumns_, blockRows_, blocks_;
    int32_t histogramSize_;
    int32_t xOffset_, yOffset_;
    // The threshold and the history are 64-bit so that no frame size can
    // overflow the decision's arithmetic.
    int64_t threshold_;
    int64_t lastDifferences_[3] = {0, 0, 0};
    int64_t differenceSum_ = 0;
    int32_t lumaPitch_ = 0;
    // Zeroed without a write (calloc): the bands of the first detection
    // touch their pages.
    ZeroedBuffer<uint8_t> lumaImage;
    ZeroedBuffer<uint32_t> currentHistograms;
    ZeroedBuffer<uint32_t> previousHistograms;
    ZeroedBuffer<int32_t> signedHistogram;
    // The histogram difference of each block row, added up in row order.
    ZeroedBuffer<int64_t> rowDifferences;
    LumaPlaneFn lumaPlane = nullptr;
    const HistogramKernels* kernels = nullptr;
    WorkerPool* pool_ = nullptr;
};
