// Widgets attached to tiles and things: the owner's list, the map's registry, the events the
// widget hears, what destroying either side does, and where the map places the widgets.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/effects/attachableobject.h"
#include "game/values/appview.h"
#include "game/values/mapposinfo.h"
#include "game/view/mapview.h"
#include "game/worldtestenv.h"
#include "platform/window/platformwindow.h"
#include "ui/uiwidget.h"
#include "util/thread.h"

namespace {


class AttachedWidgetsTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        world::WorldTest::SetUp();
        registerWorldClasses();
        g_lua.registerBoundClass<UIWidget, LuaObject>();
    }
    void TearDown() override
    {
        g_appView = AppView();
        g_window->setDisplayDensity(1.0f);
        world::WorldTest::TearDown();
    }

    struct Heard
    {
        std::string event;
        std::string widget;
        LuaObjectPtr owner;
        bool destroyed; // whether the widget was destroyed when it heard it
    };

    // Records "onAttached" and "onDetached" of the widget into `heard`; `then` runs after.
    void listen(const UIWidgetPtr& widget, std::function<void(const std::string&)> then = {})
    {
        for (const char* event : {"onAttached", "onDetached"}) {
            const std::string name = event;
            const std::weak_ptr<UIWidget> weak = widget;
            g_lua.pushCppFunction([this, name, weak, then](LuaInterface* lua) {
                const UIWidgetPtr w = weak.lock();
                heard.push_back({name, w ? w->getId() : "", lua->toObject(2), w && w->isDestroyed()});
                if (then)
                    then(name);
                return 0;
            });
            widget->luaSetField(name);
        }
    }

    static UIWidgetPtr widget(const std::string& id)
    {
        auto w = std::make_shared<UIWidget>();
        w->setId(id);
        w->setDraggable(true);
        return w;
    }

    std::vector<Heard> heard;
};

const Position kWidgetPos(100, 100, 7);

TEST_F(AttachedWidgetsTest, AttachListsTheWidgetOnceAndTellsIt)
{
    const TilePtr tile = tileAt(kWidgetPos);
    const auto panel = widget("gameMapPanel");
    static UIWidgetPtr thePanel;
    thePanel = panel;
    g_appView.getGameMapWidget = [] { return thePanel; };

    EXPECT_TRUE(tile->getAttachedWidgets().empty());
    const auto w = widget("label");
    listen(w);
    tile->attachWidget(w);
    tile->attachWidget(w);
    tile->attachWidget(nullptr);

    ASSERT_EQ(tile->getAttachedWidgets().size(), 1u);
    EXPECT_TRUE(tile->isWidgetAttached(w));
    EXPECT_TRUE(g_map.isWidgetAttached(w));
    EXPECT_EQ(g_map.getAttachedWidgetCount(), 1u);
    EXPECT_FALSE(w->isDraggable());
    EXPECT_EQ(w->getParent(), panel);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event, "onAttached");
    EXPECT_EQ(heard[0].owner, tile);
    EXPECT_EQ(tile->getAttachedWidgetById("label"), w);
    EXPECT_FALSE(tile->getAttachedWidgetById("Label"));

    // A widget of another owner is refused and nothing changes.
    const ItemPtr other = item(world::Ordinary);
    other->attachWidget(w);
    EXPECT_TRUE(logged("Failed to attach widget label, this widget is already attached to map."));
    EXPECT_TRUE(other->getAttachedWidgets().empty());
    EXPECT_EQ(tile->getAttachedWidgets().size(), 1u);
    EXPECT_EQ(heard.size(), 1u);

    // The map's end takes the widget off the panel.
    g_map.clean();
    EXPECT_TRUE(w->isDestroyed());
    EXPECT_EQ(panel->getChildCount(), 0);
    // A panel that took a child keeps a layout, which holds it back until it is destroyed.
    panel->destroy();
    thePanel.reset();
}

