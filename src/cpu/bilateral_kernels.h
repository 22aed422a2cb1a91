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

struct Kernels {
    RowKernel filterRow;
    PairWeightsKernel pairWeights;
    AverageKernel average;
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

void pairWeightsSse2(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a, const uint32_t* b,
                     const int32_t* table, int32_t count);
void pairWeightsSse41(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a, const uint32_t* b,
                      const int32_t* table, int32_t count);
void averageSse2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                 const int32_t* const* weights, ptrdiff_t planeStride, int32_t count,
                 int32_t width);
void averageSse41(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                  const int32_t* const* weights, ptrdiff_t planeStride, int32_t count,
                  int32_t width);
void filterRowSse2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                   int32_t radius, const int32_t* tables, int32_t width);
void filterRowSse41(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                    int32_t radius, const int32_t* tables, int32_t width);
#ifdef VYR_HAVE_AVX2
void filterRowAvx2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                   int32_t radius, const int32_t* tables, int32_t width);
void pairWeightsAvx2(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a, const uint32_t* b,
                     const int32_t* table, int32_t count);
void averageAvx2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                 const int32_t* const* weights, ptrdiff_t planeStride, int32_t count,
                 int32_t width);
#endif

// The table for a level: scalar entries first, then each supported level in
// ascending order overrides them.
Kernels kernelsFor(SimdLevel level);

} // namespace bilateral
