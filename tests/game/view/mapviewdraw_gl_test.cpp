// The map view's drawing passes on Mesa's software renderer, read back from the map pool's frame
// buffer: tiles of one diagonal in order with the walking-creature look-ahead, a floor faded to
// nothing ending the pass, the shadow over the floors below the camera, the draw-flag set, the
// shader switch and its fade, the cursor rules, the highlight, the crosshair and the
// static-text point. Thing types and sprites come from our own writers.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/mouse/mouse.h"
#include "app/runtime/eventdispatcher.h"
#include "game/effects/statictext.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/tile.h"
#include "game/view/mapshaderstate.h"
#include "game/view/lightview.h"
#include "game/view/mapview.h"
#include "graphics/fontmanager.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "platform/window/headlesswindow.h"
#include "support/allocationwatch.h"
#include "support/mapframe.h"
#include "support/ttf_writer.h"

// Last: the GL headers bring X11 macros.
#include "game/mappoolglenv.h"

namespace {

// Item ids of the fixture world.
enum : uint16_t
{
    MvGround = 100,    // green ground
    MvRed = 101,       // red ordinary item
    MvBlue = 102,      // blue ordinary item
    MvContainer = 103, // container
    MvUsable = 104,    // usable
    MvCorpse = 105,    // container and lying corpse
    MvLamp = 106,      // light 3 of colour 215
    MvRoof = 107,      // full ground
};

// A window that hands out cursor ids, remembers the cursor shown and lets the test place the
// mouse.
class CursorWindow : public HeadlessWindow
{
public:
    int internalLoadMouseCursor(const PixelImage&, const Point&) override { return m_nextId++; }
    void setMouseCursor(int id) override { shown = id; }
    void restoreMouseCursor() override { shown = -2; }
    void placeMouse(const Point& p) { m_mousePosition.store(p); }

    int shown = -100;

private:
    int m_nextId = 1;
};

// An item that notes when it is drawn.
std::vector<std::string> g_mvDrawn;
class NotedItem : public Item
{
public:
    NotedItem(uint16_t id, std::string name) : m_name(std::move(name)) { setId(id); }
    void draw(const Point&, bool, LightSink*) override { g_mvDrawn.push_back(m_name); }

private:
    std::string m_name;
};

class MapViewDrawGlTest : public MapPoolGlTest
{
protected:
    void SetUp() override
    {
        MapPoolGlTest::SetUp();
        if (IsSkipped())
            return;
        g_dispatcher.init();
        g_mainDispatcher.init();
        // The map listens once, to the window installed when it is first set up: set it up on
        // the suite's lasting window, not on this fixture's own one, which goes at tear-down.
        g_map.init();
        m_oldWindow = g_window.get();
        g_window.install(m_window);
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Item, Thing>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Monster, Creature>();
        g_lua.registerBoundClass<Npc, Creature>();
        g_lua.registerBoundClass<Tile, AttachableObject>();

        thingfile::File file;
        using thingfile::Bytes;
        file.items = {record(thingfile::Group{}, Bytes().u8(0).u16(150)),
                      record(thingfile::Group{}),
                      record(thingfile::Group{}),
                      record(thingfile::Group{}, Bytes().u8(4)),
                      record(thingfile::Group{}, Bytes().u8(254)),
                      record(thingfile::Group{}, Bytes().u8(4).u8(27)),
                      record(thingfile::Group{}, Bytes().u8(22).u16(3).u16(215)),
                      record(thingfile::Group{}, Bytes().u8(0).u16(150).u8(31))};
        for (size_t i = 0; i < file.items.size(); ++i)
            file.items[i].groups[0].sprites = {uint32_t(i < 3 ? i + 1 : 3)};
        file.creatures.push_back(record(thingfile::Group{}));
        file.creatures[0].groups[0].sprites = {3};
        loadAssets(
            {spritefile::solid(32, 0, 255, 0), spritefile::solid(32, 255, 0, 0), spritefile::solid(32, 0, 0, 255)},
            file);

        view = std::make_shared<MapView>();
        g_mainDispatcher.poll(); // the frame buffer takes the view's size
        g_mvDrawn.clear();
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            view.reset();
            g_map.clean();
            g_mainDispatcher.poll();
            g_mainDispatcher.shutdown();
            g_dispatcher.shutdown();
            g_window.install(*m_oldWindow);
            g_shaders.clearNow();
            g_mouse.clearCursors();
        }
        MapPoolGlTest::TearDown();
    }