TEST_F(AttachedWidgetsTest, DetachingTellsTheWidgetAndDestroysIt)
{
    struct Case
    {
        const char* how;
        std::function<bool(const TilePtr&, const UIWidgetPtr&)> detach;
        bool destroyedWhenHeard;
    };
    const Case cases[] = {
        {"detachWidget", [](const TilePtr& t, const UIWidgetPtr& w) { return t->detachWidget(w); }, false},
        {"detachWidgetById", [](const TilePtr& t, const UIWidgetPtr&) { return t->detachWidgetById("label"); }, false},
        {"destroyed",
         [](const TilePtr&, const UIWidgetPtr& w) {
             w->destroy();
             return true;
         },
         true},
        {"clearAttachedWidgets",
         [](const TilePtr& t, const UIWidgetPtr&) {
             t->clearAttachedWidgets(true);
             return true;
         },
         false},
    };
    for (const Case& c : cases) {
        heard.clear();
        const TilePtr tile = tileAt(kWidgetPos);
        const auto keep = widget("keep");
        const auto w = widget("label");
        tile->attachWidget(w);
        tile->attachWidget(keep);
        listen(w);
        EXPECT_TRUE(c.detach(tile, w)) << c.how;
        EXPECT_TRUE(w->isDestroyed()) << c.how;
        EXPECT_FALSE(g_map.isWidgetAttached(w)) << c.how;
        EXPECT_FALSE(tile->isWidgetAttached(w)) << c.how;
        ASSERT_EQ(heard.size(), 1u) << c.how;
        EXPECT_EQ(heard[0].event, "onDetached");
        EXPECT_EQ(heard[0].owner, tile);
        EXPECT_EQ(heard[0].destroyed, c.destroyedWhenHeard) << c.how;
        // A second time finds nothing.
        EXPECT_FALSE(tile->detachWidget(w)) << c.how;
        EXPECT_FALSE(tile->detachWidgetById("label")) << c.how;
        EXPECT_EQ(heard.size(), 1u) << c.how;
        EXPECT_FALSE(logged("two times")) << c.how;
        tile->clearAttachedWidgets(false);
    }
    // Nothing was ever attached here: no list is made.
    const ItemPtr bare = item(world::Ordinary);
    EXPECT_FALSE(bare->detachWidget(widget("x")));
    EXPECT_FALSE(bare->detachWidget(nullptr));
    EXPECT_FALSE(bare->detachWidgetById(""));
    EXPECT_TRUE(bare->getAttachedWidgets().empty());
}

// The registry forgets a widget before destroying it: handlers of the destruction find it gone.
TEST_F(AttachedWidgetsTest, RegistryForgetsBeforeDestroying)
{
    const TilePtr tile = tileAt(kWidgetPos);
    const auto w = widget("label");
    tile->attachWidget(w);
    bool listedWhileDestroyed = true;
    w->addDestroyCallback("probe", [&] { listedWhileDestroyed = g_map.isWidgetAttached(w); });
    EXPECT_TRUE(g_map.removeAttachedWidgetFromObject(w));
    EXPECT_FALSE(listedWhileDestroyed);
    EXPECT_FALSE(g_map.removeAttachedWidgetFromObject(w));
    EXPECT_FALSE(g_map.removeAttachedWidgetFromObject(nullptr));
}

// The map holds owners weakly: an owner let go dies, and its widgets go with it, silently.
TEST_F(AttachedWidgetsTest, OwnerLetGoDestroysItsWidgetsSilently)
{
    ItemPtr owner = item(world::Ordinary);
    const auto a = widget("a");
    const auto b = widget("b");
    owner->attachWidget(a);
    owner->attachWidget(b);
    listen(a);
    const std::weak_ptr<Item> watch = owner;
    owner.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(a->isDestroyed());
    EXPECT_TRUE(b->isDestroyed());
    EXPECT_EQ(g_map.getAttachedWidgetCount(), 0u);
    EXPECT_TRUE(heard.empty());
}

