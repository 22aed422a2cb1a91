#pragma once
// Noise as cameras and codecs make it, for the noise model's tests and the
// quality bench. Every kind is seeded and deterministic.
#include "support/testdata.h"

#include <cstdint>

namespace testdata {

enum class NoiseKind {
    // Independent Gaussian noise on each colour byte.
    Gaussian10,
    Gaussian20,
    // Photon and read noise in linear light on an RGGB mosaic, bilinearly
    // demosaicked and encoded with the sRGB curve.
    Sensor,
    // Low-light phone noise: spatially correlated, chroma three times luma.
    LowLightChroma,
    // Film-like grain: correlated, mostly in luma, strongest in the mid-tones.
    Grain,
};

// Adds noise of one kind to a clean frame; `seed` picks the realisation.
void addRealNoise(Frame& frame, NoiseKind kind, uint64_t seed);

// The kind named on the bench's command line: gauss10, gauss20, sensor,
// chroma, grain. False for another name.
bool noiseKindFromName(const char* name, NoiseKind& kind);

} // namespace testdata
