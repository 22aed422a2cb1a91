/*
 * Averages a row in plain integer arithmetic, and picks the filterRow implementation for a SIMD
 * level that callers then reach through the Kernels table.
 */
#include "cpu/bilateral_kernels.h"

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
            // The centre counts with weight 1.0 (65536), so the divisor is never zero, even at
            // radius 0.
            int32_t weightSum = 65536;
            int32_t sum = 65536 * cv;
            for (int32_t i = 0; i < 2 * radius; ++i) {
                const int32_t nv = static_cast<int32_t>((neighbours[i][x] >> shift) & 0xFF);
                const int32_t* table = tables + kTableSize * (i / 2) + kTableCentre;
                const int32_t w = table[nv - cv];
                weightSum += w;
                sum += w * nv;
            }
            // Half the divisor rounds to nearest: centre 100 with neighbours 110 and 100 at weight
            // 32768 each averages 102.5 and is stored as 103.
            const int32_t value = (sum + weightSum / 2) / weightSum;
            out |= static_cast<uint32_t>(value) << shift;
        }
        std::memcpy(destination + 4 * x, &out, 4);
    }
}

Kernels kernelsFor(SimdLevel level)
{
    Kernels k{filterRowScalar};
    if (level >= SimdLevel::SSE2)
        k.filterRow = filterRowSse2;
    if (level >= SimdLevel::SSE41)
        k.filterRow = filterRowSse41;
#ifdef VYR_HAVE_AVX2
    // In a build without VYR_HAVE_AVX2, an AVX2 level keeps the SSE4.1 row kernel.
    if (level >= SimdLevel::AVX2)
        k.filterRow = filterRowAvx2;
#endif
    return k;
}

} // namespace bilateral
