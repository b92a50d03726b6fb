#pragma once

// Errors that cross between Lua and native code. The text always begins with "LUA ERROR:".
// Building one with a trace level of 0 or more calls Lua's debug.traceback, so it needs a
// running engine; the constructors never touch the values on the Lua stack (whoever throws
// restores the stack it changed).

#include <string>
#include <string_view>

#include "util/exception.h"

class LuaException : public stdext::exception
{
public:
    // traceLevel < 0: "LUA ERROR:\n" + error (the error already carries a traceback);
    // otherwise "LUA ERROR: " + the error followed by the Lua traceback from that level.
    LuaException(std::string_view error, int traceLevel = -1);
    LuaException(const LuaException&) = default;
    LuaException& operator=(const LuaException&) = default;
    ~LuaException() noexcept override;

    const char* what() const noexcept override { return m_what.c_str(); }

    // Logged already where it was raised ("Lua exception: ..." with its traceback): whoever
    // catches it logs no second line of the same error.
    bool isReported() const { return m_reported; }
    void setReported() { m_reported = true; }

protected:
    LuaException() : stdext::exception(std::string_view()) {}
    void generateLuaErrorMessage(std::string_view error, int traceLevel);

    std::string m_what;
    bool m_reported = false;
};

class LuaBadNumberOfArgumentsException : public LuaException
{
public:
    LuaBadNumberOfArgumentsException(int expected = -1, int got = -1);
    ~LuaBadNumberOfArgumentsException() noexcept override;
};

class LuaBadValueCastException : public LuaException
{
public:
    LuaBadValueCastException(std::string_view luaTypeName, std::string_view cppTypeName);
    ~LuaBadValueCastException() noexcept override;
};
