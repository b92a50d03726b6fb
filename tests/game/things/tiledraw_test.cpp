// A tile's drawing order and lifts, recorded from the things it draws: draw orders by kind,
// ordinary items from the newest down, elevation lifting creatures but not top items, the
// walking creatures, and a large lying corpse drawing its neighbours' creatures and top items.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/values/appview.h"
#include "game/values/mapposinfo.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "game/worldtestenv.h"

using namespace world;

namespace {

// One recorded call: the name of the thing, the point it was given and the draw order the pool had
// at that moment.
struct Drawn
{
    std::string what;
    Point point;
    int order;
};
// Filled by the draw overrides below in call order and read by names() and find(). It is a global
// shared by the tests, so it is emptied around each test and before a second draw within one.
std::vector<Drawn> g_drawn;

// Reads whichever pool is selected at the time, so it relies on the selection made in SetUp.
int currentOrder() { return g_drawPool.getCurrentPool()->getDrawOrder(); }

// Takes a real item id, so the tile sorts and lifts it like a plain item of that id. Only draw is
// replaced: it records the call instead of painting.
class RecordingItem : public Item
{
public:
    RecordingItem(uint16_t id, std::string name) : m_name(std::move(name)) { setId(id); }
    void draw(const Point& dest, bool, LightSink*) override { g_drawn.push_back({m_name, dest, currentOrder()}); }

private:
    std::string m_name;
};

class RecordingEffect : public Effect
{
public:
    void draw(const Point& dest, bool, LightSink*) override { g_drawn.push_back({"effect", dest, currentOrder()}); }
};

// Records body and information apart, the latter under the name with " info" added, because the
// tile gives them different points when the creature is lifted.
class RecordingCreature : public Monster
{
public:
    explicit RecordingCreature(std::string name) : m_name(std::move(name)) {}
    void draw(const Point& dest, bool, LightSink*) override { g_drawn.push_back({m_name, dest, currentOrder()}); }
    void drawInformation(const MapPosInfo&, const Point& dest, uint32_t) override
    {
        g_drawn.push_back({m_name + " info", dest, currentOrder()});
    }

private:
    std::string m_name;
};

class TileDrawTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The world's classes come first, since the three recording classes are bound with Item,
        // Effect and Monster as their bases.
        registerWorldClasses();
        g_lua.registerBoundClass<RecordingItem, Item>();
        g_lua.registerBoundClass<RecordingEffect, Effect>();
        g_lua.registerBoundClass<RecordingCreature, Monster>();
        g_drawPool.init();
        g_drawPool.select(DrawPoolType::Map);
        g_drawPool.getCurrentPool()->resetState();
        g_drawn.clear();
    }
    void TearDown() override
    {
        g_drawn.clear();
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        WorldTest::TearDown();
    }

    static ThingPtr thing(uint16_t id, const char* name) { return std::make_shared<RecordingItem>(id, name); }
    static std::shared_ptr<RecordingCreature> being(const char* name)
    {
        auto c = std::make_shared<RecordingCreature>(name);
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(1);
        c->setOutfit(outfit, false);
        return c;
    }
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const Drawn& d : g_drawn)
            out.push_back(d.what);
        return out;
    }
    // Gives the first entry of that name, so one left from an earlier draw would hide the new one.
    // An absent name yields order -1 and point (-1, -1), which no test expects, so the comparison
    // fails instead of crashing. The reference points into g_drawn and must not be kept across a
    // change to it.
    static const Drawn& find(const std::string& what)
    {
        for (const Drawn& d : g_drawn)
            if (d.what == what)
                return d;
        static const Drawn none{"", Point(-1, -1), -1};
        return none;
    }

    MapPosInfo info;
};

// The things are added out of order at position -1, so the sequence seen comes from the tile's own
// sorting and drawing, not from the calls here.
TEST_F(TileDrawTest, LayersInOrderWithTheirDrawOrders)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    tile->addThing(thing(Ordinary, "older"), -1);
    tile->addThing(thing(Top, "top"), -1);
    tile->addThing(being("monster"), -1);
    tile->addThing(thing(Ground, "ground"), -1);
    tile->addThing(thing(Bottom, "bottom"), -1);
    tile->addThing(thing(Ordinary, "newer"), -1);
    tile->addThing(thing(Border, "border"), -1);
    auto e = std::make_shared<RecordingEffect>();
    e->setId(1);
    tile->addThing(e, -1);

    tile->draw(info, Point(64, 64), 0xffffffff);
    const std::vector<std::string> expected = {"ground",  "border",       "bottom", "older", "newer",
                                               "monster", "monster info", "effect", "top"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(find("ground").order, 0);
    EXPECT_EQ(find("border").order, 1);
    // Bottom items, creatures and effects share order 2; within it only the sequence of calls,
    // checked above, decides which lies on top.
    EXPECT_EQ(find("bottom").order, 2);
    EXPECT_EQ(find("monster").order, 2);
    EXPECT_EQ(find("effect").order, 2);
    // The tile puts the order back to 0 when it is done, so the next thing drawn in this pool does
    // not inherit a higher layer.
    EXPECT_EQ(currentOrder(), 0);
    EXPECT_EQ(tile->getLastDrawDest(), Point(64, 64));

    // Effects go on top while the application asks for it.
    g_appView.isDrawingEffectsOnTop = [] { return true; };
    g_drawn.clear();
    tile->draw(info, Point(64, 64), 0xffffffff);
    // The hook is global and outlives the test, so it is put back here; otherwise later draws
    // would find effects at order 3 instead of 2.
    g_appView.isDrawingEffectsOnTop = [] { return false; };
    EXPECT_EQ(find("effect").order, 3);
}

