// The tile's stack: its order, limits and Lua events, the flags against a rebuild, the queries
// a click, a look, a walk or a shot asks, the covered caches, the timer and text, and culling.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "game/state/localplayer.h"
#include "game/values/appview.h"
#include "game/view/mapview.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "game/worldtestenv.h"

using namespace world;

namespace {

// The client's own creature as the game knows it.
using LocalCreature = LocalPlayer;

// Fixture for all the tests below: on top of the world set up by WorldTest it adds the Lua class
// bindings, which the event handlers need to get their things back, and helpers that turn a tile's
// stack into lists that compare in one assertion.
class TileTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        g_lua.registerBoundClass<LocalCreature, Player>();
    }

    // Sets a native handler as the tile's Lua event field.
    static void onEvent(const TilePtr& tile, const char* name, std::function<void(const ThingPtr&)> handler)
    {
        // The handler is copied into the pushed function, so it outlives this call, while whatever
        // it captured by reference must live as long as the tile can still raise the event. The
        // thing is the second Lua argument; an argument that is not a Thing reaches the handler as
        // null.
        g_lua.pushCppFunction([handler](LuaInterface* lua) {
            handler(std::dynamic_pointer_cast<Thing>(lua->toObject(2)));
            return 0;
        });
        // Takes the function just pushed on the Lua stack as the field's value, so nothing may be
        // pushed in between.
        tile->luaSetField(name);
    }

    // Collects the place each thing reports about itself. Set against indices(), it shows that
    // these reported places agree with the real order after every insertion and removal.
    static std::vector<int> stackPositions(const TilePtr& tile)
    {
        std::vector<int> out;
        for (const ThingPtr& thing : tile->getThings())
            out.push_back(thing->getStackPos());
        return out;
    }
    // The places a consistent stack must report: 0, 1, 2 and so on up to one less than the count,
    // and an empty list for an empty stack.
    static std::vector<int> indices(const TilePtr& tile)
    {
        std::vector<int> out(tile->getThings().size());
        std::iota(out.begin(), out.end(), 0);
        return out;
    }
};

TEST_F(TileTest, StackOrderDoesNotDependOnInsertionOrder)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    const ItemPtr ground = item(Ground), border = item(Border), bottom = item(Bottom), top = item(Top);
    const ItemPtr a = item(Ordinary), b = item(Fixed);
    const auto monster = creature();
    // This order is the expected one by kind, and the indices matter further down: a is 5 and b is
    // 6 in the permutation.
    const std::vector<ThingPtr> things = {ground, border, bottom, top, monster, a, b};

    std::vector<int> order(things.size());
    // The order has to start sorted: next_permutation returns false only when it wraps round to
    // the sorted order, so a later start would skip the permutations before it.
    std::iota(order.begin(), order.end(), 0);
    int permutations = 0;
    do {
        // The same seven objects are used in every round, so they must leave the tile before they
        // are added again.
        tile->clean();
        for (const int i : order)
            tile->addThing(things[size_t(i)], -1);
        // Of the two ordinary items the newer stands first.
        const bool aNewer = std::find(order.begin(), order.end(), 5) > std::find(order.begin(), order.end(), 6);
        // Only the tail depends on the permutation. For the first one, 0 to 6, a is added before
        // b, so b is newer and the stack ends with b, a.
        const std::vector<ThingPtr> expected = {ground, border, bottom, top, monster, aNewer ? a : b, aNewer ? b : a};
        ASSERT_EQ(tile->getThings(), expected) << "permutation " << permutations;
        ASSERT_EQ(stackPositions(tile), indices(tile));
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    // Seven things give 7! = 5040 orders, so this proves that the loop ran through them all.
    EXPECT_EQ(permutations, 5040);
}

