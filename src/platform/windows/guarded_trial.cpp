#include "platform/guarded_trial.h"

#include <windows.h>

#include <csetjmp>
#include <cstdint>

namespace platform {

namespace {

jmp_buf trialJump;
volatile DWORD trialThread = 0;

// Entered in place of the faulting instruction once the exception handler has
// returned, so the jump back happens outside the system's exception dispatch.
[[noreturn]] void leaveTrial()
{
    std::longjmp(trialJump, 1);
}

LONG CALLBACK onException(EXCEPTION_POINTERS* info)
{
    if (trialThread == 0 || trialThread != GetCurrentThreadId())
        return EXCEPTION_CONTINUE_SEARCH;
    // Only faults (error severity); debugger notifications pass through.
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if ((code & 0xC0000000u) != 0xC0000000u)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* context = info->ContextRecord;
    // Resume in leaveTrial as if it had been called: aligned stack below the
    // faulting frame, room for a return address.
#ifdef _WIN64
    context->Rsp = (context->Rsp & ~static_cast<DWORD64>(15)) - 8;
    context->Rip = reinterpret_cast<DWORD64>(&leaveTrial);
#else
    context->Esp = (context->Esp & ~static_cast<DWORD>(15)) - 4;
    context->Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&leaveTrial));
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

bool runGuarded(bool (*trial)())
{
    void* handler = AddVectoredExceptionHandler(1, onException);
    if (!handler)
        return false;
    // volatile: it is read after longjmp back into this frame.
    volatile bool answer = false;
    if (setjmp(trialJump) == 0) {
        trialThread = GetCurrentThreadId();
        answer = trial();
    }
    trialThread = 0;
    RemoveVectoredExceptionHandler(handler);
    return answer;
}

} // namespace platform
