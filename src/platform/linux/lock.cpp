/*
 * Builds a std::recursive_mutex inside the lock object's own 64 bytes, so that taking, releasing
 * and destroying it all reach the same mutex and no heap memory is needed.
 */
#include "platform/lock.h"

#include <mutex>
#include <new>

namespace platform {

static_assert(sizeof(std::recursive_mutex) <= 64, "the lock's storage holds a mutex");

RecursiveLock::RecursiveLock() noexcept
{
    new (storage) std::recursive_mutex;
}

RecursiveLock::~RecursiveLock()
{
    std::launder(reinterpret_cast<std::recursive_mutex*>(storage))->~recursive_mutex();
}

void RecursiveLock::lock() noexcept
{
    std::launder(reinterpret_cast<std::recursive_mutex*>(storage))->lock();
}

void RecursiveLock::unlock() noexcept
{
    std::launder(reinterpret_cast<std::recursive_mutex*>(storage))->unlock();
}

} // namespace platform
