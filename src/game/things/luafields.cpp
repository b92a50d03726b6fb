/*
 * Reads one table field as an integer or as text, popping the fetched value afterwards so that the
 * Lua stack keeps its height.
 */
#include "game/things/luafields.h"

namespace recordfields {

int64_t integer(int index, const char* key)
{
    g_lua.getField(key, index);
    int64_t v = 0;
    if (!luavalue_cast_integer(-1, v))
        v = 0;
    g_lua.pop(1);
    return v;
}

std::string text(int index, const char* key)
{
    g_lua.getField(key, index);
    std::string v = g_lua.isString(-1) || g_lua.isNumber(-1) ? g_lua.toString(-1) : std::string();
    g_lua.pop(1);
    return v;
}

} // namespace recordfields