TEST_F(TileTest, CreatureOrderFollowsTheClientVersion)
{
    struct Case
    {
        uint16_t version;
        bool arrivalOrder;
    };
    // The two versions lie on either side of the change: from 854 a creature goes behind those
    // already there, at 853 it goes in front of them.
    for (const Case c : {Case{854, true}, Case{853, false}}) {
        // The version is set before anything is added, because the place of a creature is chosen
        // at the moment it is added.
        g_game.setClientVersion(c.version);
        const TilePtr tile = std::make_shared<Tile>(Position(100, 100, 7));
        const auto first = creature(1), second = creature(2);
        tile->addThing(item(Ground), -1);
        tile->addThing(first, -1);
        tile->addThing(second, -1);
        // The ground was not kept in a variable, so it is read back from index 0; just the order
        // of the two creatures is in question.
        const std::vector<ThingPtr> expected = c.arrivalOrder ? std::vector<ThingPtr>{tile->getThing(0), first, second}
                                                              : std::vector<ThingPtr>{tile->getThing(0), second, first};
        EXPECT_EQ(tile->getThings(), expected) << c.version;
        EXPECT_EQ(tile->firstCreatureIndex(), 1);
        EXPECT_EQ(tile->lastCreatureIndex(), 2);
        tile->clean();
    }
}

TEST_F(TileTest, ExplicitPlacesAndAppending)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    const ItemPtr ground = item(Ground), older = item(Ordinary), newer = item(Ordinary), last = item(Ordinary);
    tile->addThing(ground, -1);
    tile->addThing(older, -1);
    tile->addThing(newer, -1);
    // With -1 an ordinary item goes in front of the others of its kind, with -2 behind them. That
    // is why newer precedes older, while last, though added latest, ends the stack.
    tile->addThing(last, -2);
    EXPECT_EQ(tile->getThings(), (std::vector<ThingPtr>{ground, newer, older, last}));

    // 255 is the place by priority; a place past the end is clamped to it.
    const ItemPtr byPriority = item(Ordinary), farAway = item(Top);
    tile->addThing(byPriority, 255);
    // Five things stand at 0 to 4, so place 99 becomes 5. An explicit place overrides the order by
    // kind: this top item ends up behind ordinary items, which -1 would never do.
    tile->addThing(farAway, 99);
    EXPECT_EQ(tile->getThing(1), byPriority);
    EXPECT_EQ(tile->getThing(5), farAway);
    EXPECT_EQ(farAway->getStackPos(), 5);
    EXPECT_EQ(farAway->getPosition(), tile->getPosition());

    EXPECT_FALSE(tile->getThing(-1));
    EXPECT_FALSE(tile->getThing(6));
    EXPECT_EQ(tile->getThingStackPos(last), 4);
    // A thing that is not on the tile has place -1, and removing it below returns false without
    // touching the stack.
    EXPECT_EQ(tile->getThingStackPos(item(Ordinary)), -1);
    EXPECT_FALSE(tile->removeThing(nullptr));
    EXPECT_FALSE(tile->removeThing(item(Ordinary)));
    // A null thing is ignored, so the count stays at six.
    tile->addThing(nullptr, -1);
    EXPECT_EQ(tile->getThingCount(), 6);
}

TEST_F(TileTest, AFullStackDropsTheThingAtTheLimitWithItsEvent)
{
    // The tile's add and remove events are behind this switch, so it has to be on before the
    // changes that the test wants to see.
    g_game.enableTileThingLuaCallback(true);
    const TilePtr tile = tileAt(Position(100, 100, 7));
    std::vector<ThingPtr> removed, added;
    onEvent(tile, "onRemoveThing", [&](const ThingPtr& t) { removed.push_back(t); });
    onEvent(tile, "onAddThing", [&](const ThingPtr& t) { added.push_back(t); });

    std::vector<ItemPtr> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back(item(Ordinary));
        tile->addThing(items.back(), -1);
    }
    EXPECT_EQ(tile->getThingCount(), 11);
    // The limit is eleven things. The twelfth is let in first and one thing is dropped afterwards,
    // so there are twelve additions and one removal.
    ASSERT_EQ(removed.size(), 1u);
    // Newest first: with the twelfth at the bottom, the second one stood at index 10.
    EXPECT_EQ(removed[0], items[1]);
    EXPECT_EQ(items[1]->getStackPos(), -1);
    // The oldest item was pushed to index 11 by the twelfth and moves back to 10 once the second
    // one is gone. The thing at index 10 is dropped, not the last in the stack.
    EXPECT_EQ(items[0]->getStackPos(), 10);
    EXPECT_EQ(added.size(), 12u);
    EXPECT_EQ(stackPositions(tile), indices(tile));
}

