/*
 * Points five row entries of the caller's table at the SSE functions and leaves the rest of it
 * untouched.
 */
#include "cpu/planar_kernels_sse.h"

void installPlanarKernelsSse41(PlanarKernels& kernels)
{
    kernels.blockDifferencesRow = planar::blockDifferencesRowSse;
    kernels.temporalTestRow = planar::temporalTestRowSse;
    kernels.temporalBlendRow = planar::temporalBlendRowSse;
    kernels.spatialGainsRow = planar::spatialGainsRowSse;
    kernels.spatialRow = planar::spatialRowSse;
}
