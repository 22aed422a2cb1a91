#pragma once
// The floating-point environment the module computes in, whatever the calling
// thread had set: x87 with 64-bit precision, rounding to nearest and every
// exception masked (the runtime's own exp and sqrt are x87 code that follows
// these bits), and SSE rounding to nearest with every exception masked and no
// flush-to-zero or denormals-are-zero. The host's callbacks and any thread
// that computes pixels for them run in it.
#include <cstdint>
#include <xmmintrin.h>

namespace platform {

constexpr uint16_t kModuleX87Control = 0x037F;
constexpr unsigned kModuleMxcsr = 0x1F80;

// Sets the module's environment for its lifetime and gives the thread the
// caller's back on destruction or at restore(), whichever comes first.
class FloatingPointScope {
public:
    FloatingPointScope()
    {
        // fnstenv keeps the caller's control word, status flags and tags and
        // masks every x87 exception.
        __asm__ __volatile__("fnstenv %0" : "=m"(x87Environment));
        __asm__ __volatile__("fldcw %0" : : "m"(kModuleX87Control));
        callerMxcsr = _mm_getcsr();
        _mm_setcsr(kModuleMxcsr);
    }
    ~FloatingPointScope() { restore(); }
    FloatingPointScope(const FloatingPointScope&) = delete;
    FloatingPointScope& operator=(const FloatingPointScope&) = delete;

    void restore()
    {
        if (restored)
            return;
        restored = true;
        _mm_setcsr(callerMxcsr);
        // The caller's flags come back as they were: an exception raised in
        // here stays invisible to the caller's unmasked x87 exceptions.
        __asm__ __volatile__("fldenv %0" : : "m"(x87Environment));
    }

private:
    struct {
        uint8_t bytes[28];
    } x87Environment;
    unsigned callerMxcsr = 0;
    bool restored = false;
};

} // namespace platform
