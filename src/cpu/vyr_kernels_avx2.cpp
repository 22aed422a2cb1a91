/*
 * Fills the caller's table from the shared kernel template, instantiated with Lanes256.
 */
#include "cpu/lanes_avx2.h"
#include "cpu/vyr_kernels_x86.h"

void installVyrKernelsAvx2(VyrKernels& kernels)
{
    vyr::installVyrKernels<simd::Lanes256>(kernels);
}