    static TilePtr put(const Position& pos, uint16_t id)
    {
        const TilePtr& tile = g_map.getOrCreateTile(pos);
        tile->addThing(Item::create(id), -1);
        return tile;
    }

    // Camera, rectangle and cache for a frame, then the map pass.
    void drawAt(const Position& camera, bool highlightAllowed = false)
    {
        view->setCameraPosition(camera);
        view->updateRect(Rect(0, 0, 480, 352));
        view->preLoad();
        frame([&] { view->drawFloor(highlightAllowed); });
    }

    // The frame-buffer point of the centre of a tile for a camera at (100, 100, z): the
    // camera's tile starts at (8, 6) tiles, upper floors one tile up and left per floor.
    static Point centreOf(int x, int y, int dz = 0)
    {
        return Point((x - 100 + 8 + dz) * 32 + 16, (y - 100 + 6 + dz) * 32 + 16);
    }

    static bool nearPixel(const Pixel& a, const Pixel& b)
    {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 1)
                return false;
        return true;
    }

    // The window point of the centre of a tile for that camera: the view shows the frame buffer
    // from one tile in.
    static Point windowPointOf(int x, int y) { return centreOf(x, y) - Point(32, 32); }

    CursorWindow m_window;
    PlatformWindow* m_oldWindow = nullptr;
    MapViewPtr view;
};

} // namespace

TEST_F(MapViewDrawGlTest, DrawFlagsFollowTheSwitches)
{
    struct Case
    {
        bool names, bars, mana, harmony;
        uint32_t flags;
    };
    for (const Case c : {Case{true, true, true, true, 61}, Case{false, false, false, false, 1},
                         Case{true, false, false, false, 9}, Case{false, true, false, true, 37}}) {
        view->setDrawNames(c.names);
        view->setDrawHealthBars(c.bars);
        view->setDrawManaBar(c.mana);
        view->setDrawHarmony(c.harmony);
        EXPECT_EQ(view->getDrawFlags(), c.flags) << c.names << c.bars << c.mana << c.harmony;
    }
}

TEST_F(MapViewDrawGlTest, ADiagonalWaitsForTheNeighboursThatHoldWalkingCreatures)
{
    // A, B and C on one diagonal (B up-right of A, C up-right of B): the cache lists A, B, C.
    const Position a(99, 101, 7), b(100, 100, 7), c(101, 99, 7);
    struct Case
    {
        std::vector<Position> walking;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {{}, {"A", "B", "C"}},
        {{b}, {"B", "A", "C"}},
        {{c}, {"A", "C", "B"}},
        {{b, c}, {"C", "B", "A"}},
    };
    for (const Case& k : cases) {
        g_map.clean();
        for (const auto& [pos, name] : {std::pair{a, "A"}, {b, "B"}, {c, "C"}})
            g_map.getOrCreateTile(pos)->addThing(std::make_shared<NotedItem>(MvRed, name), -1);
        std::vector<CreaturePtr> walkers;
        for (const Position& pos : k.walking) {
            walkers.push_back(std::make_shared<Creature>());
            g_map.getTile(pos)->addWalkingCreature(walkers.back());
        }
        g_mvDrawn.clear();
        drawAt(Position(100, 100, 7));
        EXPECT_EQ(g_mvDrawn, k.order) << k.walking.size();
        for (size_t i = 0; i < walkers.size(); ++i)
            g_map.getTile(k.walking[i])->removeWalkingCreature(walkers[i]);
    }
}

