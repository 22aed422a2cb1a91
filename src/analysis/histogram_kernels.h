#pragma once
// Kernels of the block-histogram shot detector. One signature per kernel; the
// table is filled with the scalar versions and overridden per supported
// instruction-set level. Every version gives the same counts and sums.
#include "core/simd.h"

#include <cstdint>

// Bins per block: luma values v >> 2.
constexpr int32_t kHistogramBins = 64;
// Columns and (half-height) rows of a block.
constexpr int32_t kBlockColumns = 32;
constexpr int32_t kBlockRows = 16;

// The 64-bin histograms of one row of `blockColumns` blocks, kBlockRows rows of
// kBlockColumns columns each, starting at `luma` (the block row's top-left
// pixel). Stores (not adds) blockColumns * 64 counts, block after block.
// `scratch` holds blockColumns * 4 * 64 entries of working space.
using BlockRowHistogramFn = void (*)(const uint8_t* luma, int32_t pitch, int32_t blockColumns,
                                     uint32_t* histograms, uint16_t* scratch);
// Sum of |a[i] - b[i]| over `count` counts of at most 65535 each.
using HistogramDifferenceFn = int64_t (*)(const uint32_t* a, const uint32_t* b, int32_t count);

struct HistogramKernels {
    BlockRowHistogramFn blockRowHistogram;
    HistogramDifferenceFn histogramDifference;
};

// The family: every level's table, for the kernel tests.
const KernelFamily<HistogramKernels>& histogramKernelFamily();
// The kernels of a level (capped at what this build and processor support).
const HistogramKernels& histogramKernels(SimdLevel level);
// The kernels of the level in use (simdLevel()).
const HistogramKernels& histogramKernels();

// Per-level overrides, applied in ascending order by histogramKernelFamily.
void installHistogramKernelsSse2(HistogramKernels& kernels);
