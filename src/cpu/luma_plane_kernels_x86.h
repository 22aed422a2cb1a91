#pragma once
// The luma kernel for x86 vector units, one body over the lanes of
// cpu/lanes.h, built by the SSE2 and AVX2 translation units (each includes
// this once after its lanes header, compiled with its own flags; everything
// here has internal linkage).
#include "cpu/luma_plane_kernels.h"

#include <cstddef>
#include <cstdint>

namespace lumaplane {
namespace {

// Luma of Int32::kCount pixels as 32-bit lanes. Every product and the sum
// stay below 65536, so 16-bit arithmetic on the lanes' low halves is exact
// (the high halves stay 0). The weights are 32-bit lanes: the compiler takes
// a multiplier repeated in every 16-bit lane apart into slower shifts and adds.
template <class Lanes> inline typename Lanes::Int32 pixelLuma(const typename Lanes::Int32& pixels)
{
    using Int32 = typename Lanes::Int32;
    const Int32 byteMask = Int32::splat(0xFF);
    const Lanes b = asLanes(bitAnd(pixels, byteMask));
    const Lanes g = asLanes(bitAnd(shiftRight<8>(pixels), byteMask));
    const Lanes r = asLanes(bitAnd(shiftRight<16>(pixels), byteMask));
    Lanes sum = lowProduct(r, asLanes(Int32::splat(77)));
    sum = add(sum, lowProduct(g, asLanes(Int32::splat(150))));
    sum = add(sum, lowProduct(b, asLanes(Int32::splat(29))));
    sum = add(sum, asLanes(Int32::splat(128)));
    return shiftRight<8>(asInt32(sum));
}

// 4 * n pixels a step (n = Int32::kCount); a short row's last step moves back
// so that it ends at the last pixel (rewriting a few bytes with the same
// values); rows under 4 * n pixels take n a step the same way, and rows
// under n go to the level below.
template <class Lanes>
void lumaPlane(uint8_t* luma, int32_t lumaPitch, const uint8_t* pixels, int32_t pixelPitch,
               int32_t width, int32_t rows)
{
    using Int32 = typename Lanes::Int32;
    constexpr int32_t n = Int32::kCount;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(pixelPitch) * y;
        uint8_t* out = luma + static_cast<ptrdiff_t>(lumaPitch) * y;
        if (width >= 4 * n) {
            for (int32_t x = 0;; x += 4 * n) {
                if (x > width - 4 * n)
                    x = width - 4 * n;
                const uint8_t* at = p + 4 * x;
                storeBytes(out + x, pixelLuma<Lanes>(Int32::load(at)),
                           pixelLuma<Lanes>(Int32::load(at + 4 * n)),
                           pixelLuma<Lanes>(Int32::load(at + 8 * n)),
                           pixelLuma<Lanes>(Int32::load(at + 12 * n)));
                if (x == width - 4 * n)
                    break;
            }
        } else if (width >= n) {
            for (int32_t x = 0;; x += n) {
                if (x > width - n)
                    x = width - n;
                storeBytes(out + x, pixelLuma<Lanes>(Int32::load(p + 4 * x)));
                if (x == width - n)
                    break;
            }
        } else {
            lumaPlaneKernels(Lanes::kRest).lumaPlane(out, lumaPitch, p, pixelPitch, width, 1);
        }
    }
}

template <class Lanes> void installLumaPlaneKernels(LumaPlaneKernels& kernels)
{
    kernels.lumaPlane = lumaPlane<Lanes>;
}

} // namespace
} // namespace lumaplane