TEST_F(MapViewDrawGlTest, AFloorFadedToNothingEndsThePass)
{
    // A roof over the camera hides floor 6; in mode Fade the hidden floor stays cached while it
    // fades, and at level 0 the pass stops there.
    put(Position(100, 100, 7), MvGround);
    put(Position(101, 101, 7), MvGround);
    put(Position(100, 100, 6), MvGround);
    put(Position(101, 101, 6), MvGround);
    put(Position(103, 103, 6), MvRed);
    put(Position(104, 104, 5), MvBlue);
    view->setFloorViewMode(Lmr::FloorViewFade);
    view->setFloorFading(500);
    drawAt(Position(100, 100, 7));

    ASSERT_EQ(view->getCachedFirstVisibleFloor(), 7);
    ASSERT_FALSE(view->getFloorCache(6).tiles.empty());
    EXPECT_EQ(view->getFadeLevel(6), 0.0f);
    EXPECT_EQ(pixel(centreOf(101, 101).x, centreOf(101, 101).y), Green);
    const Point red = centreOf(103, 103, -1);
    const Point blue = centreOf(104, 104, -2);
    EXPECT_NE(pixel(red.x, red.y), Red);
    EXPECT_NE(pixel(blue.x, blue.y), Blue);
}

TEST_F(MapViewDrawGlTest, TheShadowDarkensOnlyTheFloorsBelowTheCamera)
{
    // Camera underground on floor 8: floors 8 to 10 are visible; the shadow lies over floor 9
    // and below, under floor 8.
    put(Position(101, 101, 8), MvRed);
    put(Position(102, 102, 9), MvGround);
    struct Case
    {
        float intensity;
        Pixel below;
    };
    for (const Case c : {Case{0.0f, Green}, Case{0.5f, {0, 127, 0}}, Case{1.0f, {0, 0, 0}}}) {
        view->setShadowFloorIntensity(c.intensity);
        drawAt(Position(100, 100, 8));
        const Point lower = centreOf(102, 102, 1);
        const Point camera = centreOf(101, 101);
        EXPECT_TRUE(nearPixel(pixel(lower.x, lower.y), c.below)) << c.intensity;
        EXPECT_EQ(pixel(camera.x, camera.y), Red) << c.intensity;
    }
}

TEST_F(MapViewDrawGlTest, NoShadowWhenTheCameraFloorIsTheLowestDrawn)
{
    put(Position(101, 101, 7), MvGround);
    view->setShadowFloorIntensity(0.5f);
    drawAt(Position(100, 100, 7));
    ASSERT_EQ(view->getFloorMax(), 7);
    const Point p = centreOf(101, 101);
    EXPECT_EQ(pixel(p.x, p.y), Green);
}

TEST_F(MapViewDrawGlTest, ShaderSwitchFadesOutThenIn)
{
    const auto a = std::make_shared<PainterShaderProgram>();
    const auto x = std::make_shared<PainterShaderProgram>();
    ASSERT_TRUE(g_shaders.registerShader("a", a));
    ASSERT_TRUE(g_shaders.registerShader("x", x));
    view->setCameraPosition(Position(100, 100, 7));
    MapShaderState& state = *view->getShaderState();
    PainterShaderProgramPtr program;
    const auto opacityAt = [&](int64_t ms) {
        g_clock.setMicros(g_clock.micros() + ms * 1000);
        return state.step(program);
    };

    // No fade-out: the first shader is current at once.
    view->setShader("a", 0.0f, 0.0f);
    g_mainDispatcher.poll();
    EXPECT_EQ(view->getShader(), a);
    EXPECT_FALSE(view->isSwitchingShader());
    EXPECT_EQ(opacityAt(0), 1.0f);

    // "x" with a fade-in of 0.5 s and a fade-out of 1 s: "a" fades out over one second...
    view->setShader("x", 0.5f, 1.0f);
    g_mainDispatcher.poll();
    EXPECT_TRUE(view->isSwitchingShader());
    EXPECT_EQ(view->getNextShader(), x);
    EXPECT_FLOAT_EQ(opacityAt(0), 1.0f);
    EXPECT_EQ(program, a);
    EXPECT_FLOAT_EQ(opacityAt(500), 0.5f);
    EXPECT_FLOAT_EQ(opacityAt(500), 0.0f);
    EXPECT_TRUE(view->isSwitchingShader());
    // ... then "x" takes over and fades in over half a second.
    EXPECT_FLOAT_EQ(opacityAt(10), 0.0f);
    EXPECT_EQ(program, x);
    EXPECT_EQ(view->getShader(), x);
    EXPECT_EQ(view->getNextShader(), nullptr);
    EXPECT_FALSE(view->isSwitchingShader());
    EXPECT_FLOAT_EQ(opacityAt(250), 0.5f);
    EXPECT_FLOAT_EQ(opacityAt(250), 1.0f);
    EXPECT_FLOAT_EQ(opacityAt(1000), 1.0f);

    // The current shader's name again does nothing, not even a restart of the fade.
    view->setShader("x", 0.5f, 1.0f);
    g_mainDispatcher.poll();
    EXPECT_FALSE(view->isSwitchingShader());
    EXPECT_FLOAT_EQ(opacityAt(0), 1.0f);

    // A switch without fade-in: once the fade-out has run past its end the opacity is 0, never
    // below.
    view->setShader("a", 0.0f, 1.0f);
    g_mainDispatcher.poll();
    EXPECT_FLOAT_EQ(opacityAt(1500), 0.0f);
    EXPECT_EQ(program, a);

    // An unknown name switches to no shader (here without fade-out: at once).
    view->setShader("nothing", 0.0f, 0.0f);
    g_mainDispatcher.poll();
    EXPECT_EQ(view->getShader(), nullptr);
    EXPECT_FLOAT_EQ(opacityAt(0), 1.0f);
}

