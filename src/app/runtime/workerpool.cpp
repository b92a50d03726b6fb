#include "app/runtime/workerpool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "core/logging/logger.h"
#include "util/heap.h"
#include "util/thread.h"

// The heaps are capped before the first of these threads allocates (see stdext::limitHeaps).
std::unique_ptr<WorkerPool> g_workerPool = (stdext::limitHeaps(),
                                            std::make_unique<WorkerPool>(WorkerPool::defaultThreadCount()));

namespace {
thread_local const void* t_ownerPool = nullptr; // the pool whose worker the calling thread is
}

struct WorkerPool::State
{
    std::mutex mutex;
    std::condition_variable taskAvailable;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    size_t running = 0;
    bool exiting = false;

    void run(const void* owner)
    {
        t_ownerPool = owner;
        // The logic-and-draw loop runs here too: a stack overflow in it must still get its
        // crash report.
        installThreadSignalStack();
        std::unique_lock lock(mutex);
        for (;;) {
            taskAvailable.wait(lock, [this] { return exiting || !queue.empty(); });
            if (queue.empty())
                return; // exiting and nothing left
            std::function<void()> task = std::move(queue.front());
            queue.pop_front();
            ++running;
            lock.unlock();
            task();         // detached tasks log failures, submitted ones keep them in the future
            task = nullptr; // captures die before the task counts as done
            lock.lock();
            --running;
            if (queue.empty() && running == 0)
                idle.notify_all();
        }
    }
};

size_t WorkerPool::threadCountFor(unsigned hardwareThreads)
{
    const long wanted = static_cast<long>(hardwareThreads) - 1;
    return static_cast<size_t>(std::clamp<long>(wanted, 2, 12));
}

size_t WorkerPool::defaultThreadCount() { return threadCountFor(std::thread::hardware_concurrency()); }

WorkerPool::WorkerPool(size_t threadCount) : m_state(std::make_shared<State>())
{
    m_threads.reserve(threadCount);
    for (size_t i = 0; i < threadCount; ++i)
        m_threads.emplace_back([state = m_state, owner = static_cast<const void*>(this)] { state->run(owner); });
}

WorkerPool::~WorkerPool()
{
    // Long-running tasks (the logic-and-draw loop) watch this flag and return.
    requestStop();
    const bool fromOwnTask = t_ownerPool == this;
    if (!fromOwnTask)
        wait();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->exiting = true;
    }
    m_state->taskAvailable.notify_all();
    for (std::thread& thread : m_threads) {
        if (fromOwnTask)
            thread.detach(); // they hold the shared state and end on their own
        else
            thread.join();
    }
}

void WorkerPool::detach_task(std::function<void()> task)
{
    enqueue([task = std::move(task)] {
        // Nobody waits for a detached task: its failure goes to the log.
        try {
            task();
        } catch (const std::exception& e) {
            g_logger.error("Worker task failed: {}", e.what());
        } catch (...) {
            g_logger.error("Worker task failed: {}", "unknown exception");
        }
    });
}

void WorkerPool::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(task));
    }
    m_state->taskAvailable.notify_one();
}

void WorkerPool::wait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return m_state->queue.empty() && m_state->running == 0; });
}
