/*
 * Fills in the two row conversions and no other table entry.
 */
#include "analysis/ycbcr_sse.h"

void installYCbCrKernelsSse2(YCbCrKernels& kernels)
{
    kernels.toPlanesRow = ycbcr::toPlanesRowSse;
    kernels.fromPlanesRow = ycbcr::fromPlanesRowSse;
}
