/*
 * Chooses the instruction-set level for kernel selection: the highest that processor and build
 * support, capped by a process-wide limit.
 */
#include "core/simd.h"

#include "platform/cpu_features.h"

#include <algorithm>

namespace {
SimdLevel limitLevel = SimdLevel::AVX2;
}

SimdLevel detectedSimdLevel()
{
    const platform::CpuFeatures& features = platform::cpuFeatures();
#ifdef VYR_HAVE_AVX2
    if (features.avx2 && features.sse41)
        return SimdLevel::AVX2;
#endif
    if (features.sse41 && features.sse2)
        return SimdLevel::SSE41;
    if (features.sse2)
        return SimdLevel::SSE2;
    return SimdLevel::Scalar;
}

SimdLevel simdLevel()
{
    // The enumerators ascend, so the lower one wins: SSE2 detected under an AVX2 limit stays SSE2.
    return std::min(detectedSimdLevel(), limitLevel);
}

void setSimdLevelLimit(SimdLevel limit)
{
    limitLevel = limit;
}

SimdLevel simdLevelLimit()
{
    return limitLevel;
}

const char* simdLevelName(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Scalar: return "scalar";
    case SimdLevel::SSE2: return "sse2";
    case SimdLevel::SSE41: return "sse4.1";
    case SimdLevel::AVX2: return "avx2";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}
