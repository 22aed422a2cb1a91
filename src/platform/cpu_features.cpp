/*
 * Fills the feature flags from the compiler's x86 builtins; other architectures keep every flag
 * false.
 */
#include "platform/cpu_features.h"

namespace platform {

namespace {
CpuFeatures probe()
{
    CpuFeatures features;
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    features.sse2 = __builtin_cpu_supports("sse2");
    features.ssse3 = __builtin_cpu_supports("ssse3");
    features.sse41 = __builtin_cpu_supports("sse4.1");
    features.avx2 = __builtin_cpu_supports("avx2");
#endif
    return features;
}
} // namespace

const CpuFeatures& cpuFeatures()
{
    // Static initialization is thread-safe, so concurrent first callers share one probe.
    static const CpuFeatures features = probe();
    return features;
}

} // namespace platform
