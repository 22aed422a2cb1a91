#pragma once
// Threads, and a lock with conditions, for the worker pool.
#include <cstddef>
#include <cstdint>

namespace platform {

// Logical processors this process may run on; at least 1.
int32_t logicalProcessorCount();

// One thread of the system running entry(argument). It must be joined before
// the object is destroyed.
class Thread {
public:
    using Entry = void (*)(void* argument);

    Thread() = default;
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Answers false when the system cannot start another thread. A stack of
    // `stackBytes` (rounded up to what the system takes) instead of the
    // system's default when given: what it reserves is address space, which
    // a 32-bit process has little of.
    bool start(Entry entry, void* argument, size_t stackBytes = 0);
    // Waits for the thread's end; does nothing when none was started.
    void join();

private:
    void* handle_ = nullptr;
};

// A mutex, on which Conditions wait.
class Monitor {
public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void lock();
    void unlock();

private:
    friend class Condition;
    void* state_;
};

// A further condition on a monitor's lock, so that threads that wait for
// different things are woken apart.
class Condition {
public:
    explicit Condition(Monitor& monitor);
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // With the monitor's lock held: releases it while it waits and holds it
    // again on return. Spurious returns are possible: callers wait in a loop.
    void wait();
    void wakeOne();
    void wakeAll();

private:
    Monitor& monitor_;
    void* state_;
};

// Holds a monitor's lock for a scope.
class MonitorLock {
public:
    explicit MonitorLock(Monitor& monitor) : monitor_(monitor) { monitor_.lock(); }
    ~MonitorLock() { monitor_.unlock(); }
    MonitorLock(const MonitorLock&) = delete;
    MonitorLock& operator=(const MonitorLock&) = delete;

private:
    Monitor& monitor_;
};

} // namespace platform
