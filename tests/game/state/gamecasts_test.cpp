// The Lua shapes of game values, pushed through the real conversions and read by Lua code.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/logging/logger.h"
#include "game/state/gamecasts.h"
#include "game/effects/statictext.h"
#include "lua/luaexception.h"
#include "lua/luainterface.h"

namespace {

// Checks the Lua form of C++ game values by sending them through a live interpreter and comparing
// the text that Lua code makes of them. Each test runs in a Lua state set up before it and torn
// down after it. Most go through check, which converts a value, binds it to the global v and
// returns the result of an expression as a string. The other direction evaluates a Lua literal and
// converts the stack top back, and there the test must pop the literal itself.
class GameCastsTest : public ::testing::Test
{
protected:
    void SetUp() override { g_lua.init(); }
    void TearDown() override
    {
        g_lua.collectGarbage();
        g_lua.terminate();
    }

    // Pushes the value as the global `v`, then evaluates the Lua expression.
    template<typename T>
    static std::string check(const T& value, const std::string& expression)
    {
        // The conversion must leave exactly one value, however deeply nested, because setGlobal
        // binds only the top of the stack.
        EXPECT_EQ(luavalue_push(value), 1);
        g_lua.setGlobal("v");
        g_lua.evaluateExpression(expression);
        return g_lua.popValue<std::string>();
    }
};

TEST_F(GameCastsTest, PositionsAreTablesOrNil)
{
    // Only the default position reads as nil here; 65535 in x, or in both x and y, still gives a
    // table.
    EXPECT_EQ(check(Position(), "tostring(v)"), "nil");
    EXPECT_EQ(check(Position(65535, 65535, 7), "v.x .. ',' .. v.y .. ',' .. v.z"), "65535,65535,7");
    EXPECT_EQ(check(Position(65535, 0, 0), "v.x .. ',' .. v.y .. ',' .. v.z"), "65535,0,0");
    EXPECT_EQ(check(Position(-5, 10, 3), "v.x .. ',' .. v.y"), "-5,10");

    struct Case
    {
        const char* lua;
        bool ok;
        Position pos;
    };
    // Fractions are cut (100.7 gives 100), numeric strings are converted, and missing or
    // non-numeric fields become 0. A z outside 0 to 255 or an x of 2^31, one past the signed
    // 32-bit maximum, refuses the whole position.
    const Case cases[] = {
        {"{x = 100.7, y = '200', z = 7}", true, {100, 200, 7}},
        {"{}", true, {0, 0, 0}},
        {"{x = true, y = 'a', z = 255}", true, {0, 0, 255}},
        {"{x = 1, y = 2, z = 300}", false, {}},
        {"{x = 1, y = 2, z = -1}", false, {}},
        {"{x = 2^31, y = 2, z = 1}", false, {}},
        {"{x = -2^31, y = -2^31, z = 1}", true, {-2147483647 - 1, -2147483647 - 1, 1}},
        {"nil", false, {}},
        {"5", false, {}},
    };
    for (const Case& c : cases) {
        g_lua.evaluateExpression(c.lua);
        Position pos;
        EXPECT_EQ(luavalue_cast(-1, pos), c.ok) << c.lua;
        if (c.ok) {
            EXPECT_EQ(pos, c.pos) << c.lua;
        }
        g_lua.pop(1);
    }
    // A bound call taking a refused position fails with the cast error.
    g_lua.evaluateExpression("{x = 1, y = 2, z = 300}");
    EXPECT_THROW(g_lua.castTo<Position>(-1), LuaException);
    g_lua.pop(1);
}

TEST_F(GameCastsTest, TuplesAndVectorsAreArrays)
{
    EXPECT_EQ(check(std::vector<std::tuple<uint16_t, std::string>>{}, "type(v) .. #v"), "table0");
    EXPECT_EQ(check(std::tuple<uint8_t, std::string>(3, "three"), "#v .. v[1] .. v[2]"), "23three");
    EXPECT_EQ(check(std::vector<std::tuple<uint16_t, std::string, uint8_t>>{{1, "a", 2}, {3, "b", 4}},
                    "#v .. v[1][1] .. v[1][2] .. v[1][3] .. v[2][1] .. v[2][2] .. v[2][3]"),
              "21a23b4");
    // A null pointer keeps its place as nil, so 9 stays at index 2.
    EXPECT_EQ(check(std::tuple<StaticTextPtr, uint16_t>(nullptr, 9), "tostring(v[1]) .. v[2]"), "nil9");
    EXPECT_EQ(check(std::tuple<uint32_t, std::string>(4'000'000'000u, "x"), "string.format('%.0f', v[1])"),
              "4000000000");
    EXPECT_EQ(check(std::vector<std::vector<uint16_t>>{{1, 2}, {}, {3}}, "#v .. #v[1] .. #v[2] .. v[3][1]"), "3203");
    EXPECT_EQ(
        check(std::tuple<uint64_t, bool>(uint64_t(1) << 40, true), "string.format('%.0f', v[1]) .. tostring(v[2])"),
        "1099511627776true");
    EXPECT_EQ(check(std::vector<Lmr::Direction>{Lmr::North, Lmr::SouthWest}, "v[1] .. v[2]"), "06");
}

TEST_F(GameCastsTest, RecordsCarryTheirKeys)
{
    MarketData market;
    market.name = "sword";
    market.category = 3;
    market.tradeAs = 7;
    // The level was never set and reads as 0, hence sword, 3, 0, 7.
    EXPECT_EQ(check(market, "v.name .. v.category .. v.requiredLevel .. v.tradeAs"), "sword307");
    Light light;
    light.intensity = 4;
    light.color = 200;
    EXPECT_EQ(check(light, "v.intensity .. ',' .. v.color"), "4,200");
    std::vector<NPCData> npcs(1);
    npcs[0].name = "Al";
    npcs[0].salePrice = 5;
    EXPECT_EQ(check(npcs, "#v .. v[1].name .. v[1].salePrice .. v[1].buyPrice .. v[1].location"), "1Al50");
}

} // namespace
