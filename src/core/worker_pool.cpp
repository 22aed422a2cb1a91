#include "core/worker_pool.h"

#include "platform/floating_point_scope.h"
#include "platform/lock.h"

#include <algorithm>
#include <new>

namespace {

// A worker's stack: the bands keep rows and tables on the heap, so a small
// one serves, and the threads of a 32-bit process leave it address space.
constexpr size_t kWorkerStackBytes = 256 * 1024;

platform::RecursiveLock sharedLock;
WorkerPool* sharedPool = nullptr;
int32_t sharedHolders = 0;

} // namespace

WorkerPool* WorkerPool::acquireShared()
{
    platform::LockHold hold(sharedLock);
    if (!sharedPool)
        sharedPool = new WorkerPool(platform::logicalProcessorCount());
    ++sharedHolders;
    return sharedPool;
}

void WorkerPool::releaseShared()
{
    WorkerPool* ended = nullptr;
    {
        platform::LockHold hold(sharedLock);
        if (sharedHolders == 0 || --sharedHolders > 0)
            return;
        ended = sharedPool;
        sharedPool = nullptr;
    }
    // Joined outside the lock: a new holder meanwhile makes a pool of its own.
    delete ended;
}

WorkerPool::WorkerPool(int32_t threads)
{
    const int32_t wanted = std::max(threads, 1) - 1;
    if (wanted == 0)
        return;
    workers_.reset(new Worker[static_cast<size_t>(wanted)]);
    for (int32_t i = 0; i < wanted; ++i) {
        Worker& worker = workers_[i];
        worker.pool = this;
        worker.thread = i + 1;
        if (!worker.handle.start(&WorkerPool::workerMain, &worker, kWorkerStackBytes))
            break;
        ++workerCount_;
    }
}

WorkerPool::~WorkerPool()
{
    {
        platform::MonitorLock hold(monitor_);
        stopping_ = true;
    }
    wake_.wakeAll();
    for (int32_t i = 0; i < workerCount_; ++i)
        workers_[i].handle.join();
}

void WorkerPool::workerMain(void* worker)
{
    // The bands compute in the module's environment, as the callers' threads
    // do, whatever a new thread of the system starts in.
    platform::FloatingPointScope floatingPoint;
    Worker* self = static_cast<Worker*>(worker);
    self->pool->serve(self->thread);
}

void WorkerPool::serve(int32_t thread)
{
    platform::MonitorLock hold(monitor_);
    for (;;) {
        while (tickets_ == 0 && !stopping_)
            wake_.wait();
        if (stopping_)
            return;
        --tickets_;
        ++active_;
        monitor_.unlock();
        work(thread);
        monitor_.lock();
        if (--active_ == 0 && callerWaits_)
            done_.wakeOne();
    }
}

void WorkerPool::work(int32_t thread)
{
    for (int32_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
        if (steps_ == 1) {
            task_(context_, i, thread);
            continue;
        }
        const int32_t step = i / bands_, band = i % bands_;
        if (step > 0)
            awaitBefore(step, band);
        task_(context_, i, thread);
        markDone(step, band);
    }
}

void WorkerPool::awaitBefore(int32_t step, int32_t band)
{
    const int32_t first = std::max(band - 1, 0), last = std::min(band + 1, bands_ - 1);
    auto ready = [&] {
        for (int32_t b = first; b <= last; ++b)
            if (stepsDone_[b].load() < step)
                return false;
        return true;
    };
    // The bands waited for were taken before this one and are running: most
    // waits are short. A thread that spins longer holds up others on a busy
    // machine, so then it sleeps.
    for (int spin = 0; spin < 4000; ++spin) {
        if (ready())
            return;
#if defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#endif
    }
    platform::MonitorLock hold(monitor_);
    ++stepWaiters_;
    while (!ready())
        stepDone_.wait();
    --stepWaiters_;
}

void WorkerPool::markDone(int32_t step, int32_t band)
{
    // Sequentially consistent, with the waiters' count: either a waiter sees
    // this band done, or this thread sees the waiter and wakes it.
    stepsDone_[band].store(step + 1);
    if (stepWaiters_.load() > 0) {
        {
            platform::MonitorLock hold(monitor_);
        }
        stepDone_.wakeAll();
    }
}

void WorkerPool::run(int32_t count, Task task, void* context)
{
    if (count <= 0)
        return;
    if (workerCount_ == 0 || count == 1) {
        for (int32_t i = 0; i < count; ++i)
            task(context, i, 0);
        return;
    }
    platform::MonitorLock turn(turn_);
    steps_ = 1;
    start(count, task, context);
    work(0);
    finish();
}

void WorkerPool::runSteps(int32_t bands, int32_t steps, Task task, void* context)
{
    if (bands <= 0 || steps <= 0)
        return;
    const int32_t count = bands * steps;
    if (workerCount_ == 0 || bands == 1) {
        for (int32_t i = 0; i < count; ++i)
            task(context, i, 0);
        return;
    }
    platform::MonitorLock turn(turn_);
    // No worker is in a call here: the counts can be replaced.
    if (bands > stepsDoneSize_) {
        stepsDone_.reset(new std::atomic<int32_t>[static_cast<size_t>(bands)]);
        stepsDoneSize_ = bands;
    }
    for (int32_t b = 0; b < bands; ++b)
        stepsDone_[b].store(0, std::memory_order_relaxed);
    bands_ = bands;
    steps_ = steps;
    start(count, task, context);
    work(0);
    finish();
}

void WorkerPool::start(int32_t count, Task task, void* context)
{
    // No more helpers than one step has bands beyond the caller's.
    const int32_t helpers = std::min(workerCount_, (steps_ == 1 ? count : bands_) - 1);
    {
        platform::MonitorLock hold(monitor_);
        task_ = task;
        context_ = context;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        tickets_ = helpers;
    }
    if (helpers == workerCount_) {
        wake_.wakeAll();
    } else {
        for (int32_t i = 0; i < helpers; ++i)
            wake_.wakeOne();
    }
}

void WorkerPool::finish()
{
    platform::MonitorLock hold(monitor_);
    // Every band is taken: places not yet taken are not needed any more.
    tickets_ = 0;
    callerWaits_ = true;
    while (active_ > 0)
        done_.wait();
    callerWaits_ = false;
}

Bands::Bands(int32_t rows, int32_t minimum, int32_t threads) : rows_(std::max(rows, 0))
{
    const int32_t most = std::max(rows_ / std::max(minimum, 1), 1);
    // One thread takes the frame whole.
    const int32_t wanted = std::min(threads > 1 ? threads * 4 : 1, most);
    // Rounded up, so that no band is empty; at least `minimum` because
    // wanted <= rows / minimum.
    size_ = std::max((rows_ + wanted - 1) / wanted, 1);
    count_ = std::max((rows_ + size_ - 1) / size_, 1);
}

int32_t Bands::first(int32_t band) const
{
    return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(band) * size_, rows_));
}