TEST_F(TileTest, ANewThingDroppedAtTheLimitNeverStoodThere)
{
    g_game.enableTileThingLuaCallback(true);
    const TilePtr tile = tileAt(Position(100, 100, 7));
    for (int i = 0; i < 11; ++i)
        tile->addThing(item(Ordinary), -1);
    // The handlers are set after the tile is filled, so the lists hold nothing from the first
    // eleven additions.
    std::vector<ThingPtr> added, removed;
    onEvent(tile, "onAddThing", [&](const ThingPtr& t) { added.push_back(t); });
    onEvent(tile, "onRemoveThing", [&](const ThingPtr& t) { removed.push_back(t); });

    const ItemPtr late = item(Ordinary);
    // Place 10 is the very index that is dropped when the stack grows to twelve, so the new thing
    // itself goes and the old eleven stay.
    tile->addThing(late, 10);
    EXPECT_EQ(tile->getThingCount(), 11);
    EXPECT_EQ(tile->getThingStackPos(late), -1);
    EXPECT_FALSE(late->getPosition().isDefined());
    EXPECT_TRUE(added.empty());
    // The removal event is raised even though no add event came before it, so a handler cannot
    // count on the two coming in pairs.
    EXPECT_EQ(removed, std::vector<ThingPtr>{late});
}

// Compares flags kept up to date step by step with those of a second tile built afresh from the
// same stack. A flag that is left behind by a removal, or missed by an insertion, makes the two
// differ.
TEST_F(TileTest, FlagsAfterRandomChangesEqualARebuild)
{
    const uint16_t kinds[] = {Ground, Border,   Bottom, Top,           Ordinary,    Elevated, Lamp,
                              Corpse, Blocking, Wall,   HookSouthWall, TopElevated, 0};
    // The fixed seed repeats the same sequence in every run, so the step number in a failure
    // message can be reproduced.
    std::mt19937 rng(1234);
    const TilePtr tile = tileAt(Position(100, 100, 7));
    std::vector<ThingPtr> pool;
    for (int step = 0; step < 400; ++step) {
        bool removal = false;
        // Emptiness is tested first, because the modulo in the next line would divide by zero on
        // an empty tile. About one step in three on a filled tile is a removal.
        if (!tile->isEmpty() && rng() % 3 == 0) {
            tile->removeThing(tile->getThing(int(rng() % tile->getThingCount())));
            removal = true;
        } else {
            const uint16_t kind = kinds[rng() % std::size(kinds)];
            ThingPtr thing = kind ? ThingPtr(item(kind)) : ThingPtr(creature(uint32_t(step)));
            // A quarter of the additions take an explicit place from 0 to 11, which may lie past
            // the end and is then clamped. The rest are split between -1 and -2.
            const int place = rng() % 4 == 0 ? int(rng() % 12) : (rng() % 2 ? -1 : -2);
            tile->addThing(thing, place);
        }

        // The same things placed one by one in stack order.
        const auto twin = std::make_shared<Tile>(Position(200, 200, 7));
        for (const ThingPtr& thing : tile->getThings()) {
            ThingPtr copy = thing->isCreature() ? ThingPtr(creature(thing->getId()))
                                                : ThingPtr(item(uint16_t(thing->getId())));
            // Using the current count as the place appends each copy exactly there. With -1 the
            // twin would sort by kind and lose the order that the explicit places produced.
            twin->addThing(copy, twin->getThingCount());
        }
        // Bit 23 records the history of additions; removals rebuild it from the stack.
        const uint32_t mask = removal ? ~0u : ~uint32_t(TileElevatedItems);
        ASSERT_EQ(tile->getFlags() & mask, twin->getFlags() & mask) << "step " << step;
        ASSERT_EQ(tile->getElevationCount(), twin->getElevationCount()) << step;
        ASSERT_EQ(tile->getDrawElevation(), twin->getDrawElevation()) << step;
        ASSERT_EQ(tile->firstCreatureIndex(), twin->firstCreatureIndex()) << step;
        ASSERT_EQ(tile->lastCreatureIndex(), twin->lastCreatureIndex()) << step;
        ASSERT_EQ(stackPositions(tile), indices(tile)) << step;
        twin->clean();
    }
}

