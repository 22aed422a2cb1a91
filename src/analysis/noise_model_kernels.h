#pragma once
// Block kernels of the noise model, on 16-bit planes with four fraction bits
// (0 .. 4095), over one row of 16x16 blocks side by side. One signature per
// kernel; the table is filled with the scalar versions and overridden per
// supported instruction-set level. Every version writes the same values.
#include "core/simd.h"

#include <cstdint>

constexpr int kNoiseBlockSize = 16;

// For each of `blocks` blocks from `plane` (rows `stride` samples apart):
// fine[b] = the median |D| over the block of the mixed difference
//   D = p(x, y) - p(x+1, y) - p(x, y+1) + p(x+1, y+1) (15 x 15 positions),
//   which is 0 wherever the plane is flat, a gradient or a horizontal or
//   vertical edge, and has the deviation 2s on white noise of deviation s;
// coarse[b] = the median |D| of the same difference on the plane averaged 2x2
//   (kept as sums of four), taps two samples apart (13 x 13 positions): the
//   deviation 4s on white noise.
// Half of the positions may be edges or texture without moving a median.
// The median of n positions is the (n/2)-th smallest, counted from 0. Only
// the blocks' own samples are read.
using BlockMediansRowFn = void (*)(const uint16_t* plane, int32_t stride, int32_t blocks,
                                   uint32_t* fine, uint32_t* coarse);
// sums[b] = the sum of the samples of block b.
using BlockSumsRowFn = void (*)(const uint16_t* plane, int32_t stride, int32_t blocks,
                                uint32_t* sums);

struct NoiseModelKernels {
    BlockMediansRowFn blockMediansRow;
    BlockSumsRowFn blockSumsRow;
};

// The family: every level's table, for the kernel tests.
const KernelFamily<NoiseModelKernels>& noiseModelKernelFamily();
// The kernels of a level (capped at what this build and processor support).
const NoiseModelKernels& noiseModelKernels(SimdLevel level);
// The kernels of the level in use (simdLevel()).
const NoiseModelKernels& noiseModelKernels();

// Per-level overrides, applied in ascending order by noiseModelKernelFamily.
void installNoiseModelKernelsSse2(NoiseModelKernels& kernels);
#ifdef VYR_HAVE_AVX2
void installNoiseModelKernelsAvx2(NoiseModelKernels& kernels);
#endif