TEST_F(MapViewDrawGlTest, TheCursorRulesApplyInOrder)
{
    PixelImage image;
    image.frames.push_back({Size(2, 2), std::vector<uint8_t>(16, 255), 0});
    const Position p(101, 101, 7);
    const TilePtr tile = put(p, MvGround);
    view->setCameraPosition(Position(100, 100, 7));
    view->updateRect(Rect(0, 0, 480, 352));
    view->preLoad();

    const auto cursorOf = [&](const char* name) { return g_mouse.getCursorId(name); };
    const auto shownFor = [&] {
        m_window.shown = -100;
        view->updateMouseCursor(p);
        return m_window.shown;
    };

    // Nothing loaded: the window's own cursor.
    EXPECT_EQ(shownFor(), -2);
    for (const char* name : {"default", "walk", "pointinghand", "containercursor", "quicklootcursor", "attack"})
        g_mouse.addCursor(name, image, Point(0, 0));
    EXPECT_EQ(shownFor(), cursorOf("walk"));

    tile->addThing(Item::create(MvUsable), -1);
    EXPECT_EQ(shownFor(), cursorOf("pointinghand"));
    tile->addThing(Item::create(MvContainer), -1);
    EXPECT_EQ(shownFor(), cursorOf("containercursor"));
    tile->addThing(Item::create(MvCorpse), -1);
    EXPECT_EQ(shownFor(), cursorOf("containercursor"));
    g_game.enableFeature(Lmr::GameFeature(83));
    EXPECT_EQ(shownFor(), cursorOf("quicklootcursor"));
    g_game.disableFeature(Lmr::GameFeature(83));

    // A monster comes first; an NPC's "talk" is not loaded, so the next rules answer.
    const auto monster = std::make_shared<Monster>();
    tile->addThing(monster, -1);
    EXPECT_EQ(shownFor(), cursorOf("attack"));
    tile->removeThing(monster);
    const auto npc = std::make_shared<Npc>();
    tile->addThing(npc, -1);
    EXPECT_EQ(shownFor(), cursorOf("containercursor"));
    tile->removeThing(npc);

    // With cursor animations off only "default" is shown.
    view->setCursorAnimations(false);
    EXPECT_EQ(shownFor(), cursorOf("default"));

    // A cursor pushed by someone else is left alone.
    view->setCursorAnimations(true);
    ASSERT_TRUE(g_mouse.pushCursor("walk"));
    EXPECT_EQ(shownFor(), -100);
    g_mouse.popCursor("walk");
}

TEST_F(MapViewDrawGlTest, HighlightTargetsOffOnlyRecordThePosition)
{
    const Position p(101, 101, 7);
    const TilePtr tile = put(p, MvGround);
    view->setCameraPosition(Position(100, 100, 7));
    view->updateRect(Rect(0, 0, 480, 352));
    view->preLoad();

    view->setHighlight(p);
    EXPECT_EQ(view->getHighlightPosition(), p);
    EXPECT_EQ(view->getHighlightTile(), nullptr);
    EXPECT_FALSE(tile->isSelected());

    // Switching targets on clears what was recorded and selects nothing until the mouse moves.
    view->setDrawHighlightTarget(true);
    EXPECT_FALSE(view->getHighlightPosition().isValid());
    EXPECT_EQ(view->getHighlightTile(), nullptr);
    EXPECT_FALSE(tile->isSelected());
    view->onMouseMove(p);
    EXPECT_EQ(view->getHighlightTile(), tile);
    EXPECT_TRUE(tile->isSelected());

    // The map pass with the mouse outside the view clears it.
    m_window.placeMouse(Point(2000, 2000));
    frame([&] { view->drawFloor(true); });
    EXPECT_EQ(view->getHighlightTile(), nullptr);
    EXPECT_FALSE(tile->isSelected());
    // Inside and allowed: the tile under the mouse.
    m_window.placeMouse(windowPointOf(101, 101));
    frame([&] { view->drawFloor(true); });
    EXPECT_EQ(view->getHighlightTile(), tile);
    EXPECT_TRUE(tile->isSelected());
}

