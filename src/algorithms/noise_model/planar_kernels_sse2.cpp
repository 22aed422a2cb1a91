#include "algorithms/noise_model/planar_kernels_sse.h"

void installPlanarKernelsSse2(PlanarKernels& kernels)
{
    planar::installPlanarKernels<planar::Lanes>(kernels);
}
