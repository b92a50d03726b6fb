#pragma once

// Texts made at compile time from constants, so a message that names a bound ("more than 16
// MiB ...") is built from the bound itself and cannot drift from it. Any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stdext {

// The decimal digits of N, in static storage.
template<uint64_t N>
struct decimal_text
{
    static constexpr size_t length = [] {
        size_t digits = 1;
        for (uint64_t v = N; v >= 10; v /= 10)
            ++digits;
        return digits;
    }();
    static constexpr std::array<char, length + 1> storage = [] {
        std::array<char, length + 1> out{};
        uint64_t v = N;
        for (size_t i = length; i-- > 0; v /= 10)
            out[i] = char('0' + v % 10);
        return out;
    }();
    static constexpr std::string_view value{storage.data(), length};
};

// The texts joined, in static storage (each part a string_view of static storage duration).
template<const std::string_view&... Parts>
struct joined_text
{
    static constexpr size_t length = (Parts.size() + ... + 0);
    static constexpr std::array<char, length + 1> storage = [] {
        std::array<char, length + 1> out{};
        size_t at = 0;
        for (const std::string_view part : {Parts...})
            for (const char c : part)
                out[at++] = c;
        return out;
    }();
    static constexpr std::string_view value{storage.data(), length};
};

} // namespace stdext
