#include "cpu/bilateral_kernels_sse.h"

namespace bilateral {

void filterRowSse2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                   int32_t radius, const int32_t* tables, int32_t width)
{
    filterRowSse(destination, centre, neighbours, radius, tables, width);
}

} // namespace bilateral
