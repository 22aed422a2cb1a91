/*
 * Supplies the scalar difference kernels and the lookup that both madKernels overloads share, a
 * table family built once on first use with the SSE2 overrides laid over the scalar entries.
 */
#include "analysis/mad_kernels.h"

namespace {

void horizontalDifferencesScalar(const uint8_t* luma, int32_t* r, int32_t count)
{
    for (int32_t i = 1; i < count; ++i)
        r[i] = luma[i] - luma[i - 1];
}

void mixedDifferencesScalar(const int32_t* r, int32_t* c, int32_t count, int32_t width)
{
    // Reads r up to index count + width - 1, so callers must leave out the plane's last row.
    for (int32_t i = 0; i < count; ++i)
        c[i] = r[i] - r[i + width];
}

MadKernels scalarKernels()
{
    return MadKernels{horizontalDifferencesScalar, mixedDifferencesScalar};
}

} // namespace

const KernelFamily<MadKernels>& madKernelFamily()
{
    static const KernelFamily<MadKernels> family(scalarKernels(),
                                                 {
                                                     {SimdLevel::SSE2, installMadKernelsSse2},
                                                 });
    return family;
}

const MadKernels& madKernels(SimdLevel level)
{
    return madKernelFamily()(level);
}

const MadKernels& madKernels()
{
    return madKernelFamily()();
}
