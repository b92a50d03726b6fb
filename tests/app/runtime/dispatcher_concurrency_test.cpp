// Cases safe to run under ThreadSanitizer (`make tsan` runs DispatcherConcurrency.*).

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// With 5000 posts from each of 8 threads, a run checks 40,000 entries in the per-thread lists.
constexpr int kThreads = 8;
constexpr int kPerThread = 5000;

// Posting threads outnumber the contexts, so several share a context and its lock.
struct Posters
{
    explicit Posters(EventDispatcher& d) : dispatcher(d) {}

    EventDispatcher& dispatcher;
    // Given its full size up front: callbacks index it by poster and push only into the inner
    // lists, so the outer vector never grows.
    std::vector<std::vector<int>> seen = std::vector<std::vector<int>>(kThreads); // owner thread only
    std::atomic<int> started{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;

    template<typename Post>
    void start(Post post)
    {
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([this, t, post] {
                started.fetch_add(1);
                // Holds each poster until all eight are running, so their posts overlap instead of
                // one thread finishing before the next begins.
                while (started.load() < kThreads) {
                }
                for (int i = 0; i < kPerThread; ++i)
                    post(t, i);
            });
    }
    void join()
    {
        for (auto& t : threads)
            t.join();
    }
};

// Post i pushes the value i, so each list must read 0 to 4999. The size is asserted first because
// a failed ASSERT returns from this helper, which keeps the indexing below in bounds.
void expectEverythingInOrder(const std::vector<std::vector<int>>& seen)
{
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread)) << "thread " << t << " lost events";
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t << " out of order";
    }
}

} // namespace

TEST(DispatcherConcurrency, ImmediateEventsKeepPerThreadOrderAndNoneIsLost)
{
    EventDispatcher dispatcher(2);
    dispatcher.init(3);
    Posters posters{dispatcher};
    posters.start([&](int t, int i) { dispatcher.addEvent([&posters, t, i] { posters.seen[t].push_back(i); }); });
    // Joining on a thread of its own leaves this one free to poll while the posts arrive. `done`
    // is set only once every poster has returned.
    std::thread joiner([&] {
        posters.join();
        posters.done.store(true);
    });
    while (!posters.done.load())
        dispatcher.poll(); // polls concurrently with the posts
    joiner.join();
    // The last posts can land after the loop's final poll and before it sees `done`, so one more
    // poll picks them up.
    dispatcher.poll();
    expectEverythingInOrder(posters.seen);
}

TEST(DispatcherConcurrency, DeferredAndScheduledPostsFromManyThreads)
{
    g_clock.setMicros(0);
    EventDispatcher dispatcher(2);
    dispatcher.init(3);
    Posters deferred{dispatcher};
    std::atomic<int> scheduledRuns{0};
    deferred.start([&](int t, int i) {
        dispatcher.deferEvent([&deferred, t, i] { deferred.seen[t].push_back(i); });
        // Indices 0, 50, ..., 4950 also schedule an event: 100 per thread, 800 in all.
        if (i % 50 == 0)
            dispatcher.scheduleEvent([&] { scheduledRuns.fetch_add(1, std::memory_order_relaxed); }, 0);
    });
    std::thread joiner([&] {
        deferred.join();
        deferred.done.store(true);
    });
    while (!deferred.done.load())
        dispatcher.poll();
    joiner.join();
    dispatcher.poll();
    expectEverythingInOrder(deferred.seen);
    EXPECT_EQ(scheduledRuns.load(), kThreads * (kPerThread / 50));
}

TEST(DispatcherConcurrency, ShutdownWhilePostingIsSafe)
{
    EventDispatcher dispatcher(2);
    dispatcher.init(2);
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000 && !stop.load(); ++i) {
                dispatcher.addEvent([&] { runs.fetch_add(1); });
                dispatcher.deferEvent([&] { runs.fetch_add(1); });
                dispatcher.scheduleEvent([&] { runs.fetch_add(1); }, 0);
            }
        });
    for (int i = 0; i < 50; ++i)
        dispatcher.poll();
    dispatcher.shutdown();
    // Read on the polling thread, after shutdown has returned: from here on the count must stand
    // still.
    const int atShutdown = runs.load();
    for (int i = 0; i < 10; ++i)
        dispatcher.poll();
    // Set only after the ten polls, so threads still short of their 20,000 rounds keep posting to
    // the stopped dispatcher while it is polled.
    stop.store(true);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(runs.load(), atShutdown) << "nothing runs after shutdown";
}
