#pragma once
#include "core/simd.h"

#include <cstddef>
#include <cstdint>

// Row kernels of the CPU bilateral filter. One kernel serves all three
// passes: each output pixel is the weighted average, per colour channel, of
// the centre pixel and `2 * radius` neighbours; neighbours[2k] and
// neighbours[2k + 1] lie at distance k + 1 and take table T_(k+1).
//
// tables: the three weight tables of 511 entries each (16.16 fixed point),
// indexed by the channel difference + 255, T_k starting at 511 * (k - 1).
// destination may be unaligned; the fourth byte of every output pixel is 0.
namespace bilateral {

constexpr int32_t kTableSize = 511;
constexpr int32_t kTableCentre = 255;
constexpr int32_t kMaxRadius = 3;

using RowKernel = void (*)(uint8_t* destination, const uint32_t* centre,
                           const uint32_t* const* neighbours, int32_t radius, const int32_t* tables,
                           int32_t width);

// The weights of pixel pairs, for passes where each pair serves twice: the
// tables are symmetric, so the weight of b against a equals that of a against
// b. For x in 0..count-1 and each channel c (0 blue, 1 green, 2 red):
// weights[c * planeStride + x] = table[b_c[x] - a_c[x]], table centred on d = 0.
using PairWeightsKernel = void (*)(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a,
                                   const uint32_t* b, const int32_t* table, int32_t count);

// The weighted average of the centre and `count` neighbours whose weights are
// given: neighbour i's weight for channel c at weights[i][c * planeStride + x].
using AverageKernel = void (*)(uint8_t* destination, const uint32_t* centre,
                               const uint32_t* const* neighbours, const int32_t* const* weights,
                               ptrdiff_t planeStride, int32_t count, int32_t width);

// q[i] = floor(a[i] / w[i]) for 0 <= a[i] <= 256 w[i], 1 <= w[i] < 2^24: the
// division that the row kernels round their pixels with.
using DivideKernel = void (*)(int32_t* q, const int32_t* a, const int32_t* w, int32_t count);

struct Kernels {
    RowKernel filterRow;
    PairWeightsKernel pairWeights;
    AverageKernel average;
    DivideKernel divide;
};

// The scalar versions; they read like the formula.
void filterRowScalar(uint8_t* destination, const uint32_t* centre,
                     const uint32_t* const* neighbours, int32_t radius, const int32_t* tables,
                     int32_t width);

void pairWeightsScalar(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a,
                       const uint32_t* b, const int32_t* table, int32_t count);
void averageScalar(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                   const int32_t* const* weights, ptrdiff_t planeStride, int32_t count,
                   int32_t width);
void divideScalar(int32_t* q, const int32_t* a, const int32_t* w, int32_t count);

// The family: every level's table, for the kernel tests.
const KernelFamily<Kernels>& kernelFamily();
// The table of a level, capped at what this build and processor support.
const Kernels& kernels(SimdLevel level);

// Per-level overrides, applied in ascending order by kernelFamily.
void installKernelsSse2(Kernels& kernels);
void installKernelsSse41(Kernels& kernels);
#ifdef VYR_HAVE_AVX2
void installKernelsAvx2(Kernels& kernels);
#endif

} // namespace bilateral
