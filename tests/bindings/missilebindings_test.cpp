// What Lua reaches of missiles and outfit colours: Missile.create, setId and setPath as scripts
// call them (wrong and huge arguments included) and the global getOutfitColor.

#include <gtest/gtest.h>

#include <string>

#include "appregistration.h"
#include "bindings/bindings.h"
#include "game/things/missile.h"
#include "game/worldtestenv.h"
#include "lua/luavaluecasts.h"
#include "support/luachunks.h"

namespace {

class MissileBindingsTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Two missile types besides an item.
        thingfile::File file;
        file.items.push_back(record(thingfile::Bytes()));
        file.missiles.push_back(record(thingfile::Bytes(), patterns(3, 3)));
        file.missiles.push_back(record(thingfile::Bytes(), patterns(3, 3)));
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        put("things/missiles.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/things/missiles"));
        Registration::registerAll();
        registerThingClasses();
        registerMissileClass();
        registerGameGlobalFunctions();
    }
    void TearDown() override
    {
        luachunks::run("m = nil");
        g_lua.collectGarbage();
        WorldTest::TearDown();
    }

    static std::string eval(const std::string& expression) { return luachunks::eval(expression); }
};

TEST_F(MissileBindingsTest, CreateSetIdAndSetPathFromAScript)
{
    struct Case
    {
        const char* code;
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"m = Missile.create()", "m:getId()", "0"},
        {"m:setId(2)", "m:getId()", "2"},
        {"m:setId(3)", "m:getId()", "0"},
        {"m:setId(1)", "m:getId()", "1"},
        {"m:setId(-1)", "m:getId()", "0"},
        {"m:setId(1) m:setId(2^40)", "m:getId()", "0"},
        {"m:setPath({x = 100, y = 100, z = 7}, {x = 103, y = 100, z = 7})", "m:getPosition().x", "100"},
        {"ok = pcall(m.setPath, m, nil, 5)", "ok", "false"},
        {"ok = pcall(m.setId, m, 'two')", "ok", "false"},
    };
    for (const Case& c : cases) {
        luachunks::run(c.code);
        EXPECT_EQ(eval(c.expression), c.result) << c.code;
    }

    g_lua.evaluateExpression("m");
    const auto missile = g_lua.popValue<MissilePtr>();
    ASSERT_TRUE(missile);
    EXPECT_EQ(missile->getDirection(), 1);
    EXPECT_EQ(missile->getDistance(), 3);
    EXPECT_EQ(missile->getDelta(), Point(96, 0));
}

TEST_F(MissileBindingsTest, OutfitColoursFromAScript)
{
    struct Case
    {
        const char* index;
        const char* rgb;
    };
    for (const Case c : {Case{"0", "255,255,255"},
                         {"133", "255,255,255"},
                         {"255", "255,255,255"},
                         {"19", "218,218,218"},
                         {"1", "255,212,191"},
                         {"-7", "255,255,255"}}) {
        const std::string colour = std::string("getOutfitColor(") + c.index + ")";
        EXPECT_EQ(eval(colour + ".r .. ',' .. " + colour + ".g .. ',' .. " + colour + ".b"), c.rgb) << c.index;
    }
    EXPECT_EQ(eval("pcall(getOutfitColor, 'x')"), "false");
}

} // namespace
