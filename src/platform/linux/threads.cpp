/*
 * Counts the usable processors and builds threads, monitors and conditions on the C++ standard
 * library, each kept behind a void pointer. A condition waits on the mutex inside its monitor, so
 * the monitor must outlive it.
 */
#include "platform/threads.h"

#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>

namespace platform {

int32_t logicalProcessorCount()
{
    // The processors of this process's affinity mask (taskset, cgroups).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

bool Thread::start(Entry entry, void* argument)
{
    try {
        handle_ = new std::thread(entry, argument);
    } catch (...) {
        // A null handle makes a later join return at once.
        handle_ = nullptr;
        return false;
    }
    return true;
}

void Thread::join()
{
    auto* thread = static_cast<std::thread*>(handle_);
    if (!thread)
        return;
    thread->join();
    // Only after the join: destroying a std::thread that is still joinable ends the program.
    delete thread;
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
    // The caller already holds the mutex, so it is adopted; locking it again would block this
    // thread on itself.
    std::unique_lock<std::mutex> held(stateOf(monitor_.state_).mutex, std::adopt_lock);
    static_cast<std::condition_variable*>(state_)->wait(held);
    // Lets go without unlocking, since the caller expects to hold the mutex on return.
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
