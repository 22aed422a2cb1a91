#pragma once
// Full-range YCbCr planes of 32-bit frames in the source's own matrix, 16 bits
// a sample with four fraction bits (0 .. 4080 for 0 .. 255), and back. The
// conversions are exact integer arithmetic; the table is filled with the
// scalar versions and overridden per supported instruction-set level, and
// every version writes the same values.
#include "core/simd.h"

#include <cstdint>

// The matrices a source may be tagged with; the values are kept in settings.
enum class ColourMatrix : int32_t { Bt601 = 0, Bt709 = 1, Bt2020 = 2 };

// Fraction bits of a plane sample.
constexpr int kPlaneFractionBits = 4;
// The plane value of 8-bit 128 (the chroma zero).
constexpr int32_t kChromaZero = 128 << kPlaneFractionBits;

// Fixed-point coefficients of one matrix. Forward, 1 << 14 for 1.0:
// plane c = clamp((toPlane[c][0]*R + [1]*G + [2]*B + toOffset[c]) >> 10, 0, 4095).
// Back, 1 << 12 for 1.0, with y, cb, cr the plane values and cb, cr less kChromaZero:
// R = clamp((y*4096 + crToRed*cr + 32768) >> 16), B likewise from cb,
// G = clamp((y*4096 - cbToGreen*cb - crToGreen*cr + 32768) >> 16).
struct YCbCrCoefficients {
    int32_t toPlane[3][3];
    int32_t toOffset[3];
    int32_t crToRed, cbToBlue, cbToGreen, crToGreen;
};

// The coefficients of a matrix; a value outside the enumeration is BT.601.
YCbCrCoefficients ycbcrCoefficients(ColourMatrix matrix);

// A row of planes: Y, Cb, Cr.
struct PlaneRows {
    uint16_t* plane[3];
};
struct ConstPlaneRows {
    const uint16_t* plane[3];
};

// `width` pixels (blue, green, red, unused) into three plane rows.
using ToPlanesRowFn = void (*)(const uint8_t* pixels, PlaneRows out, int32_t width,
                               const YCbCrCoefficients& k);
// Three plane rows back into `width` pixels; the fourth byte is 0.
using FromPlanesRowFn = void (*)(ConstPlaneRows in, uint8_t* pixels, int32_t width,
                                 const YCbCrCoefficients& k);

struct YCbCrKernels {
    ToPlanesRowFn toPlanesRow;
    FromPlanesRowFn fromPlanesRow;
};

// The family: every level's table, for the kernel tests.
const KernelFamily<YCbCrKernels>& ycbcrKernelFamily();
// The kernels of a level (capped at what this build and processor support).
const YCbCrKernels& ycbcrKernels(SimdLevel level);
// The kernels of the level in use (simdLevel()).
const YCbCrKernels& ycbcrKernels();

// Per-level overrides, applied in ascending order by ycbcrKernelFamily.
void installYCbCrKernelsSse2(YCbCrKernels& kernels);
void installYCbCrKernelsSse41(YCbCrKernels& kernels);
#ifdef VYR_HAVE_AVX2
void installYCbCrKernelsAvx2(YCbCrKernels& kernels);
#endif