TEST_F(TileTest, EachKindOfThingSetsItsFlagBits)
{
    struct Case
    {
        const char* name;
        // One number stands for three kinds of thing, for example 1005 for effect 5. Item ids in
        // the table must therefore stay between 1 and 1000.
        std::vector<uint16_t> items; // 0: a creature, 1000 + id: an effect
        uint32_t flags;
        bool flatCorpses = false;
    };
    // The values are sums of bits. A second elevated item turns 0x40008 into 0x840008 by adding
    // 0x800000, which is bit 23. The two corpse rows use the same item and differ only in
    // 0x2000000, which the feature switch takes away.
    const Case cases[] = {
        {"ground", {Ground}, 0},
        {"full ground", {FullGround}, 0x1},
        {"border", {Border}, 0x200000},
        {"bottom", {Bottom}, 0x100000},
        {"top", {Top}, 0x80000},
        {"ordinary", {Ordinary}, 0x40000},
        {"not walkable", {Blocking}, 0x40002},
        {"wall", {Wall}, 0x100010},
        {"hook south", {HookSouthWall}, 0x110000},
        {"hook east", {HookEastWall}, 0x108000},
        {"lamp", {Lamp}, 0x40200},
        {"elevated", {Elevated}, 0x40008},
        {"elevated on elevated", {Elevated, Elevated}, 0x840008},
        {"top elevated", {TopElevated}, 0x80008},
        {"lying corpse", {Corpse}, 0x2044c08},
        {"flat corpse", {Corpse}, 0x44c08, true},
        {"creature", {0}, 0x20000},
        {"effects: only displacement and light", {1001, 1005}, 0},
    };
    for (const Case& c : cases) {
        // Set for every case, before the tile gets its things, so that the setting of one row does
        // not leak into the next.
        g_game.setFeature(Lmr::FeatureCorpsesWithoutTileFlag, c.flatCorpses);
        const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
        for (const uint16_t id : c.items) {
            if (id == 0)
                tile->addThing(creature(), -1);
            else
                tile->addThing(id > 1000 ? ThingPtr(effect(uint16_t(id - 1000))) : ThingPtr(item(id)), -1);
        }
        // Compares the whole word, so a bit set by mistake fails the case just as a missing one
        // does.
        EXPECT_EQ(tile->getFlags(), c.flags) << c.name;
        tile->clean();
    }
    // The switch belongs to the global game object, so it is turned off again for whatever runs
    // next.
    g_game.setFeature(Lmr::FeatureCorpsesWithoutTileFlag, false);
}

