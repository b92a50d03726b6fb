#include "app/runtime/wakesignal.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

timespec toTimespec(int64_t us) { return timespec{time_t(us / 1000000), long(us % 1000000) * 1000}; }

int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

WakeSignal::~WakeSignal()
{
    if (const int fd = m_eventFd.load(); fd >= 0)
        close(fd);
}

void WakeSignal::notify()
{
    // Always an exchange: the full barrier orders the caller's hand-over (a queued event, a
    // frame marked ready) before the owner's next look at it.
    const uint32_t before = m_state.exchange(Notified, std::memory_order_seq_cst);
    if (before == SleepingOnWord) {
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    } else if (before == SleepingOnDescriptor) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_eventFd.load(std::memory_order_acquire), &one, sizeof(one));
    }
}

bool WakeSignal::wait(int64_t timeoutUs, int fd)
{
    if (fd >= 0 && m_eventFd.load(std::memory_order_relaxed) < 0) {
        const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (made < 0)
            fd = -1; // without one the sleep cannot be cut short: watch the word only
        else
            m_eventFd.store(made, std::memory_order_release);
    }
    const uint32_t sleeping = fd >= 0 ? SleepingOnDescriptor : SleepingOnWord;
    uint32_t expected = Idle;
    if (!m_state.compare_exchange_strong(expected, sleeping, std::memory_order_seq_cst)) {
        m_state.store(Idle, std::memory_order_seq_cst); // the pending notify is consumed
        return true;
    }
    if (timeoutUs == 0) {
        return m_state.exchange(Idle, std::memory_order_seq_cst) == Notified;
    }

    const int64_t deadline = timeoutUs > 0 ? nowUs() + timeoutUs : 0;
    // The time left before the deadline; false once it has passed. Without a timeout the wait
    // is unbounded and `remaining` is not used.
    timespec remaining{};
    const auto timeLeft = [&] {
        if (timeoutUs <= 0)
            return true;
        const int64_t left = deadline - nowUs();
        remaining = toTimespec(left > 0 ? left : 0);
        return left > 0;
    };
    if (sleeping == SleepingOnWord) {
        while (m_state.load(std::memory_order_seq_cst) == sleeping) {
            if (!timeLeft())
                break;
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_state), FUTEX_WAIT_PRIVATE, sleeping,
                    timeoutUs > 0 ? &remaining : nullptr, nullptr, 0);
        }
    } else {
        const int eventFd = m_eventFd.load(std::memory_order_relaxed);
        pollfd fds[2] = {{fd, POLLIN, 0}, {eventFd, POLLIN, 0}};
        for (;;) {
            if (!timeLeft())
                break;
            const int ready = ppoll(fds, 2, timeoutUs > 0 ? &remaining : nullptr, nullptr);
            if (ready > 0 || (ready < 0 && errno != EINTR))
                break;
            if (m_state.load(std::memory_order_seq_cst) != sleeping)
                break;
        }
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t read_ = read(eventFd, &drained, sizeof(drained));
    }
    return m_state.exchange(Idle, std::memory_order_seq_cst) == Notified;
}
