#pragma once
// A pool of worker threads that runs the bands of one frame: the calling
// thread takes part, and a call returns when every band is done. Between
// calls the workers sleep; the destructor joins them. Callers on several
// threads take turns: one call runs on the workers at a time.
#include "platform/threads.h"

#include <atomic>
#include <cstdint>
#include <memory>

class WorkerPool {
public:
    // `threads` threads in all: the caller's and threads - 1 workers (fewer
    // when the system refuses to start more; values below 1 count as 1).
    explicit WorkerPool(int32_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int32_t threads() const { return 1 + workerCount_; }

    // The pool that the whole process shares, with a thread for every logical
    // processor: made by the first acquire, ended by the release that matches
    // the last one, so that no thread is left while nobody holds it. Throws
    // std::bad_alloc when it cannot be made.
    static WorkerPool* acquireShared();
    static void releaseShared();

    // task(context, index, thread) for index 0 ... count-1, on any of the
    // threads; `thread` (0 ... threads()-1) is the same for calls that never
    // overlap, so it can pick per-thread scratch. Tasks must not throw.
    using Task = void (*)(void* context, int32_t index, int32_t thread);
    void run(int32_t count, Task task, void* context);

    template <typename F> void run(int32_t count, const F& f)
    {
        run(
            count,
            [](void* context, int32_t index, int32_t thread) {
                (*static_cast<const F*>(context))(index, thread);
            },
            const_cast<void*>(static_cast<const void*>(&f)));
    }

    // `steps` steps over the same `bands` bands of rows in one call:
    // task(context, step * bands + band, thread), where band b of step s
    // starts only when bands b-1, b and b+1 of step s-1 are done. For steps
    // whose rows read the rows next to them from the step before (and bands
    // at least that reach high): no barrier between the steps.
    void runSteps(int32_t bands, int32_t steps, Task task, void* context);

private:
    struct Worker {
        WorkerPool* pool;
        int32_t thread;
        platform::Thread handle;
    };
    static void workerMain(void* worker);
    void serve(int32_t thread);
    void start(int32_t count, Task task, void* context);
    void finish();
    void work(int32_t thread);
    void awaitBefore(int32_t step, int32_t band);
    void markDone(int32_t step, int32_t band);

    std::unique_ptr<Worker[]> workers_;
    int32_t workerCount_ = 0;
    // Held by the caller whose call runs on the workers.
    platform::Monitor turn_;
    platform::Monitor monitor_;
    // Sleeping workers wait on wake_, the caller on done_: neither wakes the
    // other side's sleepers.
    platform::Condition wake_{monitor_};
    platform::Condition done_{monitor_};
    // Threads whose band waits for the step before wait on stepDone_.
    platform::Condition stepDone_{monitor_};
    // Guarded by monitor_. A call hands out `tickets_` places (one per band
    // beyond the caller's, at most one per worker); a worker that takes one
    // is `active_` until it finds no band left.
    int32_t tickets_ = 0;
    int32_t active_ = 0;
    bool callerWaits_ = false;
    bool stopping_ = false;
    Task task_ = nullptr;
    void* context_ = nullptr;
    int32_t count_ = 0;
    std::atomic<int32_t> next_{0};
    // Of runSteps: steps done per band, and the threads waiting for one.
    int32_t bands_ = 0, steps_ = 1;
    std::unique_ptr<std::atomic<int32_t>[]> stepsDone_;
    int32_t stepsDoneSize_ = 0;
    std::atomic<int32_t> stepWaiters_{0};
};

// Rows 0 ... rows-1 cut into bands of at least `minimum` rows (the last may
// be shorter), about four per thread so that uneven bands even out; one band
// for one thread.
class Bands {
public:
    Bands(int32_t rows, int32_t minimum, int32_t threads);
    int32_t count() const { return count_; }
    // First row of band i; first(count()) is the number of rows.
    int32_t first(int32_t band) const;

private:
    int32_t rows_;
    int32_t size_;
    int32_t count_;
};

// f(first, end, thread) for each band [first, end), on the pool's threads or,
// without a pool, on the caller's.
template <typename F> void forEachBand(WorkerPool* pool, const Bands& bands, const F& f)
{
    auto band = [&](int32_t index, int32_t thread) {
        f(bands.first(index), bands.first(index + 1), thread);
    };
    if (pool) {
        pool->run(bands.count(), band);
    } else {
        for (int32_t i = 0; i < bands.count(); ++i)
            band(i, 0);
    }
}

// f(step, first, end, thread) for each band [first, end) of each step, a
// band of a step after the bands next to it in the step before (see
// WorkerPool::runSteps); without a pool, step by step on the caller's thread.
template <typename F>
void forEachBandInSteps(WorkerPool* pool, const Bands& bands, int32_t steps, const F& f)
{
    if (!pool) {
        for (int32_t s = 0; s < steps; ++s)
            for (int32_t i = 0; i < bands.count(); ++i)
                f(s, bands.first(i), bands.first(i + 1), 0);
        return;
    }
    auto band = [&](int32_t index, int32_t thread) {
        const int32_t s = index / bands.count(), i = index % bands.count();
        f(s, bands.first(i), bands.first(i + 1), thread);
    };
    pool->runSteps(
        bands.count(), steps,
        [](void* context, int32_t index, int32_t thread) {
            (*static_cast<const decltype(band)*>(context))(index, thread);
        },
        const_cast<void*>(static_cast<const void*>(&band)));
}

// Threads of the pool, 1 without one.
inline int32_t threadsOf(const WorkerPool* pool)
{
    return pool ? pool->threads() : 1;
}