TEST_F(MapViewDrawGlTest, AnUnknownCrosshairIsLoggedAndDrawsNothing)
{
    put(Position(101, 101, 7), MvGround);
    view->setCrosshairTexture("/no/such/crosshair.png");
    m_window.placeMouse(windowPointOf(101, 101));
    drawAt(Position(100, 100, 7));
    const Point p = centreOf(101, 101);
    EXPECT_EQ(pixel(p.x, p.y), Green);
    view->setCrosshairTexture("");
    EXPECT_EQ(view->getCrosshairTexture(), nullptr);
}

TEST_F(MapViewDrawGlTest, StaticTextPointsAreDividedByTheTextScale)
{
    struct Case
    {
        Point absolute;
        float scale;
        Point point;
    };
    for (const Case c : {Case{Point(400, 300), 2.0f, Point(200, 150)}, Case{Point(400, 300), 1.0f, Point(400, 300)},
                         Case{Point(90, 30), 1.5f, Point(60, 20)}})
        EXPECT_EQ(MapView::staticTextPoint(c.absolute, c.scale), c.point) << c.scale;
}

TEST_F(MapViewDrawGlTest, TheForegroundPassLeavesThePoolUnscaled)
{
    view->setCameraPosition(Position(100, 100, 7));
    view->updateRect(Rect(0, 0, 480, 352));
    view->preLoad();
    float after = 0.0f;
    g_drawPool.preDraw(DrawPoolType::ForegroundMap, [&] {
        view->drawForeground(Rect(0, 0, 480, 352));
        after = g_drawPool.getScaleFactor();
    });
    EXPECT_EQ(after, 1.0f);
}

TEST_F(MapViewDrawGlTest, TheLightPassMarksShadesAfterTheLightsOfTheFloorsBelow)
{
    // Camera underground on floor 8: a lamp on floor 9, a roof tile on floor 8 and a lamp beside
    // it. Floor 9 goes first: the roof's shade mark counts the lamp below, so that lamp does not
    // reach it; the lamp of floor 8 comes after the mark.
    put(Position(101, 101, 9), MvGround)->addThing(Item::create(MvLamp), -1);
    const Position roof(102, 102, 8);
    put(roof, MvRoof);
    put(Position(103, 102, 8), MvGround)->addThing(Item::create(MvLamp), -1);
    g_map.setLight(Light{0, 215});
    view->setCameraPosition(Position(100, 100, 8));
    view->setDrawLights(true);
    view->setMinimumAmbientLight(0.0f);
    view->updateRect(Rect(0, 0, 480, 352));
    view->preLoad();
    ASSERT_TRUE(view->isDrawingLights());

    LightView& light = *view->getLightView();
    g_drawPool.preDraw(DrawPoolType::Light, [&] {
        light.clear();
        view->drawLights();
    });
    ASSERT_EQ(light.getSources().size(), 2u);
    const Point below = view->getScreenPoint(Position(101, 101, 9));
    const Point beside = view->getScreenPoint(Position(103, 102, 8));
    const int t = view->getTileSize();
    EXPECT_EQ(light.getSources()[0].center, below + Point(t / 2 - 1, t / 2 - 1));
    EXPECT_EQ(light.getSources()[1].center, beside + Point(t / 2 - 1, t / 2 - 1));
    const Point p = view->getScreenPoint(roof);
    const size_t index = size_t(p.y / light.getTileSize()) * size_t(light.getMapSize().width()) +
                         size_t(p.x / light.getTileSize());
    ASSERT_LT(index, light.getShades().size());
    EXPECT_EQ(light.getShades()[index], 1u);
}

