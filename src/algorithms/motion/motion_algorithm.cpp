#include "algorithms/motion/motion_algorithm.h"

#include "algorithms/motion/motion_denoiser_cpu.h"
#include "algorithms/noise_model/plane_profile_algorithm.h"

namespace {

// Reached as the full noise model's per-plane denoiser is, with the noise
// model that follows motion (--noise-model motion); its delay is a setting,
// and the frames it holds at the end come out without a source.
constexpr Algorithm motionRow()
{
    Algorithm row = planeProfileAlgorithm<MotionDenoiserCPU>(
        "motion", "the motion-following denoiser of --noise-model motion", kNoiseModelMotion);
    row.delay = &Settings::motionDelay;
    row.mostDelay = MotionLookahead::kMostDelay;
    row.endsWithoutSource = true;
    return row;
}

} // namespace

const Algorithm kMotionAlgorithm = motionRow();
