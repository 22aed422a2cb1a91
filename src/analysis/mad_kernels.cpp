#include "analysis/mad_kernels.h"

#include <algorithm>

namespace {

void horizontalDifferencesScalar(const uint8_t* luma, int32_t* r, int32_t count)
{
    for (int32_t i = 1; i < count; ++i)
        r[i] = luma[i] - luma[i - 1];
}

void mixedDifferencesScalar(const int32_t* r, int32_t* c, int32_t count, int32_t width)
{
    for (int32_t i = 0; i < count; ++i)
        c[i] = r[i] - r[i + width];
}

MadKernels kernelsFor(SimdLevel level)
{
    MadKernels kernels{horizontalDifferencesScalar, mixedDifferencesScalar};
    if (level >= SimdLevel::SSE2)
        installMadKernelsSse2(kernels);
    return kernels;
}

} // namespace

const MadKernels& madKernels(SimdLevel level)
{
    static const MadKernels tables[] = {kernelsFor(SimdLevel::Scalar), kernelsFor(SimdLevel::SSE2),
                                        kernelsFor(SimdLevel::SSE41), kernelsFor(SimdLevel::AVX2)};
    const SimdLevel usable = std::min(level, detectedSimdLevel());
    return tables[static_cast<int>(usable)];
}

const MadKernels& madKernels()
{
    return madKernels(simdLevel());
}
