#pragma once
// Interleaving of the red, green and blue byte planes that the GPU denoisers
// read back into 32-bit destination rows (blue, green, red, fourth byte 0).
#include <cstdint>

// Planes in pixel order: pixel x of row y at y * planePitch + x.
void interleavePlanes(uint8_t* destination, int32_t destinationPitch, const uint8_t* red,
                      const uint8_t* green, const uint8_t* blue, int32_t planePitch, int32_t width,
                      int32_t height);

// Planes as a BGRA read-back of packed texels leaves them: within the four
// bytes of texel c, pixel 4c is byte 2, 4c+1 byte 1, 4c+2 byte 0, 4c+3 byte 3.
void unpackPlanes(uint8_t* destination, int32_t destinationPitch, const uint8_t* red,
                  const uint8_t* green, const uint8_t* blue, int32_t planePitch, int32_t width,
                  int32_t height);
