#pragma once
// Row kernels of the temporal+spatial denoiser (its luma planes come from
// cpu/luma_plane_kernels.h). One signature per kernel; the table is filled with the scalar
// versions and overridden per supported instruction-set level. Every version
// produces the same bytes: the integer kernels are exact and the blends keep
// the scalar order of double-precision operations, truncating toward zero.
#include "core/simd.h"

#include <cstddef>
#include <cstdint>

// Largest block variance: (16*Q - S*S) >> 8 over 16 bytes never exceeds it.
constexpr int32_t kMaxBlockVariance = 16256;

// Spatial 3x3 weights of one variance value: centre, edge neighbour, corner.
struct SpatialWeights {
    double centre;
    double edge;
    double corner;
};

// The weights of variance `variance` for the stored -1/s:
// e = exp(variance * negativeReciprocal), centre = 1 / ((e*e + e)*4 + 1),
// edge = e*centre, corner = e*e*centre.
SpatialWeights spatialWeights(int32_t variance, double negativeReciprocal);

// One block row of the temporal pass: the blocks of rows j-1 and j, blocks
// k = 2, 4, ... while k+1 < width, each the pixels of columns k-1 and k.
// All row pointers address row j-1 of their plane.
struct TemporalBlendRow {
    const uint8_t* source;
    ptrdiff_t sourcePitch;
    const uint8_t* reference;
    ptrdiff_t referencePitch;
    uint8_t* output;
    ptrdiff_t outputPitch;
    // Luma of the blocks, written only when outputLuma is set: blended like
    // the pixels, or copied from sourceLuma for blocks taken from the source.
    const uint8_t* sourceLuma;
    const uint8_t* referenceLuma;
    uint8_t* outputLuma;
    ptrdiff_t lumaPitch;
    const uint16_t* sad; // table row of this block row; entry k/2 per block
    int32_t width;
    uint32_t threshold; // not 0
    // With outputLuma set r = sad * reciprocal, otherwise r = sad / threshold.
    double reciprocal;
};

// One block row of the spatial pass, reading input rows j-2 ... j+1.
// input and output address row j-1 of their frames.
struct SpatialBlendRow {
    const uint8_t* input;
    ptrdiff_t inputPitch;
    uint8_t* output;
    ptrdiff_t outputPitch;
    const uint16_t* variance;      // table row of this block row
    const SpatialWeights* weights; // kMaxBlockVariance + 1 entries
    int32_t width;
};

// Copies `rows` rows of width*bytesPerPixel bytes.
using CopyRowsFn = void (*)(uint8_t* destination, int32_t destinationPitch, const uint8_t* source,
                            int32_t sourcePitch, int32_t width, int32_t rows,
                            int32_t bytesPerPixel);
// Table rows m = 0 ... rows/2-1, entries n = 0 ... pitch/2-1: the SAD of the
// 4x4 window of rows 2m ... 2m+3, columns 2n-2 ... 2n+1 (columns below 0 count
// as nothing). pitch is a multiple of 8 and also the table's row length times 2;
// the planes must hold rows+2 rows.
using BlockSadFn = void (*)(const uint8_t* current, const uint8_t* previous, int32_t rows,
                            int32_t pitch, uint16_t* table);
// Same windows: (16*Q - S*S) >> 8 with S, Q the sum and the sum of squares.
using BlockVarianceFn = void (*)(const uint8_t* luma, int32_t rows, int32_t pitch, uint16_t* table);
// Blocks with sad < threshold: per channel 0..2 trunc(source*wc + reference*wp),
// wc = (1 + r)*0.5, wp = (1 - r)*0.5, fourth byte 0; other blocks are copied
// from the source whole.
using TemporalBlendRowFn = void (*)(const TemporalBlendRow& row);
// Per channel 0..2 trunc((corners*corner + edges*edge) + centre*centreWeight)
// with the weights of the block's variance; fourth byte 0.
using SpatialBlendRowFn = void (*)(const SpatialBlendRow& row);

struct VyrKernels {
    CopyRowsFn copyRows;
    BlockSadFn blockSad;
    BlockVarianceFn blockVariance;
    TemporalBlendRowFn temporalBlendRow;
    SpatialBlendRowFn spatialBlendRow;
};

// The family: every level's table, for the kernel tests.
const KernelFamily<VyrKernels>& vyrKernelFamily();
// The kernels of a level (capped at what this build and processor support).
const VyrKernels& vyrKernels(SimdLevel level);
// The kernels of the level in use (simdLevel()).
const VyrKernels& vyrKernels();

// Per-level overrides, applied in ascending order by vyrKernelFamily.
void installVyrKernelsSse2(VyrKernels& kernels);
void installVyrKernelsSse41(VyrKernels& kernels);
#ifdef VYR_HAVE_AVX2
void installVyrKernelsAvx2(VyrKernels& kernels);
#endif
