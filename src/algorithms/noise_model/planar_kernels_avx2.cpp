/*
 * Fills the kernel table with the shared row kernels on 256-bit lanes.
 */
#include "algorithms/noise_model/planar_kernels_x86.h"
#include "cpu/lanes_avx2.h"

void installPlanarKernelsAvx2(PlanarKernels& kernels)
{
    planar::installPlanarKernels<simd::Lanes256>(kernels);
}
