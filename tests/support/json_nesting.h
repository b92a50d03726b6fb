#pragma once

// JSON texts nested to a given depth, for the tests of the readers that bound it.

#include <cstddef>
#include <string>

namespace jsontest {

// `levels` arrays inside each other: "[[...]]" (levels 0 gives "0").
inline std::string nestedArrays(size_t levels)
{
    return levels == 0 ? std::string("0") : std::string(levels, '[') + std::string(levels, ']');
}

// `levels` objects inside each other, each the member "a" of the one around it: {"a":{"a":{}}}.
inline std::string nestedObjects(size_t levels)
{
    if (levels == 0)
        return "0";
    std::string text;
    text.reserve(levels * 6);
    for (size_t i = 1; i < levels; ++i)
        text += "{\"a\":";
    text += "{}";
    text.append(levels - 1, '}');
    return text;
}

} // namespace jsontest
