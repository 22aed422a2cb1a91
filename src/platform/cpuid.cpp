#include "platform/guarded_trial.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace platform {

CpuidRegisters cpuid(uint32_t leaf)
{
    CpuidRegisters regs;
#if defined(__i386__) || defined(__x86_64__)
    // __cpuid, not __get_cpuid: the caller decides about the maximum leaf, and
    // nothing here may skip the instruction.
    __cpuid_count(leaf, 0, regs.eax, regs.ebx, regs.ecx, regs.edx);
#else
    (void)leaf;
#endif
    return regs;
}

} // namespace platform
