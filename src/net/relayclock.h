#pragma once

// The relay's time: every link and session reads "now" here, so tests can drive their
// timeouts. Any thread.

#include <cstdint>

namespace relayclock {

using Source = int64_t (*)();

// The steady clock in nanoseconds.
int64_t steadyNanos();
// Now, from the installed source (the steady clock unless a test installed another).
int64_t nowNanos();
inline int64_t nowMillis() { return nowNanos() / 1000000; }
// nullptr restores the steady clock.
void setSource(Source source);

} // namespace relayclock
