#pragma once
#include "core/algorithms.h"

// The row of the per-plane denoiser that follows motion.
extern const Algorithm kMotionAlgorithm;
