/*
 * Points four entries of the caller's kernel table at the Sse functions, calling none.
 */
#include "cpu/bilateral_kernels_sse.h"

namespace bilateral {

void installKernelsSse2(Kernels& kernels)
{
    kernels.filterRow = filterRowSse;
    kernels.pairWeights = pairWeightsSse;
    kernels.average = averageSse;
    kernels.divide = divideSse;
}

} // namespace bilateral
