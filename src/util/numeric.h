#pragma once

// Number conversions that cannot overflow. Re-entrant, any thread.

#include <cstdint>
#include <limits>

namespace stdext {

// Truncates toward zero and saturates at the int range; NaN gives 0. A plain int(v) is
// undefined behaviour for values the int cannot hold.
constexpr int saturating_int(double v) noexcept
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// An int64 clamped to the int range.
constexpr int saturating_int(int64_t v) noexcept
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// A factor stored as truncated hundredths within 0..limit (speed and opacity of attached
// effects and paperdolls): NaN and negatives give 0, anything past the limit the limit.
constexpr uint8_t saturating_hundredths(float factor, int limit) noexcept
{
    const float v = factor * 100.0f;
    if (!(v > 0.0f))
        return 0;
    return static_cast<uint8_t>(v >= float(limit) ? limit : int(v));
}

} // namespace stdext
