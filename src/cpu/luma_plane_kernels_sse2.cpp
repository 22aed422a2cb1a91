/*
 * Instantiates the shared luma kernel body on Lanes128 for the table.
 */
#include "cpu/lanes_sse.h"
#include "cpu/luma_plane_kernels_x86.h"

void installLumaPlaneKernelsSse2(LumaPlaneKernels& kernels)
{
    lumaplane::installLumaPlaneKernels<simd::Lanes128>(kernels);
}
