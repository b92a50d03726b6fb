#include "util/time.h"

#include "util/exception.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace stdext {

namespace {

using Clock = std::chrono::steady_clock;

// Program start. Function-local so that a static initialiser of another unit that asks for
// the time first still sees a start taken no later than its own call.
int64_t startNanos()
{
    static const int64_t start = Clock::now().time_since_epoch().count();
    return start;
}

// Take the start during static initialisation, before the entry point.
[[maybe_unused]] const int64_t g_startTaken = startNanos();

int64_t elapsedNanos()
{
    static_assert(std::is_same_v<Clock::period, std::nano>);
    return Clock::now().time_since_epoch().count() - startNanos();
}

} // namespace

int64_t micros() { return elapsedNanos() / 1000; }

int64_t millis() { return elapsedNanos() / 1000000; }

void microsleep(int64_t us)
{
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void millisleep(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t unix_time()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t time() { return unix_time(); }

std::string date_time_string(std::string_view format)
{
    const std::time_t now = std::time_t(unix_time());
    std::tm local{};
    localtime_r(&now, &local);
    const std::string pattern(format);
    char buffer[128] = {};
    const size_t length = std::strftime(buffer, sizeof(buffer), pattern.c_str(), &local);
    if (length == 0)
        throw string_error("Failed to format date-time string");
    return std::string(buffer, length);
}

} // namespace stdext
