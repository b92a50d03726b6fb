#pragma once

// Monotonic time since program start (steady clock) and wall-clock helpers. The start is taken
// during static initialisation, before the entry point; every function is thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace stdext {

// Microseconds / milliseconds since program start; never negative, never go backwards.
int64_t micros();
int64_t millis();

// Sleep the calling thread at least that long; zero or negative returns at once.
void microsleep(int64_t us);
void millisleep(int64_t ms);

// Wall-clock seconds since 1970-01-01 UTC.
int64_t unix_time();
// Same as unix_time (used for file and texture load stamps).
int64_t time();

// The current local time formatted with strftime. Throws stdext::string_error
// "Failed to format date-time string" when the result would be empty or longer than 127 bytes.
std::string date_time_string(std::string_view format);

} // namespace stdext
