#pragma once

// The steps the record conversions share: setting a field of the table on top of the stack,
// reading a field of a table at a stack index, and the array form of a map keyed by a small
// integer. Used by the conversion files of game/state only. Thread: the Lua thread.

#include <cstdint>
#include <string>

#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"

namespace recordfields {

// Pushes the value with its own conversion and stores it under key in the table below it.
template<typename T>
void set(const char* key, const T& value)
{
    luavalue_push(value);
    g_lua.setField(key, -2);
}

// The integer under key of the table at index: 0 for a missing key, nil, a boolean or a
// non-numeric string; fractions cut. The caller keeps the low bits of its width.
int64_t integer(int index, const char* key);

// The text under key of the table at index: empty for a missing key or a value that is no
// string; a number gives its decimal form.
std::string text(int index, const char* key);

// A map keyed by a small unsigned integer as an array with the value of key k at index k + 1
// (absent keys leave holes).
template<typename M>
int pushIndexed(const M& map)
{
    const int size = map.empty() ? 0 : static_cast<int>(map.rbegin()->first) + 1;
    g_lua.createTable(size, 0);
    for (const auto& [key, value] : map) {
        luavalue_push(value);
        g_lua.rawSeti(static_cast<int>(key) + 1, -2);
    }
    return 1;
}

} // namespace recordfields
