/*
 * Instantiates the shared luma kernel body on Lanes256 for the table.
 */
#include "cpu/lanes_avx2.h"
#include "cpu/luma_plane_kernels_x86.h"

void installLumaPlaneKernelsAvx2(LumaPlaneKernels& kernels)
{
    lumaplane::installLumaPlaneKernels<simd::Lanes256>(kernels);
}
