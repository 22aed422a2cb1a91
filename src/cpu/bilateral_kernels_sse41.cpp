// Gives three Sse row functions entry points of their own, each passing its arguments on
// unchanged. The macro has to be defined before the include, because the header's conditionals see
// only what precedes it.
#define VYR_BILATERAL_SSE41 1
#include "cpu/bilateral_kernels_sse.h"

namespace bilateral {

void filterRowSse41(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                    int32_t radius, const int32_t* tables, int32_t width)
{
    filterRowSse(destination, centre, neighbours, radius, tables, width);
}

void averageSse41(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                  const int32_t* const* weights, ptrdiff_t planeStride, int32_t count,
                  int32_t width)
{
    averageSse(destination, centre, neighbours, weights, planeStride, count, width);
}

// Checks nothing itself, so the arguments must already meet pairWeightsSse's requirements.
void pairWeightsSse41(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a, const uint32_t* b,
                      const int32_t* table, int32_t count)
{
    pairWeightsSse(weights, planeStride, a, b, table, count);
}

} // namespace bilateral
