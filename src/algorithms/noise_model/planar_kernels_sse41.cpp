/*
 * Replaces all five table entries with kernels over planar::Lanes.
 */
#include "algorithms/noise_model/planar_kernels_sse.h"

void installPlanarKernelsSse41(PlanarKernels& kernels)
{
    planar::installPlanarKernels<planar::Lanes>(kernels);
}
