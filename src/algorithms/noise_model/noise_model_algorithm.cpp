#include "algorithms/noise_model/noise_model_algorithm.h"

#include "algorithms/noise_model/noise_model_denoiser_cpu.h"
#include "algorithms/noise_model/plane_profile_algorithm.h"

// No choice of its own: saved settings reach it as they always have, the
// temporal+spatial denoiser's choice in automatic mode with the full noise
// model ("ConfigAutoModel(0, g, s, c, 1)", the tool's --noise-model full).
const Algorithm kNoiseModelAlgorithm = planeProfileAlgorithm<NoiseModelDenoiserCPU>(
    "noise-model", "the per-plane denoiser of --noise-model full", kNoiseModelFull);
