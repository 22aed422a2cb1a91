#include "analysis/extract_luma.h"

#include "core/frame.h"
#include "core/simd.h"
#include "platform/guarded_trial.h"

#include <atomic>
#include <cmath>

namespace {

// -1 not probed yet, 0 scalar path, 1 four-pixel path. Written on the first
// conversion; instances on several host threads may probe at once, and all
// store the same answer.
std::atomic<int32_t> lumaPathCache{-1};

bool simdTrial()
{
    platform::cpuid(0);
    const uint32_t features = platform::cpuid(1).edx;
    if ((features & 2u) == 0)
        return false;
#if defined(__i386__) || defined(__x86_64__)
    // One SSE instruction and the MMX state reset: either faults where the
    // extension is missing.
    __asm__ __volatile__("xorps %%xmm0, %%xmm0\n\temms" ::: "xmm0");
    return true;
#else
    return false;
#endif
}

} // namespace

bool simdAvailable()
{
    return platform::runGuarded(simdTrial);
}

void extractLumaScalar(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                       int32_t pitch, int32_t lumaPitch)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = rowAt(source, pitch, y);
        uint8_t* out = rowAt(luma, lumaPitch, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = in + 4 * x;
            double v = 0.587 * p[1] + 0.299 * p[2];
            v = v + 0.114 * p[0];
            v = v + 0.5;
            int32_t value = static_cast<int32_t>(v);
            value = value < 0 ? 0 : (value > 255 ? 255 : value);
            out[x] = static_cast<uint8_t>(value);
        }
    }
}

void extractLumaSingleScalar(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                             int32_t pitch, int32_t lumaPitch)
{
    if (width < 4) {
        extractLumaScalar(source, luma, width, height, pitch, lumaPitch);
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = rowAt(source, pitch, y);
        uint8_t* out = rowAt(luma, lumaPitch, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = in + 4 * x;
            const float value = (0.299f * p[2] + 0.587f * p[1]) + 0.114f * p[0];
            // Rounded to nearest, half to even, as the vector conversion does.
            const float rounded = std::nearbyint(value);
            out[x] =
                static_cast<uint8_t>(rounded < 0.0f ? 0.0f : (rounded > 255.0f ? 255.0f : rounded));
        }
    }
}

const KernelFamily<LumaKernels>& lumaKernelFamily()
{
    static const KernelFamily<LumaKernels> family(
        LumaKernels{extractLumaScalar, extractLumaSingleScalar},
        {
            {SimdLevel::SSE2, installLumaKernelsSse2},
        });
    return family;
}

ExtractLumaFn extractLumaPath()
{
    int32_t path = lumaPathCache.load(std::memory_order_relaxed);
    if (path == -1) {
        path = simdAvailable() ? 1 : 0;
        lumaPathCache.store(path, std::memory_order_relaxed);
    }
    // The probe alone chooses the four-pixel path, whatever the SIMD limit.
    return path == 1 ? lumaKernelFamily().installed(SimdLevel::SSE2).singlePrecision
                     : lumaKernelFamily()().doublePrecision;
}

void extractLuma(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height, int32_t pitch,
                 int32_t lumaPitch)
{
    extractLumaPath()(source, luma, width, height, pitch, lumaPitch);
}
