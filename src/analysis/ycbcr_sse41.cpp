/*
 * Replaces just the two row conversions of the table passed in.
 */
#include "analysis/ycbcr_sse.h"

void installYCbCrKernelsSse41(YCbCrKernels& kernels)
{
    kernels.toPlanesRow = ycbcr::toPlanesRowSse;
    kernels.fromPlanesRow = ycbcr::fromPlanesRowSse;
}
