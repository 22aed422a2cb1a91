#include "algorithms/motion/motion_algorithm.h"

#include "algorithms/motion/motion_denoiser_cpu.h"
#include "algorithms/noise_model/plane_profile_algorithm.h"

// Reached as the full noise model's per-plane denoiser is, with the noise
// model that follows motion (--noise-model motion).
const Algorithm kMotionAlgorithm = planeProfileAlgorithm<MotionDenoiserCPU>(
    "motion", "the motion-following denoiser of --noise-model motion", kNoiseModelMotion);
