/*
 * Keeps a CRITICAL_SECTION inside the lock object's own 64 bytes. The thread that owns it may
 * enter again, and each entry needs a leave of its own.
 */
#include "platform/lock.h"

#include <new>
#include <windows.h>

namespace platform {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "the lock's storage holds a critical section");

RecursiveLock::RecursiveLock() noexcept
{
    InitializeCriticalSection(new (storage) CRITICAL_SECTION);
}

RecursiveLock::~RecursiveLock()
{
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

void RecursiveLock::lock() noexcept
{
    EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

void RecursiveLock::unlock() noexcept
{
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

} // namespace platform
