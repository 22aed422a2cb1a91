#include "core/worker_pool.h"

#include <algorithm>
#include <new>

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
        if (!worker.handle.start(&WorkerPool::workerMain, &worker))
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
         i = next_.fetch_add(1, std::memory_order_relaxed))
        task_(context_, i, thread);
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
    const int32_t helpers = std::min(workerCount_, count - 1);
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
    work(0);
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