// Released on another thread (a draw task's list), the owner leaves its widgets to the logic
// thread's next poll.
TEST_F(AttachedWidgetsTest, OwnerReleasedOffTheLogicThreadPostsItsCleanUp)
{
    setLuaThreadId(getThreadId());
    ItemPtr owner = item(world::Ordinary);
    const auto w = widget("a");
    owner->attachWidget(w);
    std::thread drawTask([held = std::move(owner)]() mutable { held.reset(); });
    drawTask.join();
    EXPECT_FALSE(w->isDestroyed());
    // Destroyed meanwhile from Lua: the callback of the gone owner does nothing.
    w->destroy();
    g_dispatcher.poll();
    EXPECT_EQ(g_map.getAttachedWidgetCount(), 0u);
    EXPECT_FALSE(logged("two times"));

    ItemPtr second = item(world::Ordinary);
    const auto v = widget("b");
    second->attachWidget(v);
    std::thread drawTask2([held = std::move(second)]() mutable { held.reset(); });
    drawTask2.join();
    EXPECT_FALSE(v->isDestroyed());
    g_dispatcher.poll();
    EXPECT_TRUE(v->isDestroyed());
    EXPECT_EQ(g_map.getAttachedWidgetCount(), 0u);

    // A creature's information widget too.
    auto monster = creature();
    const auto info = widget("info");
    monster->setWidgetInformation(info);
    std::thread drawTask3([held = std::move(monster)]() mutable { held.reset(); });
    drawTask3.join();
    EXPECT_FALSE(info->isDestroyed());
    g_dispatcher.poll();
    EXPECT_TRUE(info->isDestroyed());
    EXPECT_EQ(g_map.getAttachedWidgetCount(), 0u);
    setLuaThreadId(-1);
}

// Handlers that detach or destroy widgets while the owner is detaching.
TEST_F(AttachedWidgetsTest, HandlersMayDetachAndDestroyDuringDetach)
{
    struct Case
    {
        const char* how;
        std::function<void(const TilePtr&, const UIWidgetPtr&)> run;
    };
    const Case cases[] = {
        {"detachWidget", [](const TilePtr& t, const UIWidgetPtr& w) { t->detachWidget(w); }},
        {"detachWidgetById", [](const TilePtr& t, const UIWidgetPtr&) { t->detachWidgetById("first"); }},
        {"destroy", [](const TilePtr&, const UIWidgetPtr& w) { w->destroy(); }},
        {"clear", [](const TilePtr& t, const UIWidgetPtr&) { t->clearAttachedWidgets(true); }},
        {"clean", [](const TilePtr& t, const UIWidgetPtr&) { t->clean(); }},
    };
    for (const Case& c : cases) {
        heard.clear();
        const TilePtr tile = tileAt(kWidgetPos);
        const auto first = widget("first");
        const auto second = widget("second");
        const auto third = widget("third");
        tile->attachWidget(first);
        tile->attachWidget(second);
        tile->attachWidget(third);
        // Leaving, the first takes the second with it and attaches a new one.
        const auto late = widget("late");
        listen(first, [&](const std::string& event) {
            if (event != "onDetached")
                return;
            second->destroy();
            tile->detachWidget(third);
            tile->attachWidget(late);
        });
        c.run(tile, first);
        EXPECT_TRUE(first->isDestroyed()) << c.how;
        EXPECT_TRUE(second->isDestroyed()) << c.how;
        EXPECT_TRUE(third->isDestroyed()) << c.how;
        ASSERT_EQ(tile->getAttachedWidgets().size(), 1u) << c.how;
        EXPECT_EQ(tile->getAttachedWidgets()[0], late) << c.how;
        EXPECT_EQ(g_map.getAttachedWidgetCount(), 1u) << c.how;
        tile->clearAttachedWidgets(false);
    }

    // A widget destroyed by its own "onAttached" handler leaves at once.
    const TilePtr tile = tileAt(kWidgetPos);
    const auto w = widget("brief");
    listen(w, [&](const std::string& event) {
        if (event == "onAttached")
            w->destroy();
    });
    tile->attachWidget(w);
    EXPECT_TRUE(tile->getAttachedWidgets().empty());
    EXPECT_EQ(g_map.getAttachedWidgetCount(), 0u);
}

