#pragma once

// The process-wide pool of worker threads (g_workerPool). It runs everything that must not
// block the main or the logic-and-draw thread, and the logic-and-draw task itself. Tasks run
// on any worker, in no promised order; results come back through futures or dispatcher events.

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

class WorkerPool
{
public:
    explicit WorkerPool(size_t threadCount);
    // Raises the stop flag, waits until the queue is empty and no task runs, then stops and
    // joins the threads.
    // Destroyed from one of its own tasks (std::exit called on a worker)
    // it cannot wait for itself: it then asks the threads to end and lets them go.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Hardware threads less one, clamped to 2..12 (0 reported hardware threads gives 2).
    static size_t threadCountFor(unsigned hardwareThreads);
    static size_t defaultThreadCount();

    size_t getThreadCount() const { return m_threads.size(); }

    // Runs the task on some worker; nobody waits for it. An exception it throws is dropped.
    void detach_task(std::function<void()> task);

    // Runs the task on some worker; the future yields its result or rethrows its exception.
    template<typename F, typename R = std::invoke_result_t<std::decay_t<F>>>
    std::future<R> submit_task(F&& task)
    {
        auto packaged = std::make_shared<std::packaged_task<R()>>(std::forward<F>(task));
        std::future<R> future = packaged->get_future();
        enqueue([packaged] { (*packaged)(); });
        return future;
    }

    // Blocks until the queue is empty and no task runs.
    void wait();

    // Asks long-running tasks to finish: they poll stopRequested() and return. Queued tasks
    // still run (and may check the flag too).
    void requestStop() { m_stopRequested.store(true, std::memory_order_release); }
    bool stopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }

private:
    struct State; // queue, lock and wake-ups; shared with the threads so they may outlive the pool

    void enqueue(std::function<void()> task);

    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stopRequested{false};
};

// Created during static initialisation; emptied by application termination, which destroys
// the pool (joining its threads). At process exit a pool still present is destroyed the same way.
extern std::unique_ptr<WorkerPool> g_workerPool;
