#pragma once
// Whole-pixel copies for the frames that leave the filter.
#include "core/simd.h"

#include <cstddef>
#include <cstdint>

// Copies `pixels` 32-bit pixels from `from` to `to`, each with its fourth
// byte 0 and its other three unchanged. Neither pointer needs alignment; the
// two ranges do not overlap.
using ClearFourthBytesFn = void (*)(const uint8_t* from, uint8_t* to, size_t pixels);

struct PixelKernels {
    ClearFourthBytesFn clearFourthBytes;
};

void clearFourthBytesScalar(const uint8_t* from, uint8_t* to, size_t pixels);

const KernelFamily<PixelKernels>& pixelKernelFamily();
// The table of the level in use.
const PixelKernels& pixelKernels();

// Per-level overrides, applied in ascending order by pixelKernelFamily.
void installPixelKernelsAvx2(PixelKernels& kernels);
