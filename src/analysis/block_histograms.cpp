#include "analysis/block_histograms.h"

#include "core/worker_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace {

// Block columns histogrammed per kernel call, so that the kernel's working
// space fits on each thread's stack whatever the width.
constexpr int32_t kChunkColumns = 16;

// Element count of an array that must also fit 32-bit byte sizes; larger
// requests cannot be had on the 32-bit host, so they fail everywhere alike.
size_t checkedCount(int64_t count, size_t elementSize)
{
    if (count < 0 || static_cast<uint64_t>(count) * elementSize > 0xFFFFFFFFull ||
        static_cast<uint64_t>(count) * elementSize > std::numeric_limits<size_t>::max())
        throw std::bad_alloc();
    return static_cast<size_t>(count);
}

} // namespace

BlockHistograms::BlockHistograms(int32_t width, int32_t height) : width_(width), height_(height)
{
    const int32_t w = std::max(width, 0), h = std::max(height, 0);
    blockColumns_ = w >> 5;
    blockRows_ = h >> 5;
    const int64_t blocks = static_cast<int64_t>(blockColumns_) * blockRows_;
    signedHistogram.allocate(checkedCount(blocks * kHistogramBins, sizeof(int32_t)));
    blocks_ = static_cast<int32_t>(blocks);
    histogramSize_ = blocks_ * kHistogramBins;
    xOffset_ = (w >> 1) & 15;
    yOffset_ = (h >> 1) & 15;
    // 2.8225f widened to double; the product is formed in double.
    threshold_ = static_cast<int64_t>(static_cast<double>(blocks * 512) * 2.822499990463257 + 0.5);
}

BlockHistograms::~BlockHistograms() = default;

void BlockHistograms::init()
{
    ShotDetector::init();
    const int32_t w = std::max(width_, 0), h = std::max(height_, 0);
    const int64_t pitch = (static_cast<int64_t>(w) + 15) & ~int64_t{15};
    if (pitch > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    const size_t imageBytes = checkedCount(pitch * h, 1);
    const size_t counts = checkedCount(histogramSize_, sizeof(uint32_t));
    lumaPitch_ = static_cast<int32_t>(pitch);
    lumaImage.allocate(imageBytes);
    currentHistograms.allocate(counts);
    previousHistograms.allocate(counts);
    rowDifferences.allocate(static_cast<size_t>(blockRows_));
    lumaPlane = lumaPlaneKernels().lumaPlane;
    kernels = &histogramKernels();
}

void BlockHistograms::release()
{
    lumaImage.reset();
    currentHistograms.reset();
    previousHistograms.reset();
    rowDifferences.reset();
    lumaPlane = nullptr;
    kernels = nullptr;
    ShotDetector::release();
}

bool BlockHistograms::decide(int64_t difference)
{
    const bool change = 4 * difference - differenceSum_ > threshold_;
    differenceSum_ += difference - lastDifferences_[0];
    lastDifferences_[0] = lastDifferences_[1];
    lastDifferences_[1] = lastDifferences_[2];
    lastDifferences_[2] = difference;
    return change;
}

bool BlockHistograms::detect(const uint8_t* pixels, int32_t pitch)
{
    if (!kernels) // not initialised or released: nothing to compare with
        return false;
    return countAndDecide(pixels, pitch, lumaImage.data(), lumaPitch_);
}

bool BlockHistograms::detectLuma(const uint8_t* luma, int32_t pitch)
{
    if (!kernels)
        return false;
    return countAndDecide(nullptr, 0, luma, pitch);
}

bool BlockHistograms::countAndDecide(const uint8_t* pixels, int32_t pixelPitch, const uint8_t* luma,
                                     int32_t pitch)
{
    // The previous frame's array receives this frame; every count of the grid
    // is stored, so nothing needs clearing first. Each block row is converted
    // (from the frame's even rows), counted and compared with the same row of
    // the last frame in one go; rows outside the grid are never read.
    const bool compares = !firstFrame;
    const size_t rowCounts = static_cast<size_t>(blockColumns_) * kHistogramBins;
    forEachBand(
        pool_, Bands(blockRows_, 1, threadsOf(pool_)), [&](int32_t first, int32_t end, int32_t) {
            uint16_t scratch[kChunkColumns * 4 * kHistogramBins];
            for (int32_t row = first; row < end; ++row) {
                const int32_t imageRow = yOffset_ + kBlockRows * row;
                // One row per call keeps the doubled pitch out of int32.
                for (int32_t j = imageRow; pixels && j < imageRow + kBlockRows; ++j)
                    lumaPlane(lumaImage.data() + static_cast<ptrdiff_t>(lumaPitch_) * j, lumaPitch_,
                              pixels + static_cast<ptrdiff_t>(pixelPitch) * 2 * j, 0, width_, 1);
                const uint8_t* top = luma + static_cast<ptrdiff_t>(pitch) * imageRow + xOffset_;
                uint32_t* fresh = previousHistograms.data() + row * rowCounts;
                for (int32_t column = 0; column < blockColumns_; column += kChunkColumns)
                    kernels->blockRowHistogram(top + kBlockColumns * column, pitch,
                                               std::min(kChunkColumns, blockColumns_ - column),
                                               fresh + static_cast<size_t>(column) * kHistogramBins,
                                               scratch);
                if (compares)
                    rowDifferences[static_cast<size_t>(row)] = kernels->histogramDifference(
                        fresh, currentHistograms.data() + row * rowCounts,
                        static_cast<int32_t>(rowCounts));
            }
        });
    std::swap(currentHistograms, previousHistograms);
    if (firstFrame) {
        firstFrame = false;
        return false;
    }
    int64_t difference = 0;
    for (int64_t rowDifference : rowDifferences)
        difference += rowDifference;
    return decide(difference);
}

bool BlockHistograms::compare(const uint8_t* lumaA, int32_t pitchA, const uint8_t* lumaB,
                              int32_t pitchB)
{
    std::fill(signedHistogram.begin(), signedHistogram.end(), 0);
    for (int32_t row = 0; row < blockRows_; ++row)
        for (int32_t y = 0; y < 2 * kBlockRows; ++y) {
            const int32_t imageRow = yOffset_ + 2 * kBlockRows * row + y;
            const uint8_t* a = lumaA + static_cast<ptrdiff_t>(pitchA) * imageRow + xOffset_;
            const uint8_t* b = lumaB + static_cast<ptrdiff_t>(pitchB) * imageRow + xOffset_;
            int32_t* histograms =
                signedHistogram.data() + static_cast<size_t>(row) * blockColumns_ * kHistogramBins;
            for (int32_t column = 0; column < blockColumns_ * kBlockColumns; ++column) {
                int32_t* block = histograms + (column / kBlockColumns) * kHistogramBins;
                ++block[a[column] >> 2];
                --block[b[column] >> 2];
            }
        }
    int64_t difference = 0;
    for (int32_t count : signedHistogram)
        difference += std::abs(count);
    return decide(difference);
}