// Once its lists, buffers and texts have reached their size, a frame of a scene that goes on as
// it was (the same tiles, a creature standing with its name and health bar, one walking a step
// with its own, a lamp, a text over them) builds every pool on the heap's old blocks: counted
// through the sanitizer's hook over a steady frame, the map, creature-information, light and
// foreground fills make no allocation at all, while the walker's pixels move from frame to
// frame so that the map's picture is handed over anew.
TEST_F(MapViewDrawGlTest, ASteadyFrameBuildsWithoutTouchingTheHeap)
{
    if (!allocationwatch::install())
        GTEST_SKIP() << "allocations are counted through the address sanitizer's hook";
    g_textDispatcher.init();

    ttfwriter::FontSpec font;
    for (uint32_t c = 32; c < 127; ++c)
        font.glyphs.push_back({c, 600, 50, 0, 550, 700});
    AssetTest::put("fonts/box.ttf", ttfwriter::makeFont(font));
    AssetTest::put("data/setup.luml", "font\n  creature-text: /fonts/box.ttf|11\n  static-text: /fonts/box.ttf|11\n");
    g_fonts.init();
    g_gameConfig.init();
    g_gameConfig.loadFonts();
    ASSERT_TRUE(g_gameConfig.getCreatureNameFont());

    for (int y = 96; y <= 104; ++y)
        for (int x = 94; x <= 106; ++x)
            put(Position(uint16_t(x), uint16_t(y), 7), (x + y) % 3 ? MvGround : MvRed);
    put(Position(99, 99, 7), MvLamp);
    g_map.setLight(Light{0, 215});
    const auto creature = [](uint32_t id, const std::string& name) {
        const auto c = std::make_shared<Creature>();
        c->setId(id);
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(1);
        c->setOutfit(outfit, false);
        c->setName(name);
        c->setHealthPercent(60);
        return c;
    };
    const CreaturePtr standing = creature(0x10000001, "Ann Standing");
    g_map.addThing(standing, Position(101, 100, 7));
    const CreaturePtr walker = creature(0x10000002, "Bo Walking");
    walker->setSpeed(100); // a step of 1.5 s on this ground: still under way when the frames are counted
    const Position from(98, 101, 7), to(99, 101, 7);
    g_map.addThing(walker, to);
    walker->walk(from, to);
    const auto text = std::make_shared<StaticText>();
    text->addMessage("Ann", Lmr::MessageMode(1), "hello there");
    g_map.addStaticText(text, Position(101, 100, 7));

    view->setDrawNames(true);
    view->setDrawHealthBars(true);
    view->setDrawLights(true);
    view->setMinimumAmbientLight(0.2f);
    view->setCameraPosition(Position(100, 100, 7));
    const Rect rect(0, 0, 480, 352);
    const auto build = [&] { support::buildMapFrame(*view, rect); };
    // The clock moves on between frames, and the walk's and the texts' events run there.
    const auto between = [] {
        g_clock.setMicros(g_clock.micros() + 50'000);
        g_dispatcher.poll();
        g_textDispatcher.poll();
    };
    for (int warm = 0; warm < 6; ++warm) {
        between();
        build();
        g_drawPool.draw();
    }

    ASSERT_TRUE(walker->isWalking());
    for (int steady = 0; steady < 2; ++steady) {
        between();
        const int walked = walker->getWalkedPixels();
        const size_t allocations = allocationwatch::countDuring(build);
        EXPECT_EQ(allocations, 0u) << "steady frame " << steady;
        // Not an empty frame: the map's picture was handed over with the walker moved on, and
        // the names, bars and text were queued.
        EXPECT_TRUE(g_drawPool.get(DrawPoolType::Map)->isFrameReady());
        EXPECT_FALSE(g_drawPool.get(DrawPoolType::CreatureInformation)->getReadyList().empty());
        EXPECT_FALSE(g_drawPool.get(DrawPoolType::ForegroundMap)->getReadyList().empty());
        g_drawPool.draw();
        between();
        EXPECT_NE(walker->getWalkedPixels(), walked) << "steady frame " << steady;
    }
    g_map.clean();
    g_textDispatcher.poll();
    g_textDispatcher.shutdown();
}
