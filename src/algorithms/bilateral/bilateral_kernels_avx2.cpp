/*
 * Points all four kernels at the shared templates instantiated for Lanes256.
 */
#include "algorithms/bilateral/bilateral_kernels_x86.h"
#include "cpu/lanes_avx2.h"

void bilateral::installKernelsAvx2(Kernels& kernels)
{
    installKernels<simd::Lanes256>(kernels);
}
