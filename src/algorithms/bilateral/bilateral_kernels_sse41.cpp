/*
 * Points all four kernels at the shared templates instantiated for Lanes128.
 */
#include "algorithms/bilateral/bilateral_kernels_x86.h"
#include "cpu/lanes_sse.h"

void bilateral::installKernelsSse41(Kernels& kernels)
{
    installKernels<simd::Lanes128>(kernels);
}
