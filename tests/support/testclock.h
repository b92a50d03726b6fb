#pragma once

#include <cstdint>

#include "app/runtime/clock.h"

// Sets the cached clock to a whole number of milliseconds.
inline void setMillis(int64_t ms) { g_clock.setMicros(ms * 1000); }
