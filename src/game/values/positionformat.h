#pragma once

// The text form of a position: x, y and z in decimal joined by "," with no blanks
// ("100,200,7"). A width and fill given in the format apply to the whole text. Kept apart from
// position.h so the many files that only need the value type do not pull in {fmt}.

#include <fmt/format.h>

#include <string_view>

#include "game/values/position.h"

template<>
struct fmt::formatter<Position> : fmt::formatter<std::string_view>
{
    template<typename FormatContext>
    auto format(const Position& p, FormatContext& ctx) const
    {
        // Three 32-bit numbers and two commas fit without allocating.
        fmt::basic_memory_buffer<char, 40> text;
        fmt::format_to(std::back_inserter(text), "{},{},{}", p.x, p.y, int(p.z));
        return fmt::formatter<std::string_view>::format(std::string_view(text.data(), text.size()), ctx);
    }
};
