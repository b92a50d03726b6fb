// What Lua reaches of the game model through the client's registration: the position helpers,
// g_gameConfig, StaticText and the Thing members, called as module scripts call them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/application/graphicalapplication.h"
#include "appregistration.h"
#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "app/runtime/eventdispatcher.h"
#include "game/effects/animatedtext.h"
#include "game/things/creature.h"
#include "game/things/effect.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/state/gamecasts.h"
#include "game/things/item.h"
#include "game/map/map.h"
#include "game/things/tile.h"
#include "game/things/thing.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "ui/uiwidget.h"
#include "support/luachunks.h"

namespace {


// Runs Lua snippets against the bound game classes and compares the results, read back as strings,
// with expected text. The fixture starts the Lua state and registers the classes anew for each
// test. Objects made in C++ are pushed and named as Lua globals so that later expressions can
// reach them, while others are created by the scripts themselves. g_game and g_map are globals
// that the fixture does not reset, so a test that switches features or fills the map undoes this
// before it ends.
class ItemLike : public Thing
{
public:
    // With no thing type behind it, the object still has to answer the market data, NPC sale and
    // wearout calls, and the test expects empty or false results from them.
    ThingType* getThingType() const override { return nullptr; }
    bool isItem() override { return true; }
    // The result depends on the first argument alone: layer 2 gives 40 + 2 = 42, which proves both
    // that the Lua argument arrives and that this override is the one reached.
    int getExactSize(int layer, int, int, int, int) override { return 40 + layer; }
};

class GameBindingsTest : public ::testing::Test
{
protected:
    // The Lua state has to exist before anything is registered in it, and base classes go in ahead
    // of the classes derived from them: Thing, then Creature, then the creature kinds.
    void SetUp() override
    {
        g_lua.init();
        Registration::registerAll();
        registerGameConfigBindings();
        registerGameGlobalFunctions();
        registerThingClasses();
        registerCreatureClass();
        registerCreatureKindClasses();
        registerItemClasses();
        registerStaticTextClass();
        registerAnimatedTextClass();
        registerTileClass();
        // Binding the stub with Thing as its base is what lets a script call Thing's functions on
        // it.
        g_lua.registerBoundClass<ItemLike, Thing>();
        g_gameConfig.reset();
    }
    void TearDown() override
    {
        // The collection needs a live state, so it has to come before terminate.
        g_lua.collectGarbage();
        g_lua.terminate();
        // Undoes what a test changed through Lua, such as the supported version set to 1412, so
        // that nothing carries over.
        g_gameConfig.reset();
    }

