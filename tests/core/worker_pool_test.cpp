#include "core/worker_pool.h"

#include "platform/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

TEST(WorkerPool, HasTheThreadsAskedFor)
{
    for (int32_t threads = 1; threads <= 9; ++threads)
        EXPECT_EQ(WorkerPool(threads).threads(), threads);
    EXPECT_EQ(WorkerPool(0).threads(), 1);
    EXPECT_EQ(WorkerPool(-3).threads(), 1);
    EXPECT_GE(platform::logicalProcessorCount(), 1);
}

// Every index runs once per call, on a thread number below threads(), and no
// two tasks with the same thread number run at the same time.
TEST(WorkerPool, RunsEveryIndexOnceWithExclusiveThreadNumbers)
{
    struct Case {
        int32_t threads, count;
    };
    const Case cases[] = {{1, 1}, {1, 7},   {2, 1},    {2, 2},
                          {4, 3}, {4, 100}, {9, 1000}, {platform::logicalProcessorCount(), 37}};
    for (const Case& c : cases) {
        WorkerPool pool(c.threads);
        std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[c.count]);
        std::unique_ptr<std::atomic<int>[]> inUse(new std::atomic<int>[c.threads]);
        std::atomic<int> badThread{0}, overlaps{0};
        for (int round = 0; round < 20; ++round) {
            for (int32_t i = 0; i < c.count; ++i)
                runs[i] = 0;
            for (int32_t t = 0; t < c.threads; ++t)
                inUse[t] = 0;
            pool.run(c.count, [&](int32_t index, int32_t thread) {
                if (thread < 0 || thread >= c.threads) {
                    ++badThread;
                    return;
                }
                if (inUse[thread].fetch_add(1) != 0)
                    ++overlaps;
                ++runs[index];
                inUse[thread].fetch_sub(1);
            });
            for (int32_t i = 0; i < c.count; ++i)
                ASSERT_EQ(runs[i].load(), 1) << c.threads << " threads, index " << i;
        }
        EXPECT_EQ(badThread.load(), 0) << c.threads << " threads";
        EXPECT_EQ(overlaps.load(), 0) << c.threads << " threads";
    }
}

// Each task waits until all of the call's tasks have started: that ends only
// if the pool runs them at the same time. Calls with fewer tasks than threads
// wake only some of the workers, so the same pool takes calls of every size
// in turn, many times, to catch a wake that gets lost.
TEST(WorkerPool, RunsTasksAtTheSameTime)
{
    struct Case {
        int32_t threads;
        std::vector<int32_t> counts;
    };
    const Case cases[] = {{2, {2}}, {5, {5, 2, 3}}, {9, {9, 2, 5, 9, 3, 8, 2}}};
    for (const Case& c : cases) {
        WorkerPool pool(c.threads);
        ASSERT_EQ(pool.threads(), c.threads);
        std::atomic<int32_t> timedOut{0};
        for (int round = 0; round < 50; ++round)
            for (int32_t count : c.counts) {
                std::atomic<int32_t> started{0};
                pool.run(count, [&](int32_t, int32_t) {
                    ++started;
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (started.load() < count)
                        if (std::chrono::steady_clock::now() > until) {
                            ++timedOut;
                            return;
                        }
                });
                ASSERT_EQ(timedOut.load(), 0) << c.threads << " threads, " << count << " tasks";
            }
    }
}

// A pool that is destroyed right after its calls, while workers may still be
// on their way back to sleep, joins them all.
TEST(WorkerPool, EndsRightAfterACall)
{
    for (int round = 0; round < 100; ++round) {
        WorkerPool pool(1 + round % 9);
        std::atomic<int32_t> runs{0};
        pool.run(1 + round % 4, [&](int32_t, int32_t) { ++runs; });
        pool.run(round % 13, [&](int32_t, int32_t) { ++runs; });
        EXPECT_EQ(runs.load(), 1 + round % 4 + round % 13);
    }
}

