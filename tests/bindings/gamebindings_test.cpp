// What Lua reaches of the game model through the client's registration: the position helpers,
// g_gameConfig, StaticText and the Thing members, called as module scripts call them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/graphicalapplication.h"
#include "bindings/bindings.h"
#include "core/logger.h"
#include "game/gameconfig.h"
#include "game/thing.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"

namespace {

struct Registration : GraphicalApplication
{
    static void registerAll() { (g_app.*(&Registration::registerLuaFunctions))(); }
};

class ItemLike : public Thing
{
public:
    ThingType* getThingType() const override { return nullptr; }
    bool isItem() override { return true; }
    int getExactSize(int layer, int, int, int, int) override { return 40 + layer; }
};

class GameBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lua.init();
        Registration::registerAll();
        registerGameConfigBindings();
        registerPositionFunctions();
        registerThingClasses();
        registerStaticTextClass();
        registerTileClass();
        g_lua.registerBoundClass<ItemLike, Thing>();
        g_gameConfig.reset();
    }
    void TearDown() override
    {
        g_lua.collectGarbage();
        g_lua.terminate();
        g_gameConfig.reset();
    }

    static void run(const std::string& code)
    {
        g_lua.loadChunk(code, "=test");
        ASSERT_EQ(g_lua.safeCall(0, 0), 0);
    }
    static std::string eval(const std::string& expression)
    {
        g_lua.evaluateExpression("tostring(" + expression + ")");
        return g_lua.popValue<std::string>();
    }
};

TEST_F(GameBindingsTest, PositionHelpers)
{
    struct Case
    {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"getDirectionFromPos({x = 100, y = 100, z = 7}, {x = 100, y = 99, z = 7})", "0"},
        {"getDirectionFromPos({x = 100, y = 100, z = 7}, {x = 101, y = 100, z = 7})", "1"},
        {"getDirectionFromPos({x = 100, y = 100, z = 7}, {x = 100, y = 100, z = 3})", "1"},
        {"getDirectionFromPos({x = 100, y = 100, z = 7}, {x = 99, y = 101, z = 7})", "6"},
        {"getAngleFromPos({x = 100, y = 100, z = 7}, {x = 100, y = 100, z = 6})", "-1"},
        {"getAngleFromPos({x = 100, y = 100, z = 7}, {x = 101, y = 100, z = 7})", "0"},
        {"pcall(getAngleFromPos, {x = 1, y = 1, z = 400}, {x = 1, y = 1, z = 7})", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
}

TEST_F(GameBindingsTest, GameConfigTable)
{
    EXPECT_EQ(eval("g_gameConfig.getSpriteSize()"), "32");
    EXPECT_EQ(eval("g_gameConfig.getShieldBlinkTicks()"), "500");
    EXPECT_EQ(eval("g_gameConfig.isUseCropSizeForUIDraw()"), "true");
    EXPECT_EQ(eval("g_gameConfig.getStaticTextFontName()"), "verdana-11px-rounded");
    run("g_gameConfig.setLastSupportedVersion(1412)");
    EXPECT_EQ(g_gameConfig.getLastSupportedVersion(), 1412);
}

TEST_F(GameBindingsTest, StaticTextClass)
{
    run("t = StaticText.create()\n"
                    "first = t:addMessage('Ann', 1, 'hi')\n"
                    "second = t:addMessage('Bob', 1, 'hi')\n");
    EXPECT_EQ(eval("first"), "true");
    EXPECT_EQ(eval("second"), "false");
    EXPECT_EQ(eval("t:getColor().g"), "239");
    run("t:setColor('#102030')");
    EXPECT_EQ(eval("t:getColor().b"), "48");
}

TEST_F(GameBindingsTest, ThingMembersDispatchToTheObject)
{
    const auto thing = std::make_shared<ItemLike>();
    g_lua.pushObject(thing);
    g_lua.setGlobal("thing");
    EXPECT_EQ(eval("thing:getPosition()"), "nil");
    EXPECT_EQ(eval("thing:isItem()"), "true");
    EXPECT_EQ(eval("thing:isCreature()"), "false");
    EXPECT_EQ(eval("thing:getExactSize(2, 0, 0, 0, 0)"), "42");
    run("thing:setPosition({x = 65535, y = 3, z = 0})\nthing:setMarked('red')");
    EXPECT_EQ(thing->getPosition(), Position(65535, 3, 0));
    EXPECT_EQ(eval("thing:getStackPos()"), "0");
    EXPECT_EQ(eval("thing:getPosition().y"), "3");
    EXPECT_EQ(eval("thing:isMarked()"), "true");
    EXPECT_EQ(eval("thing:getMarketData().name"), "");
    EXPECT_EQ(eval("#thing:getNpcSaleData()"), "0");
    EXPECT_EQ(eval("thing:getParentContainer()"), "nil");
    EXPECT_EQ(eval("thing:getTile()"), "nil");
    EXPECT_EQ(eval("thing:hasWearout()"), "false");
    run("thing:setScaleFactor(2.0, 0)");
    EXPECT_EQ(eval("thing:getScaleFactor()"), "2");
}

} // namespace