    static void run(const std::string& code) { luachunks::run(code); }
    static std::string eval(const std::string& expression) { return luachunks::eval(expression); }
};

TEST_F(GameBindingsTest, PositionHelpers)
{
    struct Case
    {
        const char* expression;
        const char* result;
    };
    // When only z differs there is no horizontal direction to report: the direction helper then
    // answers 1, the same as for a step east, while the angle helper answers -1, which no caller
    // can mistake for the 0 of due east. A z of 400 makes the call raise a Lua error, which pcall
    // turns into false.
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
    // Written through Lua and read in C++, which shows that the binding works on the global object
    // itself.
    run("g_gameConfig.setLastSupportedVersion(1412)");
    EXPECT_EQ(g_gameConfig.getLastSupportedVersion(), 1412);
}

TEST_F(GameBindingsTest, StaticTextClass)
{
    // The variables are Lua globals on purpose, since a local would be gone when the next chunk
    // runs. The second message comes from another name and is refused, so addMessage returns
    // false.
    run("t = StaticText.create()\n"
        "first = t:addMessage('Ann', 1, 'hi')\n"
        "second = t:addMessage('Bob', 1, 'hi')\n");
    EXPECT_EQ(eval("first"), "true");
    EXPECT_EQ(eval("second"), "false");
    EXPECT_EQ(eval("t:getColor().g"), "239");
    // The last two hex digits are the blue part: 0x30 is 48.
    run("t:setColor('#102030')");
    EXPECT_EQ(eval("t:getColor().b"), "48");
}

TEST_F(GameBindingsTest, ThingMembersDispatchToTheObject)
{
    const auto thing = std::make_shared<ItemLike>();
    g_lua.pushObject(thing);
    g_lua.setGlobal("thing");
    // A thing that has not been placed answers nil instead of a table, so a script has to check
    // before it indexes the result. After setPosition the same call gives a table.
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

TEST_F(GameBindingsTest, CreatureClassesAnswerThroughTheirBases)
{
    // The shader name is saved before the setter runs, so one chunk covers both the empty default
    // and the changed value.
    run("c = Creature.create()\n"
        "before = c:getNameShader()\n"
        "c:setNameShader('glow')\n"
        "c:setVocation(4)\n"
        "c:setDirection(3)\n");
    EXPECT_EQ(eval("before"), "");
    EXPECT_EQ(eval("c:getNameShader()"), "glow");
    EXPECT_EQ(eval("c:getVocation()"), "4");
    EXPECT_EQ(eval("c:getDirection()"), "3");
    EXPECT_EQ(eval("c:getStepDuration()"), "0");
    EXPECT_EQ(eval("c:isCreature()"), "true");
    EXPECT_EQ(eval("c:isItem()"), "false");
    EXPECT_EQ(eval("c:getOutfit().type"), "0");

    // A monster is a Monster in Lua and finds Creature and Thing functions through its bases.
    const CreaturePtr monster = createCreatureOfType(3);
    monster->setName("Rat");
    g_lua.pushObject(monster);
    g_lua.setGlobal("monster");
    EXPECT_EQ(eval("monster:getClassName()"), "Monster");
    EXPECT_EQ(eval("monster:getName()"), "Rat");
    EXPECT_EQ(eval("monster:isMonster()"), "true");
    EXPECT_EQ(eval("monster:getPosition()"), "nil");
    // Called as a plain function with nil in place of the object, the getter yields an empty
    // string and raises no error.
    EXPECT_EQ(eval("Creature.getName(nil)"), "");
}

TEST_F(GameBindingsTest, OutfitTablesFollowTheFeatures)
{
    // The same outfit is pushed twice. Its addons and mount are set from the start, yet the first
    // table leaves both keys out because the features are off; once they are on, the second table
    // carries addons = 3.
    Outfit outfit;
    outfit.setId(128);
    outfit.setAddons(3);
    outfit.setMount(9);
    luavalue_push(outfit);
    g_lua.setGlobal("o");
    EXPECT_EQ(eval("o.type"), "128");
    EXPECT_EQ(eval("o.addons"), "nil");
    EXPECT_EQ(eval("o.mount"), "nil");
    g_game.enableFeature(Lmr::FeatureOutfitAddons);
    g_game.enableFeature(Lmr::FeatureOutfitWingsAndAuras);
    luavalue_push(outfit);
    g_lua.setGlobal("o");
    EXPECT_EQ(eval("o.addons"), "3");
    EXPECT_EQ(eval("o.shaders"), "");

    // Reading follows the features too, so the mount of 7 is dropped. The head of 300 does not fit
    // in eight bits and keeps only the low ones: 300 - 256 = 44.
    g_lua.evaluateExpression("{type = 5, addons = 2, mount = 7, head = 300}");
    Outfit read;
    ASSERT_TRUE(luavalue_cast(-1, read));
    // The cast leaves the table on the Lua stack, so it is popped here.
    g_lua.pop();
    EXPECT_EQ(read.getId(), 5);
    EXPECT_EQ(read.getAddons(), 2);
    EXPECT_EQ(read.getMount(), 0); // feature 12 is off
    EXPECT_EQ(read.getHead(), 44);
    // Features live in g_game and would otherwise stay on for the tests that run later in the same
    // process.
    g_game.disableFeature(Lmr::FeatureOutfitAddons);
    g_game.disableFeature(Lmr::FeatureOutfitWingsAndAuras);
}

TEST_F(GameBindingsTest, ItemEffectAndTileClasses)
{
    run("e = Effect.create()\n"
        "e:setPermanent(true)\n");
    EXPECT_EQ(eval("e:getClassName()"), "Effect");
    EXPECT_EQ(eval("e:isPermanent()"), "true");
    EXPECT_EQ(eval("e:isEffect()"), "true");
    EXPECT_EQ(eval("Item.create(0):getId()"), "0");
    EXPECT_EQ(eval("Item.create(5):getCount()"), "1");
    // Scripts get no constructor for tiles, so the test takes one from the map.
    EXPECT_EQ(eval("Tile.create"), "nil");

    const TilePtr& tile = g_map.createTile(Position(100, 100, 7));
    g_lua.pushObject(tile);
    g_lua.setGlobal("tile");
    EXPECT_EQ(eval("tile:isEmpty()"), "true");
    EXPECT_EQ(eval("tile:getThingCount()"), "0");
    EXPECT_EQ(eval("tile:getTopThing()"), "nil");
    run("tile:setText('hi', 'red')\ntile:select(2)");
    EXPECT_EQ(eval("tile:getText()"), "hi");
    EXPECT_EQ(eval("tile:isSelected()"), "true");
    EXPECT_EQ(eval("#tile:getItems()"), "0");
    // Without this the tile, with its text and selection, would still be in the map when another
    // test creates one at the same position.
    g_map.clean();
}

TEST_F(GameBindingsTest, AnimatedTextClassAndMapEntry)
{
    registerMapBindings();
    // A static initializer runs once per process, so repeating the test does not initialize the
    // dispatcher again. The comma expression only supplies a value to store.
    static const bool ready = (g_textDispatcher.init(), true);
    (void)ready;
    const auto text = std::make_shared<AnimatedText>("12", 180);
    g_lua.pushObject(text);
    g_lua.setGlobal("text");
    EXPECT_EQ(eval("text:getClassName()"), "AnimatedText");
    EXPECT_EQ(eval("text:getText()"), "12");
    EXPECT_EQ(eval("text:getColor().r"), "255");
    EXPECT_EQ(eval("text:getColor().g"), "0");
    EXPECT_EQ(eval("text:getOffset().y"), "0");
    EXPECT_EQ(eval("AnimatedText.create"), "nil");

    // The second call passes nil and must add nothing, which is why a single text is expected
    // below.
    run("g_map.addAnimatedText(text, {x = 100, y = 100, z = 7})\n"
        "g_map.addAnimatedText(nil, {x = 100, y = 100, z = 7})");
    // The map's text list is examined only after the dispatcher has been polled, and the cleanup
    // at the end polls once more for the same reason.
    g_textDispatcher.poll();
    ASSERT_EQ(g_map.getAnimatedTexts().size(), 1u);
    EXPECT_EQ(g_map.getAnimatedTexts().front(), text);
    EXPECT_EQ(text->getPosition(), Position(100, 100, 7));
    g_map.cleanTexts();
    g_textDispatcher.poll();
}

TEST_F(GameBindingsTest, WidgetMembersOfAttachableObjects)
{
    const TilePtr& tile = g_map.createTile(Position(100, 100, 7));
    g_lua.pushObject(tile);
    g_lua.setGlobal("tile");
    // Each handler appends to one string, which records both the order and the number of calls.
    // Attaching the same widget again or attaching nil raises nothing, so only "A" and the owner's
    // class name "Tile" are added.
    run("w = UIWidget.create()\n"
        "w:setId('label')\n"
        "heard = ''\n"
        "w.onAttached = function(self, owner) heard = heard .. 'A' .. owner:getClassName() end\n"
        "w.onDetached = function(self, owner) heard = heard .. 'D' end\n"
        "tile:attachWidget(w)\n"
        "tile:attachWidget(w)\n"
        "tile:attachWidget(nil)\n");
    EXPECT_EQ(eval("heard"), "ATile");
    EXPECT_EQ(eval("#tile:getAttachedWidgets()"), "1");
    EXPECT_EQ(eval("tile:getAttachedWidgets()[1] == w"), "true");
    EXPECT_EQ(eval("tile:getAttachedWidgetById('label') == w"), "true");
    EXPECT_EQ(eval("tile:getAttachedWidgetById('other')"), "nil");
    EXPECT_EQ(eval("tile:detachWidgetById('other')"), "false");
    // Only the first detach finds the widget and returns true. It also destroys the widget, so a
    // script cannot attach it elsewhere afterwards.
    EXPECT_EQ(eval("tile:detachWidget(w)"), "true");
    EXPECT_EQ(eval("tile:detachWidget(w)"), "false");
    EXPECT_EQ(eval("tile:detachWidget(nil)"), "false");
    EXPECT_EQ(eval("w:isDestroyed()"), "true");
    EXPECT_EQ(eval("heard"), "ATileD");
    EXPECT_EQ(eval("#tile:getAttachedWidgets()"), "0");

    // Destroyed from Lua, a widget leaves its owner.
    run("v = UIWidget.create()\n"
        "v:setId('v')\n"
        "v.onDetached = function(self, owner) heard = heard .. 'V' end\n"
        "tile:attachWidget(v)\n"
        "v:destroy()\n");
    // This widget has no onAttached handler, so destroying it adds just the "V" to the earlier
    // "ATileD".
    EXPECT_EQ(eval("heard"), "ATileDV");
    EXPECT_EQ(eval("#tile:getAttachedWidgets()"), "0");
    EXPECT_FALSE(g_map.isWidgetAttached(nullptr));
    // The map keeps its own count of attached widgets, which has to drop to zero whether a widget
    // was detached or destroyed.
    EXPECT_EQ(g_map.getAttachedWidgetCount(), 0u);
    g_map.clean();
}

} // namespace
