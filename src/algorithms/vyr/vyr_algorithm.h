#pragma once
#include "core/algorithms.h"

// The temporal+spatial denoiser's row of the table of algorithms.
extern const Algorithm kVyrAlgorithm;
