/*
 * Fills the caller's kernel table by instantiating the shared template with simd::Lanes128.
 */
#include "cpu/lanes_sse.h"
#include "cpu/bilateral_kernels_x86.h"

void bilateral::installKernelsSse2(Kernels& kernels)
{
    installKernels<simd::Lanes128>(kernels);
}