TEST_F(AttachedWidgetsTest, MapCleaningsTakeTheWidgets)
{
    struct Case
    {
        const char* how;
        std::function<void()> run;
        bool heardDetached;
    };
    const Case cases[] = {
        {"cleanTile", [] { g_map.cleanTile(kWidgetPos); }, true},
        {"resetWorld", [] { g_map.resetWorld(); }, true},
        // Far from the centre the tile is dropped.
        {"unaware", [] { g_map.setCentralPosition(Position(1000, 1000, 7)); }, true},
    };
    for (const Case& c : cases) {
        heard.clear();
        g_map.setCentralPosition(Position(100, 100, 7));
        const TilePtr tile = tileAt(kWidgetPos);
        const auto w = widget("label");
        tile->attachWidget(w);
        listen(w);
        // The creature stands elsewhere: the widget's tile holds nothing but the widget.
        const Position beside(102, 100, 7);
        const auto monster = creature();
        monster->setPosition(beside, 0);
        g_map.addCreature(monster);
        g_map.addThing(monster, beside);
        const auto info = widget("info");
        monster->setWidgetInformation(info);
        c.run();
        EXPECT_TRUE(w->isDestroyed()) << c.how;
        EXPECT_TRUE(tile->getAttachedWidgets().empty()) << c.how;
        ASSERT_EQ(heard.size(), c.heardDetached ? 1u : 0u) << c.how;
        if (std::string(c.how) == "resetWorld") {
            EXPECT_TRUE(info->isDestroyed());
            EXPECT_EQ(g_map.getAttachedWidgetCount(), 0u);
        }
        monster->setWidgetInformation(nullptr);
        g_map.removeCreatureById(monster->getId());
        EXPECT_EQ(g_map.getAttachedWidgetCount(), 0u) << c.how;
    }
}

TEST_F(AttachedWidgetsTest, WidgetsFollowTheirObjectsOnTheView)
{
    const Position camera(100, 100, 7);
    const auto view = std::make_shared<MapView>();
    view->setCameraPosition(camera);
    // The camera's own tile is the view's virtual centre: (8, 6) tiles in.
    const Point centre(8 * 32, 6 * 32);
    MapPosInfo info;
    info.rect = Rect(10, 20, 600, 400);

    const TilePtr tile = tileAt(Position(101, 100, 7));
    const auto onTile = widget("tile");
    onTile->setRect(Rect(0, 0, 30, 12));
    onTile->setMarginLeft(5);
    onTile->setMarginRight(2);
    onTile->setMarginTop(1);
    tile->attachWidget(onTile);

    const auto monster = creature();
    monster->setPosition(camera, 0);
    const auto onCreature = widget("creature");
    onCreature->setRect(Rect(0, 0, 40, 8));
    monster->attachWidget(onCreature);

    const auto hidden = widget("hidden");
    hidden->setRect(Rect(7, 7, 4, 4));
    hidden->setVisible(false);
    tile->attachWidget(hidden);

    // A thing off the map has no position to follow.
    const auto offMap = widget("offmap");
    offMap->setRect(Rect(7, 7, 4, 4));
    const ItemPtr loose = item(world::Ordinary);
    loose->attachWidget(offMap);

    struct Case
    {
        float stretch;
        float density;
        Point tileCorner;
        Point creatureCorner;
    };
    const Case cases[] = {
        {1.0f, 1.0f, Point(centre.x + 32 + 10 + 3, centre.y + 20 + 1), Point(centre.x + 16 + 10, centre.y - 2 + 20)},
        {0.5f, 1.0f, Point((centre.x + 32) / 2 + 10 + 3, centre.y / 2 + 20 + 1),
         Point((centre.x + 16) / 2 + 10, (centre.y - 2) / 2 + 20)},
        // The window's display scale halves the corners.
        {1.0f, 2.0f, Point((centre.x + 32 + 13) / 2, (centre.y + 21) / 2),
         Point((centre.x + 26) / 2, (centre.y + 18) / 2)},
    };
    for (const Case& c : cases) {
        info.horizontalStretchFactor = info.verticalStretchFactor = c.stretch;
        g_window->setDisplayDensity(c.density);
        view->updateAttachedWidgets(info);
        EXPECT_EQ(onTile->getRect().topLeft(), c.tileCorner) << c.stretch << " " << c.density;
        EXPECT_EQ(onTile->getRect().size(), Size(30, 12));
        EXPECT_EQ(onCreature->getRect().topLeft(), c.creatureCorner) << c.stretch << " " << c.density;
        EXPECT_EQ(hidden->getRect().topLeft(), Point(7, 7));
        EXPECT_EQ(offMap->getRect().topLeft(), Point(7, 7));
    }
    g_window->setDisplayDensity(1.0f);
    tile->clearAttachedWidgets(false);
    monster->clearAttachedWidgets(false);
    loose->clearAttachedWidgets(false);
}

