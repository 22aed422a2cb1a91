/*
 * Instantiates the shared x86 kernel templates with 128-bit lanes.
 */
#include "algorithms/vyr/vyr_kernels_x86.h"
#include "cpu/lanes_sse.h"

void installVyrKernelsSse2(VyrKernels& kernels)
{
    vyr::installVyrKernels<simd::Lanes128>(kernels);
}