// Steps in one call: every index runs once, a band of a step only after its
// band and the ones next to it are done in the step before, with exclusive
// thread numbers; some bands are slow, so that others would run ahead.
TEST(WorkerPool, StepsWaitForTheNeighbouringBandsOfTheStepBefore)
{
    struct Case {
        int32_t threads, bands, steps;
    };
    const Case cases[] = {{1, 5, 3}, {2, 1, 4},  {2, 2, 2},
                          {4, 3, 5}, {9, 2, 3},  {9, 40, 4},
                          {9, 7, 1}, {3, 64, 6}, {platform::logicalProcessorCount(), 60, 3}};
    for (const Case& c : cases) {
        WorkerPool pool(c.threads);
        const int32_t count = c.bands * c.steps;
        std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[count]);
        std::unique_ptr<std::atomic<int>[]> inUse(new std::atomic<int>[c.threads]);
        for (int32_t t = 0; t < c.threads; ++t)
            inUse[t] = 0;
        std::atomic<int> early{0}, badThread{0}, overlaps{0};
        for (int round = 0; round < 10; ++round) {
            for (int32_t i = 0; i < count; ++i)
                done[i] = 0;
            auto task = [&](int32_t index, int32_t thread) {
                if (thread < 0 || thread >= c.threads) {
                    ++badThread;
                    return;
                }
                if (inUse[thread].fetch_add(1) != 0)
                    ++overlaps;
                const int32_t step = index / c.bands, band = index % c.bands;
                if (step > 0)
                    for (int32_t b = std::max(band - 1, 0); b <= std::min(band + 1, c.bands - 1);
                         ++b)
                        if (done[(step - 1) * c.bands + b].load() != 1)
                            ++early;
                if ((band + round) % 5 == 0) {
                    const auto until =
                        std::chrono::steady_clock::now() + std::chrono::microseconds(200);
                    while (std::chrono::steady_clock::now() < until) {
                    }
                }
                ++done[index];
                inUse[thread].fetch_sub(1);
            };
            pool.runSteps(
                c.bands, c.steps,
                [](void* context, int32_t index, int32_t thread) {
                    (*static_cast<decltype(task)*>(context))(index, thread);
                },
                &task);
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(done[i].load(), 1) << c.threads << " threads, index " << i;
        }
        EXPECT_EQ(early.load(), 0) << c.threads << " threads, " << c.bands << " bands";
        EXPECT_EQ(badThread.load(), 0) << c.threads << " threads";
        EXPECT_EQ(overlaps.load(), 0) << c.threads << " threads";
    }
}

// forEachBandInSteps with and without a pool: each step's bands cover the
// rows once, in the pool's order of steps.
TEST(WorkerPool, BandsInStepsCoverEveryRowOfEveryStep)
{
    const Bands bands(100, 8, 4);
    for (bool withPool : {false, true}) {
        WorkerPool pool(4);
        std::vector<std::atomic<int>> rows(3 * 100);
        forEachBandInSteps(withPool ? &pool : nullptr, bands, 3,
                           [&](int32_t step, int32_t first, int32_t end, int32_t) {
                               for (int32_t y = first; y < end; ++y)
                                   ++rows[static_cast<size_t>(step * 100 + y)];
                           });
        for (size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i].load(), 1) << (withPool ? "pool" : "no pool") << ", " << i;
    }
}

// Callers on several threads at once take turns on one pool: each call runs
// every index once with exclusive thread numbers, steps after their
// neighbours, whatever the other callers do meanwhile.
TEST(WorkerPool, CallersOnSeveralThreadsTakeTurns)
{
    WorkerPool pool(4);
    struct Caller {
        WorkerPool* pool;
        int32_t seed;
        std::atomic<int32_t> wrong{0};
        platform::Thread thread;
    };
    auto callerMain = [](void* argument) {
        Caller& c = *static_cast<Caller*>(argument);
        for (int round = 0; round < 60; ++round) {
            // Even rounds in steps, odd ones as one run of as many tasks.
            const bool inSteps = round % 2 == 0;
            const int32_t bands = 1 + (c.seed + round) % 9, steps = 1 + round % 3;
            std::vector<std::atomic<int32_t>> done(static_cast<size_t>(bands * steps));
            std::vector<std::atomic<int32_t>> inUse(4);
            auto task = [&](int32_t index, int32_t thread) {
                if (thread < 0 || thread >= 4 || inUse[static_cast<size_t>(thread)]++ != 0)
                    ++c.wrong;
                const int32_t step = index / bands, band = index % bands;
                if (inSteps && step > 0)
                    for (int32_t b = std::max(band - 1, 0); b <= std::min(band + 1, bands - 1); ++b)
                        if (done[static_cast<size_t>((step - 1) * bands + b)].load() != 1)
                            ++c.wrong;
                ++done[static_cast<size_t>(index)];
                if (thread >= 0 && thread < 4)
                    --inUse[static_cast<size_t>(thread)];
            };
            if (!inSteps)
                c.pool->run(bands * steps, task);
            else
                c.pool->runSteps(
                    bands, steps,
                    [](void* context, int32_t index, int32_t thread) {
                        (*static_cast<decltype(task)*>(context))(index, thread);
                    },
                    &task);
            for (const auto& d : done)
                if (d.load() != 1)
                    ++c.wrong;
        }
    };
    Caller callers[3];
    for (int32_t i = 0; i < 3; ++i) {
        callers[i].pool = &pool;
        callers[i].seed = i;
        ASSERT_TRUE(callers[i].thread.start(callerMain, &callers[i]));
    }
    for (Caller& c : callers)
        c.thread.join();
    for (const Caller& c : callers)
        EXPECT_EQ(c.wrong.load(), 0) << "caller " << c.seed;
}

