#pragma once
// Difference kernels of the MAD noise estimator. One signature per kernel; the
// table is filled with the scalar versions and overridden per supported
// instruction-set level. Every version writes the same values.
#include "core/simd.h"

#include <cstdint>

// r[i] = luma[i] - luma[i-1] for i = 1 .. count-1 (r[0] is not written).
using HorizontalDifferencesFn = void (*)(const uint8_t* luma, int32_t* r, int32_t count);
// c[i] = r[i] - r[i + width] for i = 0 .. count-1.
using MixedDifferencesFn = void (*)(const int32_t* r, int32_t* c, int32_t count, int32_t width);

struct MadKernels {
    HorizontalDifferencesFn horizontalDifferences;
    MixedDifferencesFn mixedDifferences;
};

// The family: every level's table, for the kernel tests.
const KernelFamily<MadKernels>& madKernelFamily();
// The kernels of a level (capped at what this build and processor support).
const MadKernels& madKernels(SimdLevel level);
// The kernels of the level in use (simdLevel()).
const MadKernels& madKernels();

// Per-level overrides, applied in ascending order by madKernelFamily.
void installMadKernelsSse2(MadKernels& kernels);
