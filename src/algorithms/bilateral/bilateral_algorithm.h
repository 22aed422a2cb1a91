#pragma once
#include "core/algorithms.h"

// The bilateral filter's row of the table of algorithms.
extern const Algorithm kBilateralAlgorithm;
