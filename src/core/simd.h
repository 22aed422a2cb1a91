#pragma once

// Kernel families fill a table with the scalar versions first and let each
// supported instruction-set level override entries, in ascending order. The
// level in use can be limited (tests and benchmarks run whole frames both
// ways); output bytes never depend on it.
enum class SimdLevel { Scalar = 0, SSE2 = 1, SSE41 = 2, AVX2 = 3 };

// Highest level that this processor and this build support.
SimdLevel detectedSimdLevel();

// Level in use: the detected level, lowered by setSimdLevelLimit.
SimdLevel simdLevel();

// Limits the level that later kernel selections use. Denoisers pick their
// kernels in init, so set this before init.
void setSimdLevelLimit(SimdLevel limit);

const char* simdLevelName(SimdLevel level);
