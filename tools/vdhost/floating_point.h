#pragma once
// The host thread's floating-point state: the x87 control word and the control
// bits of MXCSR (its sticky exception flags left out). A host may call the
// module with any of them; the module must give them back unchanged.
#include <cstdint>
#include <string>
#include <xmmintrin.h>

namespace vdhost {

struct FloatingPointState {
    uint16_t x87Control = 0;
    unsigned mxcsr = 0;

    bool operator==(const FloatingPointState& other) const
    {
        return x87Control == other.x87Control && mxcsr == other.mxcsr;
    }
    bool operator!=(const FloatingPointState& other) const { return !(*this == other); }
};

inline FloatingPointState floatingPointState()
{
    FloatingPointState state;
    __asm__ __volatile__("fnstcw %0" : "=m"(state.x87Control));
    state.mxcsr = _mm_getcsr() & ~0x3Fu;
    return state;
}

inline void setX87Control(uint16_t control)
{
    __asm__ __volatile__("fclex\n\tfldcw %0" : : "m"(control));
}

inline void setMxcsr(unsigned mxcsr)
{
    _mm_setcsr(mxcsr);
}

std::string describe(const FloatingPointState& state);

} // namespace vdhost
