/*
 * Fills the caller's table from the shared kernel template, instantiated with Lanes128.
 */
#include "cpu/lanes_sse.h"
#include "cpu/vyr_kernels_x86.h"

void installVyrKernelsSse41(VyrKernels& kernels)
{
    vyr::installVyrKernels<simd::Lanes128>(kernels);
}
