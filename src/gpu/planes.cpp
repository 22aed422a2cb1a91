/*
 * Turns three separate byte planes into rows of 32-bit pixels, with one function for planes in
 * pixel order and one that also undoes the byte order of packed texels.
 */
#include "gpu/planes.h"

#include "core/frame.h"

#include <cstddef>

void interleavePlanes(uint8_t* destination, int32_t destinationPitch, const uint8_t* red,
                      const uint8_t* green, const uint8_t* blue, int32_t planePitch, int32_t width,
                      int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = rowAt(destination, destinationPitch, y);
        // Both factors are widened before the multiplication, so the offset of a late row cannot
        // overflow 32-bit arithmetic.
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(planePitch);
        for (int32_t x = 0; x < width; ++x) {
            out[4 * x + 0] = blue[row + x];
            out[4 * x + 1] = green[row + x];
            out[4 * x + 2] = red[row + x];
            out[4 * x + 3] = 0;
        }
    }
}

void unpackPlanes(uint8_t* destination, int32_t destinationPitch, const uint8_t* red,
                  const uint8_t* green, const uint8_t* blue, int32_t planePitch, int32_t width,
                  int32_t height)
{
    static constexpr int kByteOfPixel[4] = {2, 1, 0, 3};
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = rowAt(destination, destinationPitch, y);
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(planePitch);
        for (int32_t x = 0; x < width; ++x) {
            // Pixel 4 is read at 4 + 2 = 6 and pixel 5 at 4 + 1 = 5. A last texel holding one
            // pixel is still read at its byte 2, so planePitch must cover whole texels.
            const size_t at = row + static_cast<size_t>((x & ~3) + kByteOfPixel[x & 3]);
            out[4 * x + 0] = blue[at];
            out[4 * x + 1] = green[at];
            out[4 * x + 2] = red[at];
            out[4 * x + 3] = 0;
        }
    }
}
