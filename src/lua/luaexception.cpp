/*
 * Composes the text of Lua errors into m_what, which what() returns; the derived classes word
 * their message first, then pass it through the same generator.
 */
#include "lua/luaexception.h"

#include <fmt/format.h>

#include "lua/luainterface.h"

LuaException::LuaException(std::string_view error, int traceLevel) : stdext::exception(std::string_view())
{
    generateLuaErrorMessage(error, traceLevel);
}

LuaException::~LuaException() noexcept = default;

void LuaException::generateLuaErrorMessage(std::string_view error, int traceLevel)
{
    // With no engine running there is no Lua stack to trace, so even level 0 gets the plain form.
    if (traceLevel < 0 || !g_lua.isInitialized())
        m_what = fmt::format("LUA ERROR:\n{}", error);
    else
        m_what = fmt::format("LUA ERROR: {}", g_lua.traceback(error, traceLevel));
}

LuaBadNumberOfArgumentsException::LuaBadNumberOfArgumentsException(int expected, int got)
{
    std::string error = "attempt to call a function with wrong number of arguments";
    // A count left at -1 drops the suffix; 2 and 3 give "(expected 2, but got 3)".
    if (expected >= 0 && got >= 0)
        error = fmt::format("{} (expected {}, but got {})", error, expected, got);
    // Level 1 starts the traceback at the running function's caller, level 0 at the running
    // function.
    generateLuaErrorMessage(error, 1);
}

LuaBadNumberOfArgumentsException::~LuaBadNumberOfArgumentsException() noexcept = default;

LuaBadValueCastException::LuaBadValueCastException(std::string_view luaTypeName, std::string_view cppTypeName)
{
    generateLuaErrorMessage(fmt::format("attempt to cast a '{}' lua value to '{}'", luaTypeName, cppTypeName), 0);
}

LuaBadValueCastException::~LuaBadValueCastException() noexcept = default;
