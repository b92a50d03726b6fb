#pragma once

// SharedSnapshot<T>: a shared_ptr that one thread replaces while any other thread takes copies
// of it (an immutable state published in one step). Any thread.
//
// Not std::atomic<std::shared_ptr>: the standard library we build with releases that type's
// internal lock with relaxed order after a load, so a reader's read of the stored pointer and a
// writer's later replacement of it are not ordered (ThreadSanitizer reports the pair as a race).
// Here the pointer is copied and replaced under a spin lock that is held for that copy only;
// the replaced value is released after the lock, so a last owner's destructor never runs inside it.

#include <atomic>
#include <memory>
#include <thread>

template<class T>
class SharedSnapshot
{
public:
    SharedSnapshot() = default;
    explicit SharedSnapshot(std::shared_ptr<T> value) : m_value(std::move(value)) {}
    SharedSnapshot(const SharedSnapshot&) = delete;
    SharedSnapshot& operator=(const SharedSnapshot&) = delete;

    std::shared_ptr<T> load() const
    {
        lock();
        std::shared_ptr<T> copy = m_value;
        unlock();
        return copy;
    }

    void store(std::shared_ptr<T> value)
    {
        lock();
        m_value.swap(value);
        unlock();
        // `value` holds the replaced pointer and lets it go here.
    }

private:
    void lock() const
    {
        while (m_lock.test_and_set(std::memory_order_acquire)) {
            // Held only for a reference-count change: wait without writing the flag.
            while (m_lock.test(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    void unlock() const { m_lock.clear(std::memory_order_release); }

    mutable std::atomic_flag m_lock;
    std::shared_ptr<T> m_value;
};
