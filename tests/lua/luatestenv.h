#pragma once

// A fresh Lua engine per test, with helpers to run code and to look at what was logged.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/logging/logger.h"
#include "lua/luaexception.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "support/loghistory.h"

class LuaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lua.init();
        g_logger.clearHistory();
    }
    void TearDown() override
    {
        g_lua.collectGarbage();
        g_lua.terminate();
    }

    // Runs a chunk; returns its result count (numRets -1: all results stay on the stack).
    static int run(std::string_view code, int numRets = 0)
    {
        g_lua.loadChunk(code, "=test");
        return g_lua.safeCall(0, numRets);
    }

    template<typename T>
    static T eval(std::string_view expression)
    {
        g_lua.evaluateExpression(expression);
        return g_lua.popValue<T>();
    }

    // Number of history lines containing the text.
    static int loggedCount(std::string_view text) { return loghistory::loggedCount(text); }
    static bool logged(std::string_view text) { return loghistory::logged(text); }
};
