/*
 * Wraps pthreads, std::mutex and std::condition_variable behind the portable thread interface,
 * keeping the system objects behind void pointers that are cast back on use. A new thread gets its
 * entry and argument in a heap block, which it copies and frees itself. The pthread_t lives on the
 * heap from a successful start until join. A condition borrows its monitor's mutex, so the monitor
 * must outlive it.
 */
#include "platform/threads.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace platform {

int32_t logicalProcessorCount()
{
    // The processors of this process's affinity mask (taskset, cgroups).
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's mask is larger than cpu_set_t; the library's count then
    // serves instead.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned count = std::thread::hardware_concurrency();
    // The library answers 0 when it cannot tell, but callers are promised at least 1.
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

namespace {

struct Start {
    Thread::Entry entry;
    void* argument;
};

void* threadMain(void* parameter)
{
    // Copied first, so that the block is freed before the entry runs, however long that takes.
    const Start start = *static_cast<Start*>(parameter);
    delete static_cast<Start*>(parameter);
    start.entry(start.argument);
    return nullptr;
}

} // namespace

bool Thread::start(Entry entry, void* argument, size_t stackBytes)
{
    Start* start = new (std::nothrow) Start{entry, argument};
    if (!start)
        return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        return false;
    }
    if (stackBytes) {
        const long page = sysconf(_SC_PAGESIZE);
        const size_t pageBytes = page > 0 ? static_cast<size_t>(page) : 4096;
        // Rounds up to whole pages: with 4096-byte pages, 100000 becomes 25 pages, 102400 bytes.
        // Sizes below the system's minimum are raised to it.
        const size_t size = std::max<size_t>((stackBytes + pageBytes - 1) / pageBytes * pageBytes,
                                             PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attributes, size);
    }
    auto* thread = new (std::nothrow) pthread_t;
    const bool started = thread && pthread_create(thread, &attributes, threadMain, start) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        delete thread;
        // No thread ran, so the block still belongs to this call.
        delete start;
        handle_ = nullptr;
        return false;
    }
    handle_ = thread;
    return true;
}

void Thread::join()
{
    auto* thread = static_cast<pthread_t*>(handle_);
    if (!thread)
        return;
    pthread_join(*thread, nullptr);
    delete thread;
    // Cleared so that a second join does nothing.
    handle_ = nullptr;
}

namespace {

struct MonitorState {
    std::mutex mutex;
};

MonitorState& stateOf(void* state)
{
    return *static_cast<MonitorState*>(state);
}

} // namespace

Monitor::Monitor() : state_(new MonitorState) {}

Monitor::~Monitor()
{
    delete static_cast<MonitorState*>(state_);
}

void Monitor::lock()
{
    stateOf(state_).mutex.lock();
}

void Monitor::unlock()
{
    stateOf(state_).mutex.unlock();
}

Condition::Condition(Monitor& monitor) : monitor_(monitor), state_(new std::condition_variable) {}

Condition::~Condition()
{
    delete static_cast<std::condition_variable*>(state_);
}

void Condition::wait()
{
    // The caller already holds the mutex, so it is adopted; locking it again here would deadlock.
    std::unique_lock<std::mutex> held(stateOf(monitor_.state_).mutex, std::adopt_lock);
    static_cast<std::condition_variable*>(state_)->wait(held);
    // Gives up ownership without unlocking, since the caller expects to hold the lock on return.
    held.release();
}

void Condition::wakeOne()
{
    static_cast<std::condition_variable*>(state_)->notify_one();
}

void Condition::wakeAll()
{
    static_cast<std::condition_variable*>(state_)->notify_all();
}

} // namespace platform