TEST_F(TileTest, CleanRemovesOnlyWhatStoodThere)
{
    g_game.enableTileThingLuaCallback(true);
    const TilePtr tile = tileAt(Position(100, 100, 7));
    tile->addThing(item(Ground), -1);
    tile->addThing(item(Ordinary), -1);
    tile->addThing(creature(), -1);
    tile->addThing(effect(1), -1);
    int removals = 0;
    // A handler that puts a new thing down for every one taken away.
    onEvent(tile, "onRemoveThing", [&](const ThingPtr&) {
        ++removals;
        tile->addThing(item(Ordinary), -1);
    });
    // The three stack things are removed and the handler puts down three new ones, which remain. A
    // loop that ran until the tile was empty would never end with such a handler.
    tile->clean();
    EXPECT_EQ(removals, 3);
    EXPECT_EQ(tile->getThingCount(), 3);
    // Effects stay.
    EXPECT_TRUE(tile->getEffectById(1));
}

TEST_F(TileTest, WalkAndShotQueries)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    // These are the answers of an empty tile: speed 100, colour 255, and not walkable since there
    // is no ground.
    EXPECT_EQ(tile->getGroundSpeed(), 100);
    EXPECT_FALSE(tile->isWalkable());
    EXPECT_EQ(tile->getMinimapColor(), 255);

    tile->addThing(item(ColouredGround), -1);
    EXPECT_EQ(tile->getGroundSpeed(), 150);
    EXPECT_EQ(tile->getMinimapColor(), 33);
    const auto monster = creature();
    tile->addThing(monster, -1);

    struct Case
    {
        bool invisible, passable, ignoreCreatures, walkable;
    };
    // A creature blocks only in the first row. Each further row turns on a single switch, and any
    // one of them is enough to open the tile.
    const Case cases[] = {
        {false, false, false, false},
        {true, false, false, true},
        {false, true, false, true},
        {false, false, true, true},
    };
    for (const Case& c : cases) {
        Outfit outfit;
        outfit.setCategory(c.invisible ? ThingCategoryEffect : ThingCategoryCreature);
        outfit.setId(c.invisible ? 0 : 1);
        outfit.setAuxId(c.invisible ? 13 : 0);
        monster->setOutfit(outfit, false);
        monster->setPassable(c.passable);
        EXPECT_EQ(tile->isWalkable(c.ignoreCreatures), c.walkable) << c.invisible << c.passable << c.ignoreCreatures;
    }
    tile->addThing(item(Blocking), -1);
    // Ignoring creatures does not help against an item that blocks.
    EXPECT_FALSE(tile->isWalkable(true));

    // Shots are measured from the local player.
    const TilePtr far = tileAt(Position(104, 100, 7));
    // Without a local player there is nothing to measure from, so the answer is false.
    EXPECT_FALSE(far->canShoot(0));
    const auto player = std::make_shared<LocalCreature>();
    g_game.setLocalPlayer(player);
    tile->addThing(player, -1);
    // The player stands at x 100 and the target at 104, a distance of 4. Zero sets no limit, 3 is
    // too short, and 4 is just enough because the limit is inclusive.
    EXPECT_TRUE(far->canShoot(0));
    EXPECT_FALSE(far->canShoot(3));
    EXPECT_TRUE(far->canShoot(4));
    // The wall stands at x 102, between the two, and stops the shot whatever the distance.
    tileAt(Position(102, 100, 7))->addThing(item(Wall), -1);
    EXPECT_FALSE(far->canShoot(0));
    EXPECT_TRUE(player->canShoot(0) == tile->canShoot(0));
}

TEST_F(TileTest, TopThingsForUseMoveAndLook)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    EXPECT_FALSE(tile->getTopThing());
    EXPECT_FALSE(tile->getTopUseThing());
    EXPECT_FALSE(tile->getTopMultiUseThing());

    const ItemPtr ground = item(Ground), splash = item(Splash);
    tile->addThing(ground, -1);
    tile->addThing(splash, -1);
    // Use passes over the splash and takes the ground, while look takes the splash itself. The
    // same stack can thus give different things to different clicks.
    EXPECT_EQ(tile->getTopUseThing(), ground);
    EXPECT_EQ(tile->getTopMultiUseThing(), ground);
    EXPECT_EQ(tile->getTopLookThing(), splash);
    tile->removeThing(splash);

    const ItemPtr fixed = item(Fixed);
    tile->addThing(fixed, -1);
    // An item that cannot be moved is passed over and the answer falls back to the ground,
    // although getTopThing still returns that item.
    EXPECT_EQ(tile->getTopMoveThing(), ground);
    EXPECT_EQ(tile->getTopThing(), fixed);
    const auto monster = creature();
    tile->addThing(monster, -1);
    EXPECT_EQ(tile->getTopCreature(), monster);
    EXPECT_EQ(tile->getTopMultiUseThing(), monster);
    EXPECT_TRUE(tile->isClickable());
    EXPECT_EQ(tile->getCreatures(), std::vector<CreaturePtr>{monster});
}

