#pragma once
#include "core/simd.h"

#include <cstdint>

// Converts 32-bit pixels (bytes blue, green, red, unused) into an 8-bit luma
// plane with the weights 0.299, 0.587, 0.114, for the noise estimator. `pitch`
// and `lumaPitch` are signed byte distances between rows; nothing outside the
// width x height pixels of either side is touched.
//
// The path is chosen once per process by simdAvailable(): a double-precision
// scalar path, or a single-precision path over four pixels at a time. Both
// give the correctly rounded value except where it ends in exactly one half;
// there the two may differ by one.
void extractLuma(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height, int32_t pitch,
                 int32_t lumaPitch);

// True when the four-pixel path can run here: the processor probe (CPUID and
// a guarded trial instruction). Probes on every call; extractLuma keeps the
// answer.
bool simdAvailable();

// The two paths, callable directly so that both can be checked on any machine.
// extractLumaSimd takes the scalar path for frames narrower than four pixels.
// extractLumaScalarSse2 is the scalar path's arithmetic on packed doubles (the
// same operations in the same order, so the same bytes); extractLuma uses it
// for the scalar path where the SIMD level allows.
void extractLumaScalar(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                       int32_t pitch, int32_t lumaPitch);
void extractLumaScalarSse2(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                           int32_t pitch, int32_t lumaPitch);
void extractLumaSimd(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                     int32_t pitch, int32_t lumaPitch);

// The single-precision four-pixel arithmetic one pixel at a time: the scalar
// twin of extractLumaSimd, which also takes the scalar path below four pixels.
void extractLumaSingleScalar(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                             int32_t pitch, int32_t lumaPitch);

// The two paths as a kernel family: the scalar entries, and their SSE2
// versions.
using ExtractLumaFn = void (*)(const uint8_t* source, uint8_t* luma, int32_t width, int32_t height,
                               int32_t pitch, int32_t lumaPitch);
struct LumaKernels {
    ExtractLumaFn doublePrecision; // the scalar path
    ExtractLumaFn singlePrecision; // the four-pixel path
};
const KernelFamily<LumaKernels>& lumaKernelFamily();
// The path extractLuma takes on this processor (probed on the first call of
// either). Callers that convert bands of one frame on several threads take it
// once beforehand.
ExtractLumaFn extractLumaPath();
// Per-level overrides, applied in ascending order by lumaKernelFamily.
void installLumaKernelsSse2(LumaKernels& kernels);
