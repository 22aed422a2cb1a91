#include "platform/guarded_trial.h"

#include <csetjmp>
#include <csignal>

namespace platform {

namespace {

sigjmp_buf trialJump;

// The fault signals a trial instruction can raise. The handler only jumps
// back; it is installed for the duration of one trial.
constexpr int guardedSignals[] = {SIGILL, SIGSEGV, SIGBUS, SIGFPE};
constexpr int guardedCount = sizeof(guardedSignals) / sizeof(guardedSignals[0]);

void onFault(int)
{
    siglongjmp(trialJump, 1);
}

} // namespace

bool runGuarded(bool (*trial)())
{
    struct sigaction guard = {};
    guard.sa_handler = onFault;
    sigemptyset(&guard.sa_mask);
    guard.sa_flags = SA_NODEFER;

    struct sigaction previous[guardedCount];
    for (int i = 0; i < guardedCount; ++i)
        sigaction(guardedSignals[i], &guard, &previous[i]);

    // volatile: it is read after siglongjmp back into this frame.
    volatile bool answer = false;
    if (sigsetjmp(trialJump, 1) == 0)
        answer = trial();

    for (int i = 0; i < guardedCount; ++i)
        sigaction(guardedSignals[i], &previous[i], nullptr);
    return answer;
}

} // namespace platform