TEST_F(TileTest, ElevationFollowsRemovals)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    const ItemPtr first = item(Elevated), second = item(Elevated);
    tile->addThing(item(Ground), -1);
    tile->addThing(first, -1);
    tile->addThing(second, -1);
    EXPECT_TRUE(tile->hasElevation(2));
    // Each of the two items lifts by 8, so the sum is 16. hasElevation compares the number of
    // elevated items with its argument, which defaults to a value that one item satisfies.
    EXPECT_EQ(tile->getDrawElevation(), 16);
    EXPECT_TRUE(tile->hasElevatedItems());
    tile->removeThing(first);
    EXPECT_EQ(tile->getElevationCount(), 1);
    EXPECT_FALSE(tile->hasElevation(2));
    EXPECT_TRUE(tile->hasElevation());
    EXPECT_EQ(tile->getDrawElevation(), 8);
}

TEST_F(TileTest, EffectsKeepAListOfTheirOwn)
{
    g_appView.isForcedEffectOptimization = [] { return false; };
    const TilePtr tile = tileAt(Position(100, 100, 7));
    tile->addThing(item(Ground), -1);
    const EffectPtr first = effect(1), other = effect(2);
    tile->addThing(first, -1);
    tile->addThing(other, -1);
    // Effects are left out of the count and of the stack indices, so only the ground is counted.
    EXPECT_EQ(tile->getThingCount(), 1);
    EXPECT_EQ(tile->getEffectById(1), first);
    EXPECT_EQ(first->getPosition(), tile->getPosition());

    // The same effect again while the first is fresh is dropped.
    const EffectPtr again = effect(1);
    tile->addThing(again, -1);
    EXPECT_EQ(tile->getEffectById(1), first);
    // A dropped effect is never given a position, which tells it apart from one that joined.
    EXPECT_FALSE(again->getPosition().isDefined());

    // Once the first has shown long enough a second of the same id joins; the first found stays.
    advance(300);
    const EffectPtr late = effect(1);
    tile->addThing(late, -1);
    EXPECT_EQ(late->getPosition(), tile->getPosition());
    EXPECT_EQ(tile->getEffectById(1), late); // effects that are not on top go to the front

    // The first effect is still listed behind the newer one of the same id, so it is the object
    // that is removed, not the id. The second attempt finds nothing.
    EXPECT_TRUE(tile->removeThing(first));
    EXPECT_FALSE(tile->removeThing(first));
    EXPECT_FALSE(std::make_shared<Tile>(Position(1, 1, 7))->getEffectById(1));
    g_appView.isForcedEffectOptimization = [] { return true; };
}