// The shared pool: one for every holder, a thread for each logical
// processor, and a new one once the last holder has let it go.
TEST(WorkerPool, SharedPoolServesEveryHolderUntilTheLast)
{
    WorkerPool* first = WorkerPool::acquireShared();
    WorkerPool* second = WorkerPool::acquireShared();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->threads(), platform::logicalProcessorCount());
    std::atomic<int32_t> runs{0};
    first->run(50, [&](int32_t, int32_t) { ++runs; });
    WorkerPool::releaseShared();
    second->run(50, [&](int32_t, int32_t) { ++runs; });
    WorkerPool::releaseShared();
    EXPECT_EQ(runs.load(), 100);
    // A release without a holder changes nothing.
    WorkerPool::releaseShared();
    WorkerPool* again = WorkerPool::acquireShared();
    again->run(3, [&](int32_t, int32_t) { ++runs; });
    WorkerPool::releaseShared();
    EXPECT_EQ(runs.load(), 103);
}

TEST(WorkerPool, NothingToRunReturnsAtOnce)
{
    WorkerPool pool(4);
    int calls = 0;
    pool.run(0, [&](int32_t, int32_t) { ++calls; });
    pool.run(-2, [&](int32_t, int32_t) { ++calls; });
    auto task = [](void* calls, int32_t, int32_t) { ++*static_cast<int*>(calls); };
    pool.runSteps(0, 3, task, &calls);
    pool.runSteps(4, 0, task, &calls);
    EXPECT_EQ(calls, 0);
}

// Bands cover the rows in order without gaps, none empty, all but the last
// at least `minimum` high, one for one thread.
TEST(Bands, CoverTheRowsInBandsOfTheMinimumHeight)
{
    struct Case {
        int32_t rows, minimum, threads;
    };
    const Case cases[] = {{0, 8, 4},    {1, 8, 4},    {7, 8, 9},     {16, 8, 9},
                          {17, 8, 9},   {540, 8, 15}, {1080, 16, 1}, {1080, 16, 15},
                          {100, 1, 64}, {5, 0, 3},    {2160, 16, 4}};
    for (const Case& c : cases) {
        const Bands bands(c.rows, c.minimum, c.threads);
        ASSERT_GE(bands.count(), 1);
        EXPECT_EQ(bands.first(0), 0);
        EXPECT_EQ(bands.first(bands.count()), c.rows);
        if (c.threads == 1) {
            EXPECT_EQ(bands.count(), 1);
        }
        EXPECT_LE(bands.count(), std::max(c.threads * 4, 1));
        for (int32_t i = 0; i < bands.count(); ++i) {
            const int32_t height = bands.first(i + 1) - bands.first(i);
            if (c.rows > 0) {
                EXPECT_GE(height, 1) << c.rows << " rows, band " << i;
            }
            if (i + 1 < bands.count()) {
                EXPECT_GE(height, c.minimum) << c.rows << " rows, band " << i;
            }
        }
    }
    EXPECT_GT(Bands(1080, 16, 15).count(), 15);
}

} // namespace