// Each elevated item moves what stands on it 8 pixels up and left: the crate is drawn at 64, the
// box at 56 and the monster at 48. The creature's information and the top item keep the tile's own
// point.
TEST_F(TileDrawTest, ElevationLiftsCreaturesButNotTopItems)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    tile->addThing(thing(Ground, "ground"), -1);
    tile->addThing(thing(Elevated, "crate"), -1);
    tile->addThing(thing(Elevated, "box"), -1);
    tile->addThing(thing(Top, "top"), -1);
    tile->addThing(being("monster"), -1);
    tile->draw(info, Point(64, 64), 1);
    // Ordinary items from the oldest (highest index) up.
    EXPECT_EQ(find("crate").point, Point(64, 64));
    EXPECT_EQ(find("box").point, Point(56, 56));
    EXPECT_EQ(find("monster").point, Point(48, 48));
    EXPECT_EQ(find("monster info").point, Point(64, 64));
    EXPECT_EQ(find("top").point, Point(64, 64));

    // The draw elevation stops at the configured maximum (24).
    for (int i = 0; i < 4; ++i)
        tile->addThing(thing(Elevated, "more"), -1);
    g_drawn.clear();
    tile->draw(info, Point(64, 64), 1);
    // Six elevated items would lift by 6 * 8 = 48; the limit cuts that to 24, and 64 - 24 = 40.
    EXPECT_EQ(find("monster").point, Point(40, 40));
}

TEST_F(TileDrawTest, ALargeLyingCorpseDrawsItsNeighboursCreaturesAndTopItems)
{
    const Position corner(100, 100, 7);
    const TilePtr corpseTile = tileAt(corner);
    corpseTile->addThing(thing(Ground, "ground"), -1);
    corpseTile->addThing(thing(Corpse, "corpse"), -1);
    const TilePtr left = tileAt(corner.translated(-1, 0)), up = tileAt(corner.translated(0, -1)),
                  upLeft = tileAt(corner.translated(-1, -1)), right = tileAt(corner.translated(1, 0));
    left->addThing(being("left monster"), -1);
    up->addThing(thing(Top, "up top"), -1);
    upLeft->addThing(being("up-left monster"), -1);
    right->addThing(being("right monster"), -1);

    // The corpse tile is prepared last and takes the drawing of creatures and top items away from
    // the tiles to its left, above and up-left. The right neighbour is outside the corpse's reach
    // and keeps its own.
    for (const TilePtr& t : {upLeft, up, left, right, corpseTile})
        t->prepareForView();
    EXPECT_FALSE(left->isDrawingTopAndCreatures());
    EXPECT_FALSE(up->isDrawingTopAndCreatures());
    EXPECT_FALSE(upLeft->isDrawingTopAndCreatures());
    EXPECT_TRUE(right->isDrawingTopAndCreatures());

    // These calls record nothing, yet each leaves its tile the point it was drawn at. The corpse
    // tile uses those points afterwards, so the neighbours have to be drawn before it.
    upLeft->draw(info, Point(0, 0), 1);
    up->draw(info, Point(32, 0), 1);
    left->draw(info, Point(0, 32), 1);
    EXPECT_TRUE(g_drawn.empty());
    corpseTile->draw(info, Point(32, 32), 1);
    const std::vector<std::string> expected = {
        "ground", "corpse", "up-left monster", "up-left monster info", "left monster", "left monster info", "up top"};
    EXPECT_EQ(names(), expected);
    // Each at its own tile's last point.
    EXPECT_EQ(find("up top").point, Point(32, 0));
    EXPECT_EQ(find("left monster").point, Point(0, 32));

    // Listed again without the corpse, the neighbours draw their own.
    corpseTile->clean();
    for (const TilePtr& t : {upLeft, up, left, corpseTile})
        t->prepareForView();
    EXPECT_TRUE(left->isDrawingTopAndCreatures());
}

TEST_F(TileDrawTest, TheLightPassDrawsNoThing)
{
    struct Lights : LightSink
    {
        void addLightSource(const Point& p, const Light& light, float) override { sources.push_back({p, light}); }
        std::vector<std::pair<Point, Light>> sources;
    } lights;
    const TilePtr tile = tileAt(Position(100, 100, 7));
    tile->addThing(item(Ground), -1);
    tile->addThing(item(Lamp), -1);
    tile->addThing(being("monster"), -1);
    tile->draw(info, Point(0, 0), 2, &lights);
    // Ground and lamp are plain items that record nothing, so the single entry speaks for the
    // monster: its information is still drawn in this pass, its body is not.
    EXPECT_EQ(names(), std::vector<std::string>{"monster info"});
}

} // namespace
