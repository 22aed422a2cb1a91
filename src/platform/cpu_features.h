#pragma once

namespace platform {

// Instruction-set extensions that the processor and the operating system
// support (AVX2 includes the OS's saving of the YMM state).
struct CpuFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
};

// Probed once per process.
const CpuFeatures& cpuFeatures();

} // namespace platform
