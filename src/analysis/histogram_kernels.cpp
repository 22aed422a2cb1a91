#include "analysis/histogram_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Four sub-histograms per block, one per position in a group of four, so that runs
// of equal values do not chain every increment on the one before; summed at
// the end of the block row.
void blockRowHistogramScalar(const uint8_t* luma, int32_t pitch, int32_t blockColumns,
                             uint32_t* histograms, uint16_t* scratch)
{
    const size_t scratchCount = static_cast<size_t>(blockColumns) * 4 * kHistogramBins;
    std::fill(scratch, scratch + scratchCount, uint16_t{0});
    for (int32_t y = 0; y < kBlockRows; ++y) {
        const uint8_t* row = luma + static_cast<ptrdiff_t>(pitch) * y;
        for (int32_t block = 0; block < blockColumns; ++block) {
            const uint8_t* p = row + kBlockColumns * block;
            uint16_t* lanes = scratch + static_cast<size_t>(block) * 4 * kHistogramBins;
            // Four pixels per load; which lane a pixel lands in does not
            // matter, the lanes are summed.
            for (int32_t x = 0; x < kBlockColumns; x += 4) {
                uint32_t four;
                std::memcpy(&four, p + x, 4);
                ++lanes[0 * kHistogramBins + ((four >> 2) & 63)];
                ++lanes[1 * kHistogramBins + ((four >> 10) & 63)];
                ++lanes[2 * kHistogramBins + ((four >> 18) & 63)];
                ++lanes[3 * kHistogramBins + (four >> 26)];
            }
        }
    }
    for (int32_t block = 0; block < blockColumns; ++block) {
        const uint16_t* lanes = scratch + static_cast<size_t>(block) * 4 * kHistogramBins;
        uint32_t* out = histograms + static_cast<size_t>(block) * kHistogramBins;
        for (int32_t bin = 0; bin < kHistogramBins; ++bin)
            out[bin] = static_cast<uint32_t>(lanes[bin]) + lanes[kHistogramBins + bin] +
                       lanes[2 * kHistogramBins + bin] + lanes[3 * kHistogramBins + bin];
    }
}

int64_t histogramDifferenceScalar(const uint32_t* a, const uint32_t* b, int32_t count)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum;
}

HistogramKernels scalarKernels()
{
    return HistogramKernels{blockRowHistogramScalar, histogramDifferenceScalar};
}

} // namespace

const KernelFamily<HistogramKernels>& histogramKernelFamily()
{
    static const KernelFamily<HistogramKernels> family(
        scalarKernels(), {
                             {SimdLevel::SSE2, installHistogramKernelsSse2},
                         });
    return family;
}

const HistogramKernels& histogramKernels(SimdLevel level)
{
    return histogramKernelFamily()(level);
}

const HistogramKernels& histogramKernels()
{
    return histogramKernelFamily()();
}
