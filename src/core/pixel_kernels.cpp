/*
 * Copies pixels with their fourth byte cleared, in portable code, and publishes the copy through a
 * table. The scalar function is the table's base entry; a build with AVX2 also lists an installer
 * that replaces it.
 */
#include "core/pixel_kernels.h"

#include <cstring>

void clearFourthBytesScalar(const uint8_t* from, uint8_t* to, size_t pixels)
{
    static constexpr uint8_t kKeep[4] = {0xff, 0xff, 0xff, 0};
    uint32_t keep;
    // Building the mask from bytes clears the fourth byte in memory whatever the byte order.
    std::memcpy(&keep, kKeep, sizeof keep);
    // Blocks of a fixed length, which the compiler turns into vector
    // instructions of the build's baseline.
    auto block = [keep](const uint8_t* __restrict in, uint8_t* __restrict out, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t pixel;
            std::memcpy(&pixel, in + 4 * i, sizeof pixel);
            pixel &= keep;
            std::memcpy(out + 4 * i, &pixel, sizeof pixel);
        }
    };
    constexpr size_t kBlock = 16;
    size_t i = 0;
    for (; i + kBlock <= pixels; i += kBlock)
        block(from + 4 * i, to + 4 * i, kBlock);
    // Takes the 0 to 15 pixels left: 37 pixels make two blocks and a rest of 5.
    block(from + 4 * i, to + 4 * i, pixels - i);
}

const KernelFamily<PixelKernels>& pixelKernelFamily()
{
    static const KernelFamily<PixelKernels> family(PixelKernels{clearFourthBytesScalar},
                                                   {
#ifdef VYR_HAVE_AVX2
                                                       {SimdLevel::AVX2, installPixelKernelsAvx2},
#endif
                                                   });
    return family;
}

const PixelKernels& pixelKernels()
{
    return pixelKernelFamily()();
}
