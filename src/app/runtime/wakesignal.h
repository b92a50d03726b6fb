#pragma once

// WakeSignal: lets one owning thread sleep until another thread (or a signal handler) has
// handed it work, or a deadline passes. A notify that lands while the owner is awake is kept,
// so the owner's next wait returns at once: no hand-over between "found nothing to do" and
// "went to sleep" is lost.
//
// Threads: notify from any thread, also from a signal handler (an atomic exchange and at most
// one system call); wait only on the owning thread.

#include <atomic>
#include <cstdint>

class WakeSignal
{
public:
    WakeSignal() = default;
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void notify();

    // Returns when a notify came since the last wait (at once when one is already pending),
    // when `fd` (not negative) becomes readable, or after `timeoutUs` microseconds (negative:
    // no limit). Answers whether a notify ended (or cut short) the wait.
    bool wait(int64_t timeoutUs, int fd = -1);

    // A notify is pending (test and diagnostics).
    bool isNotified() const { return m_state.load(std::memory_order_acquire) == Notified; }

private:
    enum : uint32_t
    {
        Idle = 0,
        Notified = 1,
        SleepingOnWord = 2,
        SleepingOnDescriptor = 3
    };

    std::atomic<uint32_t> m_state{Idle};
    // Written to wake a sleeper that also watches a descriptor; made by the owner's first such
    // wait, before that wait publishes its sleeping state.
    std::atomic<int> m_eventFd{-1};
};
