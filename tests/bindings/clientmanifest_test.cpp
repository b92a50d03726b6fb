// The client's scripting surface on top of the framework's: the five globals, the service
// tables, the one function added to g_sounds and the game classes with their bases, each with
// its exact Lua names (the lists are in clientmanifest.h). The registration runs as start-up
// runs it (the framework's, then the client's) while a hook on the global table notes every
// global and every singleton table's function in the order they are made, so a missing,
// misspelt, extra or misplaced name fails, and the failure names it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/application/client.h"
#include "appregistration.h"
#include "clientmanifest.h"
#include "lua/luainterface.h"
#include "manifestcheck.h"
#include "support/luachunks.h"

namespace {

using manifest::Class;
using manifest::Names;
using manifest::Table;

using clientmanifest::kClientClasses;
using clientmanifest::kClientGlobals;
using clientmanifest::kClientTables;
using clientmanifest::kSoundsAddition;

// What the client's registration makes, global by global, in its order.
Names expectedGlobalOrder()
{
    Names order;
    for (size_t i = 0; i < 3; ++i)
        order.push_back(kClientTables[i].name);
    order.push_back(kClientGlobals[0]);
    order.push_back(kClientGlobals[1]);
    for (size_t i = 3; i < kClientTables.size(); ++i)
        order.push_back(kClientTables[i].name);
    for (size_t i = 2; i < kClientGlobals.size(); ++i)
        order.push_back(kClientGlobals[i]);
    for (const Class& klass : kClientClasses) {
        order.push_back(klass.name);
        order.push_back(klass.name + "_fieldmethods");
        order.push_back(klass.name + "_mt");
    }
    return order;
}

class ClientLuaApiManifest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_lua.init();
        Registration::registerAll();
        // Every new global and every field set into a new plain table while the client registers
        // is noted; a class table's own metatable replaces the note-taker when the class is made.
        luachunks::run(R"lua(
registeredGlobals, registeredFields = {}, {}
local function noteFields(owner)
  return { noting = true, __newindex = function(t, k, v)
    registeredFields[#registeredFields + 1] = owner .. '.' .. tostring(k)
    rawset(t, k, v)
  end }
end
setmetatable(_G, { __newindex = function(t, k, v)
  rawset(t, k, v)
  registeredGlobals[#registeredGlobals + 1] = k
  if type(v) == 'table' and getmetatable(v) == nil then setmetatable(v, noteFields(k)) end
end })
)lua");
        Client::registerLuaFunctions();
        luachunks::run(R"lua(
setmetatable(_G, nil)
for _, name in ipairs(registeredGlobals) do
  local t = rawget(_G, name)
  if type(t) == 'table' and getmetatable(t) and rawget(getmetatable(t), 'noting') then setmetatable(t, nil) end
end
)lua");
    }
    static void TearDownTestSuite() { g_lua.terminate(); }

    static Names lines(const std::string& table) { return luachunks::lines(table); }
};

} // namespace

TEST_F(ClientLuaApiManifest, GlobalsTablesAndClassesAreMadeInRegistrationOrder)
{
    EXPECT_EQ(manifest::orderDifference(expectedGlobalOrder(), lines("registeredGlobals")), "");
}

TEST_F(ClientLuaApiManifest, SingletonTablesHoldExactlyTheirFunctionsInOrder)
{
    manifest::expectTables(kClientTables);
    // The functions of each singleton table were bound in list order (what was noted of the
    // class tables before their own metatables replaced the note-taker is left out).
    Names expected;
    std::set<std::string> singletons;
    for (const Table& table : kClientTables) {
        singletons.insert(table.name);
        for (const std::string& name : table.functions)
            expected.push_back(table.name + "." + name);
    }
    Names bound;
    for (const std::string& entry : lines("registeredFields"))
        if (singletons.count(entry.substr(0, entry.find('.'))))
            bound.push_back(entry);
    EXPECT_EQ(manifest::orderDifference(expected, bound), "");
}

TEST_F(ClientLuaApiManifest, SoundsGainsTheDebugSnapshot)
{
    for (const std::string& name : kSoundsAddition)
        EXPECT_EQ(manifest::functionsOf("g_sounds").count(name), 1u) << name;
}

TEST_F(ClientLuaApiManifest, GlobalFunctions)
{
    for (const std::string& name : kClientGlobals)
        EXPECT_EQ(manifest::globalType(name), "function") << name;
}

TEST_F(ClientLuaApiManifest, ClassesHoldTheirOwnFunctionsAndInheritFromTheirBase)
{
    manifest::expectClasses(kClientClasses);
}

// The whole client API: the published number of functions, each list's names also found in Lua.
TEST_F(ClientLuaApiManifest, ListsNameThePublishedNumberOfFunctions)
{
    size_t found = kSoundsAddition.size();
    for (const std::string& name : kClientGlobals)
        found += manifest::globalType(name) == "function";
    for (const Table& table : kClientTables)
        found += manifest::functionsOf(table.name).size();
    for (const Class& klass : kClientClasses)
        found += manifest::functionsOf(klass.name).size();
    EXPECT_EQ(clientmanifest::listedFunctionCount(), clientmanifest::kPublishedFunctionCount);
    EXPECT_EQ(found, clientmanifest::kPublishedFunctionCount);
}

// Inherited members come through the bases, never as the derived table's own entries; classes
// made natively have no "create".
TEST_F(ClientLuaApiManifest, DerivedClassesReachTheirBasesMembers)
{
    const char* const expressions[] = {
        "getmetatable(Item).__index == Thing",
        "getmetatable(LocalPlayer).__index == Player",
        "getmetatable(UIMapAnchorLayout).__index == UIAnchorLayout",
        "rawget(Monster, 'getName') == nil and Monster.getName == Creature.getName",
        "Item.getPosition == Thing.getPosition and Monster.getPosition == Thing.getPosition",
        "Monster.attachEffect == AttachableObject.attachEffect",
        "UIMap.setMarginTop == UIWidget.setMarginTop and UIItem.setWidth == UIWidget.setWidth",
        "LocalPlayer.getVocation ~= Creature.getVocation and Player.getVocation == Creature.getVocation",
        "Thing.hasWearout ~= nil and rawget(Thing, 'hasWearOut') == nil and Item.hasWearOut ~= nil",
        "rawget(Tile, 'create') == nil and rawget(Paperdoll, 'create') == nil",
        "rawget(UIMapAnchorLayout, 'create') == nil",
    };
    for (const char* expression : expressions) {
        g_lua.evaluateExpression(expression);
        EXPECT_TRUE(g_lua.popBoolean()) << expression;
    }
}
