/*
 * Checks how WorkerPool picks its thread count, hands results and exceptions back through futures,
 * and ends its tasks on shutdown. The shutdown tests hold workers in loops that end once
 * stopRequested() turns true, so flags rather than sleeps set the order of events.
 */
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

TEST(WorkerPool, ThreadCountIsHardwareLessOneClampedTo2To12)
{
    const struct
    {
        unsigned hardware;
        // One less than hardware, held within 2 to 12: 4 gives 3, 13 gives 12, 64 gives 63 and is
        // cut to 12. Zero must not wrap around when one is taken off.
        size_t workers;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}, {12, 11}, {13, 12}, {64, 12}, {200, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(WorkerPool::threadCountFor(c.hardware), c.workers) << c.hardware;
}

TEST(WorkerPool, GlobalPoolFixesTheDispatcherContextCount)
{
    ASSERT_TRUE(g_workerPool);
    EXPECT_EQ(g_workerPool->getThreadCount(), WorkerPool::defaultThreadCount());
    EventDispatcher dispatcher;
    dispatcher.init();
    EXPECT_EQ(dispatcher.getThreadContextCount(), g_workerPool->getThreadCount());
}

TEST(WorkerPool, FuturesCarryResultsAndRethrow)
{
    WorkerPool pool(2);
    auto value = pool.submit_task([] { return 41 + 1; });
    // The lambda only throws, so without the explicit int its return type would be deduced as
    // void.
    auto failing = pool.submit_task([]() -> int { throw std::runtime_error("task failed"); });
    auto nothing = pool.submit_task([] {});
    EXPECT_EQ(value.get(), 42);
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_NO_THROW(nothing.get());
}

TEST(WorkerPool, DestructionRunsQueuedDetachedTasksFirst)
{
    // Declared outside the block because tasks still add to it while the pool is being destroyed.
    std::atomic<int> runs{0};
    {
        WorkerPool pool(2);
        // Both workers stay blocked until the destructor has started (its first step raises
        // the stop flag), so the rest is certainly still queued then.
        for (int i = 0; i < 2; ++i)
            pool.detach_task([&pool] {
                while (!pool.stopRequested())
                    std::this_thread::yield();
            });
        for (int i = 0; i < 20; ++i)
            pool.detach_task([&] { runs.fetch_add(1); });
        // Queued last: a throw that no future receives must not bring down the process.
        pool.detach_task([] { throw std::runtime_error("nobody listens"); });
    }
    EXPECT_EQ(runs.load(), 20);
}

TEST(WorkerPool, LongTaskSeesTheStopRequest)
{
    WorkerPool pool(2);
    std::atomic<bool> running{false};
    auto loop = pool.submit_task([&] {
        running.store(true);
        int spins = 0;
        while (!pool.stopRequested())
            ++spins, std::this_thread::yield();
        return spins;
    });
    // Once the task is known to run, the stop request has to reach a loop already in progress, not
    // a queued task.
    while (!running.load())
        std::this_thread::yield();
    EXPECT_FALSE(pool.stopRequested());
    pool.requestStop();
    EXPECT_EQ(loop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    pool.wait();
}

TEST(WorkerPool, DestructionStopsLongRunningTasks)
{
    std::atomic<bool> ended{false};
    {
        WorkerPool pool(2);
        // Destroyed before the pool, so the task may touch it only in its first store, which the
        // loop below waits for.
        std::atomic<bool> running{false};
        pool.detach_task([&] {
            running.store(true);
            while (!pool.stopRequested())
                std::this_thread::yield();
            ended.store(true);
        });
        while (!running.load())
            std::this_thread::yield();
    } // would wait for ever if the task never saw the flag
    EXPECT_TRUE(ended.load());
}