TEST_F(TileTest, CoveredCacheKeepsFloorsApartAndSkipsFloorsOutsideIt)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    tile->addThing(item(Ground), -1);
    // A tile that covers another lies one step further in x and y for each floor it is higher,
    // hence 101, 101 on floor 6 above 100, 100 on floor 7.
    const TilePtr above = tileAt(Position(101, 101, 6));
    above->addThing(item(FullGround), -1);

    EXPECT_TRUE(tile->isCovered(6));
    EXPECT_TRUE(tile->isCovered(-1));
    // Counting from the tile's own floor, the roof on floor 6 is left out and nothing covers the
    // tile.
    EXPECT_FALSE(tile->isCovered(7));
    above->clean();
    // Cached for floor 6; a floor outside the cache is asked again every time.
    EXPECT_TRUE(tile->isCovered(6));
    EXPECT_FALSE(tile->isCovered(-1));

    // The computed mark of one floor is not the covered mark of another.
    const TilePtr low = tileAt(Position(50, 50, 14));
    // The order matters: the first question leaves its computed mark, and if that shared a bit
    // with the covered mark of floor 0, the second would wrongly return true.
    EXPECT_FALSE(low->isCovered(15));
    EXPECT_FALSE(low->isCovered(0));

    // With 21 floors the covered bit of floor 12 would leave the word: asked every time.
    g_gameConfig.setMapMaxZ(20);
    const TilePtr deep = tileAt(Position(200, 200, 18));
    // Six floors up means six steps in x and y, so 206, 206 on floor 12 lies over 200, 200 on
    // floor 18.
    const TilePtr roof = tileAt(Position(206, 206, 12));
    roof->addThing(item(FullGround), -1);
    EXPECT_TRUE(deep->isCovered(12));
    roof->clean();
    // The answer changes as soon as the roof is gone, unlike floor 6 above, which kept its cached
    // true.
    EXPECT_FALSE(deep->isCovered(12));
    EXPECT_FALSE(deep->isCompletelyCovered(12, false));
}

TEST_F(TileTest, TimerAndTexts)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    EXPECT_EQ(tile->getTimer(), 0);
    tile->setTimer(300001, Color::red);
    // A value over the limit is logged and refused, not cut down to 300000, so the timer stays at
    // 0. The limit itself is accepted.
    EXPECT_EQ(loggedCount("Max tile timer value is 300000 (300s)!"), 1);
    EXPECT_EQ(tile->getTimer(), 0);
    tile->setTimer(300000, Color::red);
    EXPECT_EQ(tile->getTimer(), 300000);

    tile->setTimer(2500, Color::red);
    EXPECT_EQ(tile->getTimer(), 2500);
    at(now() + 150);
    const Tile::TextPlacement timerOnly = tile->placeTexts(Point(200, 300));
    // Of 2500 ms 150 have passed, and the 2350 left are shown in seconds with one decimal as 2.4.
    EXPECT_EQ(timerOnly.timerText, "2.4");
    EXPECT_EQ(timerOnly.timer, Point(200, 300));
    EXPECT_FALSE(timerOnly.hasText);

    tile->setText("hello", Color::white);
    EXPECT_EQ(tile->getText(), "hello");
    const Tile::TextPlacement both = tile->placeTexts(Point(200, 300));
    // A single line sits on the given point. When timer and text are both there, the timer moves 8
    // up to 292 and the text 8 down to 308.
    EXPECT_EQ(both.timer, Point(200, 292));
    EXPECT_EQ(both.text, Point(200, 308));

    at(now() + 5000);
    EXPECT_EQ(tile->getTimer(), 0);
    const Tile::TextPlacement textOnly = tile->placeTexts(Point(200, 300));
    EXPECT_FALSE(textOnly.hasTimer);
    // With the timer run out the text moves back to the point itself.
    EXPECT_EQ(textOnly.text, Point(200, 300));

    // The tile is listed with the game map panel's view one server beat later, and withdrawn
    // by clean.
    static MapViewPtr panelView;
    // The view is static because the hook's lambda captures nothing and can still return it.
    panelView = std::make_shared<MapView>();
    const auto oldHook = g_appView.getGameMapView;
    g_appView.getGameMapView = [] { return panelView; };
    // The text was set before the hook was replaced, yet the tile appears in this view, so the
    // panel is looked up when the delayed step runs and not when the text is set.
    advance(50);
    EXPECT_EQ(panelView->getForegroundTiles(), std::vector<TilePtr>{tile});
    tile->clean();
    advance(50);
    EXPECT_TRUE(panelView->getForegroundTiles().empty());
    EXPECT_EQ(tile->getText(), "hello");
    // The old hook goes back before the view is released, so the hook never returns an emptied
    // pointer.
    g_appView.getGameMapView = oldHook;
    panelView.reset();
}

