#pragma once

// Setting a field of the table on top of the Lua stack and reading a field of a table at a stack
// index, as every conversion of a game value to and from Lua does. Thread: the Lua thread.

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

} // namespace recordfields
