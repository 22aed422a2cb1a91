/*
 * Computes the bilateral weighted average in integer arithmetic, one pixel and channel at a time,
 * and hands out the kernel set for a SIMD level. filterRowScalar looks up each weight as it sums;
 * pairWeightsScalar and averageScalar split that work, so that stored weights can serve both
 * pixels of a pair. The vector kernels pass the pixels left over at a row's end to these
 * functions, so both must round identically.
 */
#include "algorithms/bilateral/bilateral_kernels.h"

#include <cstring>

namespace bilateral {

void filterRowScalar(uint8_t* destination, const uint32_t* centre,
                     const uint32_t* const* neighbours, int32_t radius, const int32_t* tables,
                     int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t c = centre[x];
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t cv = static_cast<int32_t>((c >> shift) & 0xFF);
            // The centre counts 1.0 in 16.16 fixed point, which keeps the divisor nonzero even at
            // radius 0, where the centre comes back unchanged.
            int32_t weightSum = 65536;
            int32_t sum = 65536 * cv;
            for (int32_t i = 0; i < 2 * radius; ++i) {
                const int32_t nv = static_cast<int32_t>((neighbours[i][x] >> shift) & 0xFF);
                // Neighbours 4 and 5 take the third table: 1022 + 255 puts its zero difference at
                // entry 1277, so indexes -255 to 255 stay inside it.
                const int32_t* table = tables + kTableSize * (i / 2) + kTableCentre;
                const int32_t w = table[nv - cv];
                weightSum += w;
                sum += w * nv;
            }
            // Half the divisor rounds to nearest: centre 100 and one neighbour 102 of weight 32768
            // average 100.67, stored as 101.
            const int32_t value = (sum + weightSum / 2) / weightSum;
            out |= static_cast<uint32_t>(value) << shift;
        }
        std::memcpy(destination + 4 * x, &out, 4);
    }
}

void pairWeightsScalar(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a,
                       const uint32_t* b, const int32_t* table, int32_t count)
{
    for (int32_t x = 0; x < count; ++x)
        for (int c = 0; c < 3; ++c) {
            const int32_t av = static_cast<int32_t>((a[x] >> (8 * c)) & 0xFF);
            const int32_t bv = static_cast<int32_t>((b[x] >> (8 * c)) & 0xFF);
            // A caller may start mid-row by advancing weights, a and b together, with planeStride
            // unchanged.
            weights[c * planeStride + x] = table[bv - av];
        }
}

void averageScalar(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                   const int32_t* const* weights, ptrdiff_t planeStride, int32_t count,
                   int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const int32_t cv = static_cast<int32_t>((centre[x] >> (8 * c)) & 0xFF);
            int32_t weightSum = 65536;
            int32_t sum = 65536 * cv;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t nv = static_cast<int32_t>((neighbours[i][x] >> (8 * c)) & 0xFF);
                const int32_t w = weights[i][c * planeStride + x];
                weightSum += w;
                sum += w * nv;
            }
            out |= static_cast<uint32_t>((sum + weightSum / 2) / weightSum) << (8 * c);
        }
        std::memcpy(destination + 4 * x, &out, 4);
    }
}

void divideScalar(int32_t* q, const int32_t* a, const int32_t* w, int32_t count)
{
    // Truncation equals floor here because a is never negative.
    for (int32_t i = 0; i < count; ++i)
        q[i] = a[i] / w[i];
}

const KernelFamily<Kernels>& kernelFamily()
{
    // Built once, on the first call.
    static const KernelFamily<Kernels> family(
        Kernels{filterRowScalar, pairWeightsScalar, averageScalar, divideScalar},
        {
            {SimdLevel::SSE2, installKernelsSse2},
            {SimdLevel::SSE41, installKernelsSse41},
#ifdef VYR_HAVE_AVX2
            {SimdLevel::AVX2, installKernelsAvx2},
#endif
        });
    return family;
}

const Kernels& kernels(SimdLevel level)
{
    return kernelFamily()(level);
}

} // namespace bilateral