TEST_F(TileTest, TextTilesAnnouncedWithoutAMapPanelGoNowhere)
{
    static MapViewPtr otherView;
    otherView = std::make_shared<MapView>();
    const TilePtr tile = tileAt(Position(100, 100, 7));
    tile->setText("hello", Color::white);
    tile->setTimer(1000, Color::red);
    advance(50);
    // No panel: nothing listed anywhere, nothing failed.
    EXPECT_TRUE(otherView->getForegroundTiles().empty());
    EXPECT_EQ(tile->getText(), "hello");
    otherView.reset();
}

TEST_F(TileTest, CullingBeyondTheRightEdge)
{
    // left 8, top 6, right 9, bottom 7
    const uint32_t range = 8u | (6u << 8) | (9u << 16) | (7u << 24);
    // The tiles in the table lie at x 110, ten to the right of the camera where the range allows
    // nine, so they are just outside.
    const Position camera(100, 100, 7);
    struct Case
    {
        uint16_t thing; // 0: a creature
        uint32_t maskAfter;
        bool result;
    };
    // Out of view, an ordinary item loses all five bits, a lamp keeps 2, and a creature keeps 4, 8
    // and 16. The result tells whether any bit is left to draw.
    const Case cases[] = {
        {Ordinary, 0u, false},
        {Lamp, 2u, true},
        {0, 4u | 8u | 16u, true},
    };
    for (const Case& c : cases) {
        const TilePtr tile = std::make_shared<Tile>(Position(110, 100, 7));
        tile->addThing(c.thing ? ThingPtr(item(c.thing)) : ThingPtr(creature()), -1);
        uint32_t mask = 0x1f;
        EXPECT_EQ(tile->trimDrawFlags(mask, camera, range), c.result) << c.thing;
        EXPECT_EQ(mask, c.maskAfter) << c.thing;
        tile->clean();
    }
    // Inside the view nothing is trimmed; bits above 4 survive a cull.
    const TilePtr inside = std::make_shared<Tile>(Position(105, 103, 7));
    uint32_t mask = 0x1f;
    EXPECT_TRUE(inside->trimDrawFlags(mask, camera, range));
    EXPECT_EQ(mask, 0x1fu);
    const TilePtr outside = std::make_shared<Tile>(Position(80, 100, 7));
    // Twenty to the left is far beyond the range of 8. The empty tile loses the low five bits of
    // 0x3f, but 0x20 remains and so the result is still true.
    mask = 0x3f;
    EXPECT_TRUE(outside->trimDrawFlags(mask, camera, range));
    EXPECT_EQ(mask, 0x20u);
}

TEST_F(TileTest, SelectionMarksTheChosenThing)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    const ItemPtr ground = item(Ground), thing = item(Ordinary);
    tile->addThing(ground, -1);
    tile->addThing(thing, -1);
    tile->select(TileSelectType::Normal);
    EXPECT_TRUE(tile->isSelected());
    // Normal selection picks the ordinary item at index 1 over the ground, and the mark is set on
    // the thing itself, so unselect has to clear it there.
    EXPECT_EQ(tile->getSelectedElement(), 1);
    EXPECT_TRUE(thing->isMarked());
    tile->unselect();
    EXPECT_FALSE(tile->isSelected());
    EXPECT_FALSE(thing->isMarked());
    tile->removeThing(thing);
    tile->select(TileSelectType::WholeStack);
    // With the item gone the ground at index 0 is the only thing left to choose and to mark.
    EXPECT_EQ(tile->getSelectedElement(), 0);
    EXPECT_TRUE(ground->isMarked());
}

} // namespace
