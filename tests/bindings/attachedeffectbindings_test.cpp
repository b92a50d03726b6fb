// What Lua reaches of attached effects: the class AttachedEffect with "create", its setters as
// scripts call them (clamps included), templates handing their handlers to copies, and the
// effect members of things and tiles, with the world's thing types loaded.

#include <gtest/gtest.h>

#include <string>

#include "appregistration.h"
#include "bindings/bindings.h"
#include "game/effects/attachedeffect.h"
#include "game/worldtestenv.h"
#include "lua/luavaluecasts.h"
#include "support/luachunks.h"

namespace {

// The tests keep their objects in the Lua globals e, t, c1, c2 and item, and TearDown clears
// exactly these names. A test that stores an object under another name has to add it there as
// well.
class AttachedEffectBindingsTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and its tear-down last, so the registrations and the Lua
        // clean-up both fall within the life of the world fixture.
        WorldTest::SetUp();
        Registration::registerAll();
        registerThingClasses();
        registerCreatureClass();
        registerCreatureKindClasses();
        registerItemClasses();
        registerAttachedEffectClass();
        registerTileClass();
    }
    void TearDown() override
    {
        // Clearing the globals makes the objects unreachable, and the collection that follows can
        // then release them while the world still stands.
        luachunks::run("e, t, c1, c2, item = nil, nil, nil, nil, nil");
        g_lua.collectGarbage();
        WorldTest::TearDown();
    }

    static void run(const std::string& code) { luachunks::run(code); }
    static std::string eval(const std::string& expression) { return luachunks::eval(expression); }
    static AttachedEffectPtr global(const std::string& name)
    {
        g_lua.evaluateExpression(name);
        return g_lua.popValue<AttachedEffectPtr>();
    }
};

TEST_F(AttachedEffectBindingsTest, CreateAndTheSettersAsScriptsCallThem)
{
    struct Case
    {
        const char* code;
        const char* expression;
        const char* result;
    };
    // The rows run in order on one global e: three refused creations leave it nil, and the fourth
    // makes the effect that the later rows change. A speed of 3 is held at 2.55, while -4 and
    // not-a-number give 0. Directions past 7 stop at 7.
    const Case cases[] = {
        {"e = AttachedEffect.create(0, 2)", "e", "nil"},
        {"e = AttachedEffect.create(5, 4)", "e", "nil"},
        {"e = AttachedEffect.create(5, 255)", "e", "nil"},
        {"e = AttachedEffect.create(1, 2)", "e:getSpeed()", "1"},
        {"e:setSpeed(1.5)", "e:getSpeed()", "1.5"},
        {"e:setSpeed(3)", "string.format('%.2f', e:getSpeed())", "2.55"},
        {"e:setSpeed(-4)", "e:getSpeed()", "0"},
        {"e:setSpeed(0/0)", "e:getSpeed()", "0"},
        {"e:setDirection(9)", "e:getDirection()", "7"},
        {"e:setDirection(200)", "e:getDirection()", "7"},
        {"e:setDuration(500)", "e:getDuration()", "500"},
        {"e:setPermanent(true)", "e:isPermanent()", "true"},
        {"e:setFollowOwner(true)", "e:isFollowingOwner()", "true"},
        {"e:setCanDrawOnUI(false)", "e:canDrawOnUI()", "false"},
        {"e:attachEffect(e)", "e:clone() ~= nil", "true"},
        {"e:attachEffect(nil)", "e:getThingId()", "1"},
    };
    for (const Case& c : cases) {
        run(c.code);
        EXPECT_EQ(eval(c.expression), c.result) << c.code;
    }
    EXPECT_EQ(loggedCount("AttachedEffectManager::getInstance(0, 2): invalid thing with id or category."), 1);
    EXPECT_EQ(loggedCount("AttachedEffectManager::getInstance(5, 4): invalid thing with id or category."), 1);
    EXPECT_EQ(loggedCount("the child holds this effect"), 1);

    // An opacity of 0.5 is stored as 50 percent. The move goes one tile east, from x 100 to 101,
    // which makes an offset of 32 pixels.
    run("e:setOpacity(0.5) e:move({x = 100, y = 100, z = 7}, {x = 101, y = 100, z = 7})");
    const AttachedEffectPtr e = global("e");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getOpacity(), 50);
    EXPECT_EQ(e->getMoveOffset(), Point(32, 0));
    // Neither attaching the effect to itself nor attaching nil has added a child.
    EXPECT_TRUE(e->getChildren().empty());
}

TEST_F(AttachedEffectBindingsTest, ATemplatesHandlerRunsForEveryCopy)
{
    run(R"(
        attached = 0
        t = AttachedEffect.create(1, 2)
        t.onAttach = function(self, owner) attached = attached + 1 end
        c1 = t:clone()
        c2 = t:clone()
        item = Item.create(104)
        item:attachEffect(c1)
        item:attachEffect(c2)
    )");
    // Attaching only queues the handler: the counter stays at 0 until the dispatcher is polled,
    // and then both copies have run it.
    EXPECT_EQ(eval("attached"), "0");
    g_dispatcher.poll();
    EXPECT_EQ(eval("attached"), "2");
    // The copies are dropped and collected here to show that the template keeps its own handler. A
    // copy made afterwards still runs it, which takes the counter from 2 to 3.
    run("item:clearAttachedEffects(true) c1, c2 = nil, nil collectgarbage()");
    EXPECT_EQ(eval("type(t.onAttach)"), "function");
    run("item:attachEffect(t:clone())");
    g_dispatcher.poll();
    EXPECT_EQ(eval("attached"), "3");
}

TEST_F(AttachedEffectBindingsTest, TheEffectMembersOfThingsAndTiles)
{
    run(R"(
        item = Item.create(104)
        e = AttachedEffect.create(1, 2)
        item:attachEffect(e)
        item:attachEffect(nil)
    )");
    struct Case
    {
        const char* expression;
        const char* result;
    };
    // Order matters here too: the first detachEffect(e) succeeds, so the second finds nothing and
    // the count falls from 1 to 0. The count of 1 at the start also shows that attaching nil added
    // no entry.
    const Case cases[] = {
        {"#item:getAttachedEffects()", "1"},      {"item:getAttachedEffectById(0) == e", "true"},
        {"item:getAttachedEffectById(3)", "nil"}, {"item:detachEffectById(3)", "false"},
        {"item:detachEffect(e)", "true"},         {"item:detachEffect(e)", "false"},
        {"#item:getAttachedEffects()", "0"},      {"item:detachParticleEffectByName('sparks')", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;

    run("item:attachParticleEffect('sparks') item:clearAttachedParticlesEffect() item:clearAttachedEffects()");
    EXPECT_TRUE(logged("Failed to create effect 'sparks'"));
}

} // namespace
