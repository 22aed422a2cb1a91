#pragma once
// BGRA to 8-bit planar YCbCr at limited range (4:2:0, 4:2:2 or 4:4:4) with
// the same integer arithmetic as the library conversion the writer used
// before (chroma averaged over each 2x2, 2x1 or 1x1 block, accurate
// rounding), so the bytes are the same. The table is filled with the scalar
// versions and overridden per supported instruction-set level; every version
// writes the same bytes.
#include "core/simd.h"

#include <cstdint>

// 1 << 15 for 1.0, rows (R, G, B). A sample at 14 bits is
// (k[0]*R + k[1]*G + k[2]*B + offset + 256) >> 9, offset 16 << 15 for luma
// and 128 << 15 for chroma; luma is (y + 32) >> 6, chroma the block's sum of
// samples s over n of them (4 * s / n + 128) >> 8.
struct BgraToYuvCoefficients {
    int32_t luma[3], cb[3], cr[3];
};

// The coefficients for one of the library's four-entry matrix tables
// (sws_getCoefficients); `libraryDefault` when the table holds the values of
// the library's default one, which it replaces with rounded BT.601 constants.
BgraToYuvCoefficients bgraToYuvCoefficients(const int table[4], bool libraryDefault);

// `width` pixels of one row into luma.
using BgraToLumaRowFn = void (*)(const uint8_t* bgra, uint8_t* y, int32_t width,
                                 const BgraToYuvCoefficients& k);
// One chroma row from one or two pixel rows (`second` null for one): with
// `halfWidth`, a sample for each pair of pixels (`width` even).
using BgraToChromaRowFn = void (*)(const uint8_t* first, const uint8_t* second, uint8_t* cb,
                                   uint8_t* cr, int32_t width, bool halfWidth,
                                   const BgraToYuvCoefficients& k);

struct BgraToYuvKernels {
    BgraToLumaRowFn lumaRow;
    BgraToChromaRowFn chromaRow;
};

const KernelFamily<BgraToYuvKernels>& bgraToYuvKernelFamily();

#ifdef VYR_HAVE_AVX2
void installBgraToYuvKernelsAvx2(BgraToYuvKernels& kernels);
#endif

struct YuvOutPlanes {
    uint8_t* plane[3];
    int32_t pitch[3];
    int chromaShiftX, chromaShiftY;
};

// Whether convertBgraToYuv gives the library's bytes for this subsampling and
// size: a subsampled side must be even and at least 4.
bool bgraToYuvExact(int chromaShiftX, int chromaShiftY, int width, int height);

// A whole frame with the kernels of the level in use.
void convertBgraToYuv(const uint8_t* bgra, int32_t pitch, int width, int height,
                      const YuvOutPlanes& out, const BgraToYuvCoefficients& k);