TEST_F(AttachedWidgetsTest, AWidgetOnACreatureRidesItsJumpAtTheViewsScale)
{
    // Placed before any pool is filled: the scale is the view's own (2 when it supersamples),
    // and the jump lifts the widget up and to the left like the creature.
    const Position camera(100, 100, 7);
    const auto monster = creature();
    monster->setPosition(camera, 0);
    const auto label = widget("label");
    label->setRect(Rect(0, 0, 40, 8));
    monster->attachWidget(label);

    struct Case
    {
        bool supersample;
        bool jumping;
        Point corner;
    };
    // The camera's tile starts (8, 6) tiles in; the widget sits 16 right and 2 above it (in
    // sprite pixels), and the view's rectangle starts at (10, 20).
    const Case cases[] = {
        {false, false, Point(8 * 32 + 16 + 10, 6 * 32 - 2 + 20)},
        {false, true, Point(8 * 32 + 16 - 20 + 10, 6 * 32 - 2 - 20 + 20)},
        {true, false, Point(8 * 64 + 32 + 10, 6 * 64 - 4 + 20)},
        {true, true, Point(8 * 64 + 32 - 40 + 10, 6 * 64 - 4 - 40 + 20)},
    };
    for (const Case& c : cases) {
        const auto view = std::make_shared<MapView>();
        view->setLimitVisibleDimension(false);
        view->setAntiAliasingMode(c.supersample ? Lmr::AntialiasingSupersample : Lmr::AntialiasingDisabled);
        view->setVisibleDimension(Size(15, 11));
        view->setCameraPosition(camera);
        ASSERT_EQ(view->getTileSize(), c.supersample ? 64 : 32);
        if (c.jumping) {
            monster->jump(20, 600);
            advance(300); // the top of the jump: 20 px
            ASSERT_NEAR(monster->getJumpOffset(), 20.0f, 0.01f);
        }
        MapPosInfo info = view->getScreenInfo();
        info.rect = Rect(10, 20, 600, 400);
        view->updateAttachedWidgets(info);
        EXPECT_EQ(label->getRect().topLeft(), c.corner)
            << (c.supersample ? "supersampled" : "plain") << (c.jumping ? ", jumping" : "");
        advance(600); // the jump is over
        ASSERT_EQ(monster->getJumpOffset(), 0.0f);
    }
    monster->clearAttachedWidgets(false);
}

} // namespace
