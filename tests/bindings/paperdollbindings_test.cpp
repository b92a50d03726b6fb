// What Lua reaches of paperdolls, the attached-effect registry and the thing widgets, as
// scripts call them: registering, the creature's paperdoll members, and the widgets' setters.

#include <gtest/gtest.h>

#include <string>

#include "appregistration.h"
#include "bindings/bindings.h"
#include "game/effects/attachedeffectmanager.h"
#include "game/things/paperdoll.h"
#include "game/worldtestenv.h"
#include "lua/luavaluecasts.h"
#include "support/luachunks.h"

namespace {

class PaperdollBindingsTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        Registration::registerAll();
        registerThingClasses();
        registerCreatureClass();
        registerCreatureKindClasses();
        registerItemClasses();
        registerAttachedEffectClass();
        registerMissileClass();
        registerAttachedEffectManagerBindings();
        registerPaperdollManagerBindings();
        registerPaperdollClass();
        registerThingWidgetClasses();
    }
    void TearDown() override
    {
        // These globals hold objects the cases made, so they are dropped and collected while the
        // Lua state and the registries still exist. Only then are the registries cleared and the
        // base fixture taken down.
        luachunks::run("p = nil c = nil w = nil m = nil e = nil q = nil");
        g_lua.collectGarbage();
        g_paperdolls.clear();
        g_attachedEffects.clear();
        WorldTest::TearDown();
    }
};

TEST_F(PaperdollBindingsTest, ScriptsReachTheRegistriesCreaturesAndWidgets)
{
    struct Case
    {
        const char* code;
        const char* expression;
        const char* result;
    };
    // The rows share one Lua state and run in order: p, c, e and m are made by one row and used by
    // later ones, so a row cannot be moved or run alone. A row with empty code only evaluates its
    // expression. Registering id 5 twice must give nil the second time, a speed of 3.0 must read
    // back as 2.55 because the value is limited on the way in, and two lookups of effect 4 must
    // give two different Lua values.
    const Case cases[] = {
        {"p = g_paperdolls.register(5, 1)", "p:getId()", "5"},
        {"q = g_paperdolls.register(5, 2)", "tostring(q)", "nil"},
        {"p:setSpeed(3.0)", "string.format('%.2f', p:getSpeed())", "2.55"},
        {"p:setAddon(1)", "tostring(p:hasAddon(3))", "false"},
        {"c = Creature.create() c:attachPaperdoll(g_paperdolls.getById(5))", "#c:getPaperdolls()", "1"},
        {"", "c:getPaperdollById(5):getId()", "5"},
        {"", "tostring(c:detachPaperdollById(9))", "false"},
        {"c:clearPaperdolls()", "#c:getPaperdolls()", "0"},
        {"e = g_attachedEffects.registerByThing(4, 'spark', 1, 2)", "e:getId()", "4"},
        {"", "tostring(g_attachedEffects.getById(4) ~= g_attachedEffects.getById(4))", "true"},
        {"w = UIItem.create() w:setItemId(111) w:setItemCount(30)", "w:getItemCount()", "30"},
        {"m = UIMissile.create()", "m:getDirection()", "8"},
        {"m:setMissileId(1)", "m:getDirection()", "2"},
    };
    for (const Case& c : cases) {
        // The code runs as a statement first, then the expression is read as text, which is why
        // numbers are expected as strings.
        luachunks::run(c.code);
        EXPECT_EQ(luachunks::eval(c.expression), c.result) << c.code << " / " << c.expression;
    }
}

} // namespace
