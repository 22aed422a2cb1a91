#pragma once
#include <cstdint>

namespace platform {

// Runs `trial` and answers its result, or false when it raised a processor
// exception (an illegal instruction where an extension is missing, or any other
// fault). Used to try an instruction before relying on it; not reentrant.
bool runGuarded(bool (*trial)());

// CPUID registers of `leaf` (subleaf 0) in the order EAX, EBX, ECX, EDX; all
// zero on processors other than x86. Executes CPUID directly, so call it inside
// runGuarded where the instruction itself might be missing.
struct CpuidRegisters {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
CpuidRegisters cpuid(uint32_t leaf);

} // namespace platform
