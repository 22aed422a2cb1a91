#pragma once
// Kernels of block motion on 16-bit luma and plane samples (values below
// 4096): the sum of absolute differences of an 8x8 block, at whole samples
// and against the reference interpolated at a quarter-sample phase, and the
// motion-compensated copy of a row. Interpolation is bilinear in quarters:
// ((4 - fx)(4 - fy) a + fx (4 - fy) b + (4 - fx) fy c + fx fy d + 8) >> 4 of
// the samples a, b (right of a), c (below a) and d; every term fits 16 bits.
// Compensation interpolates by four taps each way, which keep more detail
// over the many frames a recursive average carries it.
// All exact integer arithmetic: every version gives the same values.
#include "core/simd.h"

#include <cstdint>

constexpr int kMotionBlock = 8;

// A displacement in quarter samples: the block at (x, y) of the current
// frame matches the reference at (x + x / 4, y + y / 4).
struct MotionVector {
    int16_t x, y;
};

// Sum over an 8x8 block of |a - b|; both blocks with rows `stride` apart.
using MotionBlockSadFn = uint32_t (*)(const uint16_t* a, const uint16_t* b, int32_t stride);
// blockCellSad has the same signature: the sum over the 16 cells of 2x2
// samples of an 8x8 block of |sum of a's cell - sum of b's cell|.
// The same with b interpolated at phase (fx, fy), each 0 .. 3 (reads one
// more column and row of b).
using MotionBlockSadQuarterFn = uint32_t (*)(const uint16_t* a, const uint16_t* b, int32_t stride,
                                             int32_t fx, int32_t fy);

// Rows y .. y + rows - 1 of a plane compensated along the vectors of their
// row of blocks (the rows lie in one): out[r * outStride + x] for x in [0, 8 *
// blocks) is the reference (rows `stride` apart, address of sample (0, 0),
// readable at every position the vectors reach, one before and two after) at
// (x + v.x / 4, y + r + v.y / 4) with v = vectors[x / 8], interpolated by
// kCubicTaps of each phase: across first, each of the four rows rounded as
// (sum + 32) >> 6 (in -384 .. 4479), then down the same way, clamped to
// 0 .. 4095. A whole-sample vector copies.
struct CompensateRow {
    const uint16_t* reference;
    int32_t stride;
    int32_t y, rows;
    const MotionVector* vectors;
    int32_t blocks;
    uint16_t* out;
    int32_t outStride;
};
// The taps of the compensation per phase (sum 64), at offsets -1 .. 2.
constexpr int16_t kCubicTaps[4][4] = {
    {0, 64, 0, 0}, {-4, 54, 16, -2}, {-4, 36, 36, -4}, {-2, 16, 54, -4}};
using MotionCompensateRowFn = void (*)(const CompensateRow& row);

// One row of the next pyramid level: out[x] for x in [0, width) is the
// rounded mean (a + b + c + d + 2) >> 2 of samples 2x and 2x + 1 of rows r0
// and r1, the last sample of rows `rowWidth` long standing in for one past it.
using MotionHalveRowFn = void (*)(const uint16_t* r0, const uint16_t* r1, uint16_t* out,
                                  int32_t width, int32_t rowWidth);

// One level of the block search (MotionEstimator): its planes (the blocks'
// samples in current, the candidates' in reference, both at (0, 0), rows
// `stride` apart, readable `border` samples around width x height), its
// wide x high blocks, the cost per sample of a candidate's distance from
// its prediction (`weight`), and the vectors in whole samples: those of the
// level above (parent, parentWide x parentHigh blocks; null on the coarsest
// level, which tries every vector within `search`), those of the plane's
// blocks in the frame before (last, in quarters, lastWide x lastHigh, read at
// the block's place << level), the search's (found, which the revision
// reads, and the fractions on the plane), and the vectors written (out); for
// the fractions also the least rise that takes one (see MotionEstimator) and
// the difference of each block at its vector (errors).
struct MotionLevel {
    const uint16_t* current;
    const uint16_t* reference;
    int32_t stride;
    int32_t width, height, border;
    int32_t wide, high;
    int32_t level;
    int32_t search, rounds;
    uint32_t weight;
    const MotionVector* parent;
    int32_t parentWide, parentHigh;
    const MotionVector* last;
    int32_t lastWide, lastHigh;
    const MotionVector* found;
    MotionVector* out;
    uint32_t leastRise;
    uint32_t* errors;
};
// The search (searchRows), the revision (reviseRows) or the fractions
// (refineRows, on the plane: found in whole samples to out in quarters) of
// block rows [first, end) of a level.
using MotionLevelRowsFn = void (*)(const MotionLevel& level, int32_t first, int32_t end);

struct MotionKernels {
    MotionBlockSadFn blockSad;
    MotionBlockSadFn blockCellSad;
    MotionBlockSadQuarterFn blockSadQuarter;
    MotionCompensateRowFn compensateRow;
    MotionHalveRowFn halveRow;
    MotionLevelRowsFn searchRows;
    MotionLevelRowsFn reviseRows;
    MotionLevelRowsFn refineRows;
};

// The family: every level's table, for the kernel tests.
const KernelFamily<MotionKernels>& motionKernelFamily();
// The kernels of the level in use (simdLevel()).
const MotionKernels& motionKernels();

// The integer part (floor) and the phase of a quarter-sample coordinate.
constexpr int32_t wholeOf(int32_t quarters)
{
    return quarters >= 0 ? quarters / 4 : -((3 - quarters) / 4);
}
constexpr int32_t phaseOf(int32_t quarters)
{
    return quarters - 4 * wholeOf(quarters);
}

// Per-level overrides, applied in ascending order by motionKernelFamily.
void installMotionKernelsSse2(MotionKernels& kernels);
#ifdef VYR_HAVE_AVX2
void installMotionKernelsAvx2(MotionKernels& kernels);
#endif
