#include "cpu/vyr_kernels.h"

#include <smmintrin.h>

void installVyrKernelsSse41(VyrKernels&) {}
