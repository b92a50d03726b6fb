#pragma once

// The text form of a position: x, y and z in decimal joined by "," with no blanks
// ("100,200,7"). A width and fill given in the format apply to the whole text. Kept apart from
// position.h so the many files that only need the value type do not pull in {fmt}.

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "game/values/position.h"

// The text itself, written digit by digit: no format string is read, and a path search names
// every tile it reaches with it.
inline size_t writePositionText(const Position& p, char (&out)[40])
{
    const fmt::format_int x(p.x), y(p.y), z(int(p.z));
    char* at = std::copy_n(x.data(), x.size(), out);
    *at++ = ',';
    at = std::copy_n(y.data(), y.size(), at);
    *at++ = ',';
    at = std::copy_n(z.data(), z.size(), at);
    return size_t(at - out);
}

inline std::string positionText(const Position& p)
{
    char text[40];
    return std::string(text, writePositionText(p, text));
}

template<>
struct fmt::formatter<Position> : fmt::formatter<std::string_view>
{
    template<typename FormatContext>
    auto format(const Position& p, FormatContext& ctx) const
    {
        // Three 32-bit numbers and two commas fit.
        char text[40];
        return fmt::formatter<std::string_view>::format(std::string_view(text, writePositionText(p, text)), ctx);
    }
};
