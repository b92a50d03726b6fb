#pragma once

// Running Lua text in the test program's engine: a chunk that must succeed, and an expression
// read back as the text Lua's tostring gives it.

#include <gtest/gtest.h>

#include <string>

#include "lua/luainterface.h"

namespace luachunks {

inline void run(const std::string& code)
{
    g_lua.loadChunk(code, "=test");
    ASSERT_EQ(g_lua.safeCall(0, 0), 0);
}

inline std::string eval(const std::string& expression)
{
    g_lua.evaluateExpression("tostring(" + expression + ")");
    return g_lua.popValue<std::string>();
}

} // namespace luachunks
