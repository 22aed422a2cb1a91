/*
 * Computes block medians and sums of a 16-bit plane in plain integer code and holds the table that
 * vector versions override. For each block, absolute mixed differences go into a stack array and a
 * partial sort picks the median, first on the samples, then on 2x2 sums. Both lookups end in one
 * family object, built on first use.
 */
#include "analysis/noise_model_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace {

constexpr int kBlock = kNoiseBlockSize;

// Reorders the array in place and needs count > 0. For 225 values it returns sorted index 112, for
// 169 index 84, the same ranks the vector select() is given.
uint32_t median(uint32_t* values, int count)
{
    std::nth_element(values, values + count / 2, values + count);
    return values[count / 2];
}

uint32_t fineMedian(const uint16_t* p, int32_t stride)
{
    uint32_t magnitudes[(kBlock - 1) * (kBlock - 1)];
    int n = 0;
    for (int y = 0; y < kBlock - 1; ++y) {
        const uint16_t* a = p + static_cast<ptrdiff_t>(stride) * y;
        const uint16_t* b = a + stride;
        for (int x = 0; x < kBlock - 1; ++x)
            magnitudes[n++] = static_cast<uint32_t>(std::abs(a[x] - a[x + 1] - b[x] + b[x + 1]));
    }
    return median(magnitudes, n);
}

uint32_t coarseMedian(const uint16_t* p, int32_t stride)
{
    // Sums stay undivided, so nothing is lost to rounding; four samples of 4095 give 16380.
    int32_t box[kBlock - 1][kBlock - 1];
    for (int y = 0; y < kBlock - 1; ++y)
        for (int x = 0; x < kBlock - 1; ++x) {
            const uint16_t* q = p + static_cast<ptrdiff_t>(stride) * y + x;
            box[y][x] = q[0] + q[1] + q[stride] + q[stride + 1];
        }
    uint32_t magnitudes[(kBlock - 3) * (kBlock - 3)];
    int n = 0;
    // Taps two apart make the four boxes share no sample. The last y is 12, whose lower box row 14
    // ends on sample row 15, still inside the block.
    for (int y = 0; y + 2 < kBlock - 1; ++y)
        for (int x = 0; x + 2 < kBlock - 1; ++x)
            magnitudes[n++] = static_cast<uint32_t>(
                std::abs(box[y][x] - box[y][x + 2] - box[y + 2][x] + box[y + 2][x + 2]));
    return median(magnitudes, n);
}

void blockMediansRowScalar(const uint16_t* plane, int32_t stride, int32_t blocks, uint32_t* fine,
                           uint32_t* coarse)
{
    for (int32_t b = 0; b < blocks; ++b) {
        fine[b] = fineMedian(plane + kBlock * b, stride);
        coarse[b] = coarseMedian(plane + kBlock * b, stride);
    }
}

void blockSumsRowScalar(const uint16_t* plane, int32_t stride, int32_t blocks, uint32_t* sums)
{
    for (int32_t b = 0; b < blocks; ++b) {
        // 256 samples of 4095 make 1048320, far inside 32 bits.
        uint32_t sum = 0;
        for (int y = 0; y < kBlock; ++y)
            for (int x = 0; x < kBlock; ++x)
                sum += plane[static_cast<ptrdiff_t>(stride) * y + kBlock * b + x];
        sums[b] = sum;
    }
}

} // namespace

const KernelFamily<NoiseModelKernels>& noiseModelKernelFamily()
{
    static const KernelFamily<NoiseModelKernels> family(
        NoiseModelKernels{blockMediansRowScalar, blockSumsRowScalar},
        {
            {SimdLevel::SSE2, installNoiseModelKernelsSse2},
#ifdef VYR_HAVE_AVX2
            {SimdLevel::AVX2, installNoiseModelKernelsAvx2},
#endif
        });
    return family;
}

const NoiseModelKernels& noiseModelKernels(SimdLevel level)
{
    return noiseModelKernelFamily()(level);
}

const NoiseModelKernels& noiseModelKernels()
{
    return noiseModelKernelFamily()();
}
