/*
 * Computes one luma byte from each four-byte pixel and selects which build of that kernel callers
 * get. The scalar loop is the base entry, and the installers listed after it replace it for higher
 * levels.
 */
#include "cpu/luma_plane_kernels.h"

#include <cstddef>

namespace {

void lumaPlaneScalar(uint8_t* luma, int32_t lumaPitch, const uint8_t* pixels, int32_t pixelPitch,
                     int32_t width, int32_t rows)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(pixelPitch) * y;
        uint8_t* out = luma + static_cast<ptrdiff_t>(lumaPitch) * y;
        // The weights sum to 256, so three bytes of 255 give (65280 + 128) >> 8 = 255 and the cast
        // loses nothing. Byte 3 of a pixel is not read.
        for (int32_t x = 0; x < width; ++x, p += 4)
            out[x] = static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
    }
}

} // namespace

const KernelFamily<LumaPlaneKernels>& lumaPlaneKernelFamily()
{
    static const KernelFamily<LumaPlaneKernels> family(
        LumaPlaneKernels{lumaPlaneScalar}, {
                                               {SimdLevel::SSE2, installLumaPlaneKernelsSse2},
#ifdef VYR_HAVE_AVX2
                                               {SimdLevel::AVX2, installLumaPlaneKernelsAvx2},
#endif
                                           });
    return family;
}

const LumaPlaneKernels& lumaPlaneKernels(SimdLevel level)
{
    return lumaPlaneKernelFamily()(level);
}

const LumaPlaneKernels& lumaPlaneKernels()
{
    return lumaPlaneKernelFamily()();
}
