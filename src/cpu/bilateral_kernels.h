#pragma once
#include "core/simd.h"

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

struct Kernels {
    RowKernel filterRow;
};

// The scalar versions; they read like the formula.
void filterRowScalar(uint8_t* destination, const uint32_t* centre,
                     const uint32_t* const* neighbours, int32_t radius, const int32_t* tables,
                     int32_t width);

void filterRowSse2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                   int32_t radius, const int32_t* tables, int32_t width);
void filterRowSse41(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                    int32_t radius, const int32_t* tables, int32_t width);
#ifdef VYR_HAVE_AVX2
void filterRowAvx2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                   int32_t radius, const int32_t* tables, int32_t width);
#endif

// The table for a level: scalar entries first, then each supported level in
// ascending order overrides them.
Kernels kernelsFor(SimdLevel level);

} // namespace bilateral
