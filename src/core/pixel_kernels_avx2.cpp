/*
 * Does the fourth-byte-clearing copy with AVX2 and installs it in a kernel table. It needs a
 * processor with AVX2, so it is reached through the table, not called by name.
 */
#include "core/pixel_kernels.h"

#include <immintrin.h>

namespace {

void clearFourthBytesAvx2(const uint8_t* from, uint8_t* to, size_t pixels)
{
    // On little-endian x86 the top byte of each 32-bit lane is the pixel's fourth byte in memory.
    const __m256i keep = _mm256_set1_epi32(0x00ffffff);
    // Four registers a step, so that the loads of a step are in flight together.
    constexpr size_t kStep = 32;
    size_t i = 0;
    for (; i + kStep <= pixels; i += kStep) {
        const auto* in = reinterpret_cast<const __m256i*>(from + 4 * i);
        auto* out = reinterpret_cast<__m256i*>(to + 4 * i);
        const __m256i a = _mm256_loadu_si256(in);
        const __m256i b = _mm256_loadu_si256(in + 1);
        const __m256i c = _mm256_loadu_si256(in + 2);
        const __m256i d = _mm256_loadu_si256(in + 3);
        _mm256_storeu_si256(out, _mm256_and_si256(a, keep));
        _mm256_storeu_si256(out + 1, _mm256_and_si256(b, keep));
        _mm256_storeu_si256(out + 2, _mm256_and_si256(c, keep));
        _mm256_storeu_si256(out + 3, _mm256_and_si256(d, keep));
    }
    // For 77 pixels the loop above copies 64, this one 8, and the scalar function the last 5.
    for (; i + 8 <= pixels; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 4 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4 * i), _mm256_and_si256(a, keep));
    }
    clearFourthBytesScalar(from + 4 * i, to + 4 * i, pixels - i);
}

} // namespace

void installPixelKernelsAvx2(PixelKernels& kernels)
{
    kernels.clearFourthBytes = clearFourthBytesAvx2;
}
