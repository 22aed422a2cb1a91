#pragma once
// The luma plane of 32-bit pixels, for the temporal+spatial denoiser and the
// shot detector. One signature; the table is filled with the scalar version
// and overridden per supported instruction-set level. Every version writes
// the same bytes (the arithmetic is exact in 16 bits).
#include "core/simd.h"

#include <cstdint>

// Y = (77*R + 150*G + 29*B + 128) >> 8 for `width` pixels of `rows` rows;
// writes exactly width bytes per luma row.
using LumaPlaneFn = void (*)(uint8_t* luma, int32_t lumaPitch, const uint8_t* pixels,
                             int32_t pixelPitch, int32_t width, int32_t rows);

struct LumaPlaneKernels {
    LumaPlaneFn lumaPlane;
};

// The family: every level's table, for the kernel tests.
const KernelFamily<LumaPlaneKernels>& lumaPlaneKernelFamily();
// The kernels of a level (capped at what this build and processor support).
const LumaPlaneKernels& lumaPlaneKernels(SimdLevel level);
// The kernels of the level in use (simdLevel()).
const LumaPlaneKernels& lumaPlaneKernels();

// Per-level overrides, applied in ascending order by lumaPlaneKernelFamily; SSE4.1
// has nothing of its own to add to SSE2.
void installLumaPlaneKernelsSse2(LumaPlaneKernels& kernels);
#ifdef VYR_HAVE_AVX2
void installLumaPlaneKernelsAvx2(LumaPlaneKernels& kernels);
#endif
