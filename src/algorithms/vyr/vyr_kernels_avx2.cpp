/*
 * Instantiates the shared x86 kernel templates with 256-bit lanes.
 */
#include "algorithms/vyr/vyr_kernels_x86.h"
#include "cpu/lanes_avx2.h"

void installVyrKernelsAvx2(VyrKernels& kernels)
{
    vyr::installVyrKernels<simd::Lanes256>(kernels);
}
