#pragma once

// The set-up of the record-table tests: the world of the item tests (thing types written by
// our own writer, so records can hold real items), the world's Lua classes, and helpers that
// push a record as the global `v` and read it back through Lua expressions.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/state/game.h"
#include "game/worldtestenv.h"
#include "lua/luainterface.h"

namespace records {

// One record and what Lua must see of it: exactly the keys named (separated by spaces, in any
// order), and the value of a Lua expression over `v`. Lua has keys(t), the keys of t joined
// by spaces, and count(t), the number of its entries.
struct Case
{
    std::string what;
    std::function<int()> push;
    std::string keys;
    std::string expression;
    std::string expected;
    uint16_t clientVersion = 0; // 0: leave the version as it is
};

class RecordTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        m_version = g_game.getClientVersion();
        g_lua.evaluateExpression("function(t) local k = {} for key in pairs(t) do k[#k + 1] = "
                                 "tostring(key) end return table.concat(k, ' ') end");
        g_lua.setGlobal("keys");
        g_lua.evaluateExpression("function(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end");
        g_lua.setGlobal("count");
    }

    void TearDown() override
    {
        g_game.setClientVersion(m_version);
        WorldTest::TearDown();
    }

    static std::string eval(const std::string& expression)
    {
        g_lua.evaluateExpression(expression);
        return g_lua.popValue<std::string>();
    }

    // The words of the text, sorted and joined by single spaces.
    static std::string sorted(const std::string& words)
    {
        std::istringstream in(words);
        std::vector<std::string> list;
        for (std::string w; in >> w;)
            list.push_back(w);
        std::sort(list.begin(), list.end());
        std::string out;
        for (const std::string& w : list)
            out += (out.empty() ? "" : " ") + w;
        return out;
    }

    static void run(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.clientVersion)
                g_game.setClientVersion(c.clientVersion);
            const int top = g_lua.stackSize();
            EXPECT_EQ(c.push(), 1);
            ASSERT_EQ(g_lua.stackSize(), top + 1);
            g_lua.setGlobal("v");
            EXPECT_EQ(sorted(eval("keys(v)")), sorted(c.keys));
            EXPECT_EQ(eval(c.expression), c.expected);
        }
    }

private:
    uint16_t m_version = 0;
};

} // namespace records
