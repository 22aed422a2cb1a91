#pragma once
// 8-bit planar YCbCr (4:2:0, 4:2:2 or 4:4:4) to BGRA with the same integer
// arithmetic as the library conversion the reader used before (nearest
// chroma sample, accurate rounding), so the bytes are the same; a frame
// costs a tenth of it. The table is filled with the scalar version and
// overridden per supported instruction-set level; every version writes the
// same bytes.
#include "core/simd.h"

#include <cstdint>

// 1 << 13 for 1.0; a channel is clamp(Y' + chroma terms, 0, 2^30 - 1) >> 22,
// with Y' = ((y << 9) - yOffset) * yGain + (1 << 21) and the chroma terms
// ((c - 128) << 9) * gain.
struct YuvToBgraCoefficients {
    int32_t yOffset, yGain;
    int32_t crToRed, crToGreen, cbToGreen, cbToBlue;
};

// The coefficients for one of the library's four-entry matrix tables
// (sws_getCoefficients), limited or full range, into full-range RGB at
// neutral brightness, contrast and saturation.
YuvToBgraCoefficients yuvToBgraCoefficients(const int table[4], bool fullRange);

// `width` pixels from one row of each plane; with `halfChroma` each chroma
// sample covers two pixels. The fourth byte is 255.
using YuvToBgraRowFn = void (*)(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                uint8_t* bgra, int32_t width, bool halfChroma,
                                const YuvToBgraCoefficients& k);

struct YuvToBgraKernels {
    YuvToBgraRowFn row;
};

const KernelFamily<YuvToBgraKernels>& yuvToBgraKernelFamily();

#ifdef VYR_HAVE_AVX2
void installYuvToBgraKernelsAvx2(YuvToBgraKernels& kernels);
#endif

// The planes of one 8-bit frame and its chroma subsampling (shifts of 0 or 1).
struct YuvPlanes {
    const uint8_t* plane[3];
    int32_t pitch[3];
    int chromaShiftX, chromaShiftY;
};

// Whether convertYuvToBgra gives the library's bytes for this subsampling and
// size: an odd size with subsampled chroma places the samples otherwise.
bool yuvToBgraExact(int chromaShiftX, int chromaShiftY, int width, int height);

// A whole frame with the kernels of the level in use.
void convertYuvToBgra(const YuvPlanes& in, int width, int height, uint8_t* bgra, int32_t pitch,
                      const YuvToBgraCoefficients& k);
