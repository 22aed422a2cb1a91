#pragma once
// The noise of a per-plane denoiser's own planes of the source (the same
// matrix, converted once for both), measured by the run's noise model and
// followed with bias -1 .. +1; newShot: the model starts over.
#include "analysis/noise_model.h"

#include <cstdint>

template <class Denoiser>
void measureOwnPlanes(Denoiser& denoiser, NE::NoiseModel& model, bool newShot, float bias)
{
    denoiser.prepare();
    const uint16_t* planes[3];
    denoiser.sourcePlanes(planes);
    NE::NoiseProfile profile;
    model.measurePlanesInShot(planes, denoiser.planeStride(), newShot, profile);
    denoiser.setNoiseProfile(profile, bias);
}
