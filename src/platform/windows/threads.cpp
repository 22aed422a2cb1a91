/*
 * Wraps Win32 threads, slim reader/writer locks and condition variables behind the portable thread
 * interface, keeping them behind void pointers that are cast back on use. A new thread gets its
 * entry and argument in a heap block, which it copies and frees itself. The thread's handle stays
 * open until join closes it. A condition sleeps on its monitor's lock, so the monitor must outlive
 * it.
 */
#include "platform/threads.h"

#include <windows.h>

#include <new>
#include <process.h>

namespace platform {

int32_t logicalProcessorCount()
{
    // The processors of this process's affinity mask, in its processor group.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int32_t count = 0;
        // Clears the lowest set bit in each round: 1011 goes to 1010, 1000 and 0, which counts 3.
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}

namespace {

struct Start {
    Thread::Entry entry;
    void* argument;
};

unsigned __stdcall threadMain(void* parameter)
{
    // Copied first, so that the block is freed before the entry runs.
    const Start start = *static_cast<Start*>(parameter);
    delete static_cast<Start*>(parameter);
    start.entry(start.argument);
    return 0;
}

} // namespace

bool Thread::start(Entry entry, void* argument, size_t stackBytes)
{
    Start* start = new (std::nothrow) Start{entry, argument};
    if (!start)
        return false;
    // Through the runtime's own entry, which sets up its per-thread data. The
    // size is what the stack reserves (not what it commits at once).
    const uintptr_t handle =
        _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), threadMain, start,
                       stackBytes ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    if (handle == 0) {
        // No thread ran, so the block still belongs to this call.
        delete start;
        handle_ = nullptr;
        return false;
    }
    handle_ = reinterpret_cast<void*>(handle);
    return true;
}

void Thread::join()
{
    if (!handle_)
        return;
    WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
    // A handle from _beginthreadex is not closed by the runtime when the thread ends.
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

namespace {

struct MonitorState {
    SRWLOCK lock = SRWLOCK_INIT;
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
    // This lock is not recursive: a thread that takes it twice hangs.
    AcquireSRWLockExclusive(&stateOf(state_).lock);
}

void Monitor::unlock()
{
    ReleaseSRWLockExclusive(&stateOf(state_).lock);
}

Condition::Condition(Monitor& monitor)
    : monitor_(monitor), state_(new CONDITION_VARIABLE(CONDITION_VARIABLE_INIT))
{
}

Condition::~Condition()
{
    delete static_cast<CONDITION_VARIABLE*>(state_);
}

void Condition::wait()
{
    // Flags of 0 mean that the lock is held exclusively, as Monitor::lock takes it, and is taken
    // back that way before the call returns.
    SleepConditionVariableSRW(static_cast<CONDITION_VARIABLE*>(state_),
                              &stateOf(monitor_.state_).lock, INFINITE, 0);
}

void Condition::wakeOne()
{
    WakeConditionVariable(static_cast<CONDITION_VARIABLE*>(state_));
}

void Condition::wakeAll()
{
    WakeAllConditionVariable(static_cast<CONDITION_VARIABLE*>(state_));
}

} // namespace platform
