#pragma once
#include "core/algorithms.h"

// The row of the per-plane denoiser that the full noise model steers.
extern const Algorithm kNoiseModelAlgorithm;
