/*
 * Points every kernel table entry at its 128-bit lane version.
 */
#include "algorithms/noise_model/planar_kernels_x86.h"
#include "cpu/lanes_sse.h"

void installPlanarKernelsSse2(PlanarKernels& kernels)
{
    planar::installPlanarKernels<simd::Lanes128>(kernels);
}
