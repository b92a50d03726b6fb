/*
 * Reads the time through one swappable function pointer, with the steady clock as fallback.
 */
#include "net/relayclock.h"

#include <atomic>
#include <chrono>

namespace relayclock {

namespace {
std::atomic<Source> g_source{nullptr};
}

int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t nowNanos()
{
    // One load, so a concurrent reset to null cannot fall between test and call.
    const Source source = g_source.load(std::memory_order_acquire);
    return source ? source() : steadyNanos();
}

void setSource(Source source) { g_source.store(source, std::memory_order_release); }

} // namespace relayclock
