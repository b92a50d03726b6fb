// Attached effects on things and tiles: when they join and leave (events, durations, clears),
// the owner's hidden count, the creature's hooks, and their drawing: loop counts, the UI pass,
// oscillations, pulse and fade restoring the pool, and passes that only read the animation.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "game/effects/attachedeffect.h"
#include "game/values/gameconfig.h"
#include "game/values/mapposinfo.h"
#include "game/worldtestenv.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "support/png_writer.h"

namespace {

using namespace world;

// Runs attached effects against a clock the tests set and a dispatcher they poll by hand, so each
// attach, timer and frame falls on a known millisecond. Effects under test usually carry a light,
// and a draw that reaches them leaves a point in a light sink; the tests count or compare these
// points and need no pixels. Lua events set on an effect append to the fixture's log, which shows
// their number and order. The selected draw pool matters throughout, because it tells the effect
// which pass is drawing it and so whether its animation may advance.
struct LightRecorder : LightSink
{
    void addLightSource(const Point& p, const Light&, float) override { points.push_back(p); }
    std::vector<Point> points;
};

// Adds the draw pools and the Lua binding of effects to the world fixture. The current pool and
// the clock are global state, so each test starts from the Map pool and selects another where the
// pass matters.
class AttachedEffectTest : public WorldTest
{
protected:
    // The base fixture comes first because the bindings and pools are built on what it sets up.
    // AttachedEffect is bound to Lua here since record() stores its callbacks as fields on
    // effects.
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        g_lua.registerBoundClass<AttachedEffect, LuaObject>();
        g_drawPool.init();
        selectPool(DrawPoolType::Map);
    }
    // Undoes SetUp backwards: the current pool is let go before the pools are terminated, and the
    // world goes last.
    void TearDown() override
    {
        log.clear();
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        WorldTest::TearDown();
    }

    // Makes the pool current for the calling thread and resets its state, so that a scale or
    // opacity left by an earlier draw does not leak into the next one.
    static DrawPool* selectPool(DrawPoolType type)
    {
        g_drawPool.select(type);
        DrawPool* pool = g_drawPool.getCurrentPool();
        pool->resetState();
        return pool;
    }

    // Records the named events of an effect by name into `log`.
    void record(const AttachedEffectPtr& effect, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            // The lambda keeps its own copy of the name, as it runs long after this loop has
            // ended. It also holds the fixture's address, so it must not run once the fixture is
            // gone.
            const std::string event = name;
            g_lua.pushCppFunction([this, event](LuaInterface* lua) {
                // The owner comes as the argument.
                log.push_back(event + (lua->stackSize() >= 2 && !lua->isNil(2) ? "" : " without owner"));
                return 0;
            });
            // Takes the function just pushed off the Lua stack and stores it under the event's
            // name, where the effect looks for its handler.
            effect->luaSetField(event);
        }
    }

    // Goes through the checked factory, which gives null for an id or category outside the thing
    // types; callers here pass ids that the test world has.
    static AttachedEffectPtr effectOf(uint16_t id = 1, ThingCategory category = ThingCategoryEffect)
    {
        return AttachedEffect::create(id, category);
    }

    // A lit effect: whether a draw reached its placing shows as a light at the owner's point.
    static AttachedEffectPtr litEffect(uint16_t id = 1, ThingCategory category = ThingCategoryEffect)
    {
        AttachedEffectPtr e = effectOf(id, category);
        Light light;
        light.intensity = 3;
        e->setLight(light);
        return e;
    }

    // Draws the owner once into the current pool and counts the lights. This is a real draw: under
    // the Map pool it can advance phases and use up loops, so a call made just to look also
    // changes the effect.
    static size_t drawnLights(AttachableObject& owner, bool onTop = false)
    {
        LightRecorder lights;
        owner.drawAttachedEffect(Point(64, 64), Point(64, 64), &lights, onTop);
        return lights.points.size();
    }

    // An RGBA image of that size written to the work directory; its resource path.
    std::string image(const std::string& name, uint32_t w, uint32_t h)
    {
        fixtures::PngSpec spec;
        spec.width = w;
        spec.height = h;
        // Four bytes per pixel, all 255, give opaque white. Widening w first keeps the product out
        // of 32-bit arithmetic.
        spec.samples.assign(size_t(w) * h * 4, 255);
        put(name + ".png", fixtures::writePng(spec));
        return "/" + name + ".png";
    }

    // Shared by all handlers set through record(), so it shows the order across effects as well as
    // the count.
    std::vector<std::string> log;
};

// ---------------------------------------------------------------------------------------------
// joining and leaving

TEST_F(AttachedEffectTest, AnEffectWithADurationJoinsAtTheNextPollAndLeavesWhenItRunsOut)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    const AttachedEffectPtr e = effectOf();
    e->setDuration(500);
    record(e, {"onAttach", "onDetach"});

    tile->attachEffect(e);
    EXPECT_TRUE(log.empty()) << "onAttach ran inside attachEffect";
    ASSERT_EQ(tile->getAttachedEffects().size(), 1u);
    g_dispatcher.poll();
    EXPECT_EQ(log, std::vector<std::string>{"onAttach"});

    // One millisecond short of the 500 the effect may stay; the next step reaches it exactly,
    // which pins the limit from both sides.
    advance(499);
    EXPECT_EQ(tile->getAttachedEffects().size(), 1u);
    advance(1);
    EXPECT_TRUE(tile->getAttachedEffects().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"onAttach", "onDetach"}));

    // Detached by hand first: the timer finds nothing.
    log.clear();
    tile->attachEffect(e);
    advance(100);
    EXPECT_TRUE(tile->detachEffect(e));
    // The timer of the second attach is due at 100 + 400 = 500 ms, when the effect is already
    // gone. It must not raise a second onDetach, and the extra 100 ms would show a late one.
    advance(400);
    advance(100);
    EXPECT_EQ(log, (std::vector<std::string>{"onAttach", "onDetach"}));
    EXPECT_FALSE(tile->detachEffect(e));
}

TEST_F(AttachedEffectTest, TheFirstOfEqualEntriesLeavesAlone)
{
    const ItemPtr owner = item(Ordinary);
    const AttachedEffectPtr e = effectOf();
    record(e, {"onDetach"});
    owner->attachEffect(e);
    // The same effect may be attached twice and makes two entries. A detach removes one entry and
    // raises one onDetach.
    owner->attachEffect(e);
    ASSERT_EQ(owner->getAttachedEffects().size(), 2u);
    EXPECT_TRUE(owner->detachEffect(e));
    EXPECT_EQ(owner->getAttachedEffects().size(), 1u);
    EXPECT_EQ(log, std::vector<std::string>{"onDetach"});

    // Lookups by id take the earlier of two.
    const AttachedEffectPtr a = effectOf(), b = effectOf();
    // This id is the key of the lookups and is separate from the thing id, which is 1 for both
    // effects.
    a->setId(7);
    b->setId(7);
    owner->attachEffect(a);
    owner->attachEffect(b);
    EXPECT_EQ(owner->getAttachedEffectById(7), a);
    EXPECT_TRUE(owner->detachEffectById(7));
    EXPECT_EQ(owner->getAttachedEffectById(7), b);
    EXPECT_FALSE(owner->detachEffectById(8));
    EXPECT_EQ(owner->getAttachedEffectById(8), nullptr);
}

TEST_F(AttachedEffectTest, ClearsRaiseOnDetachPerEntryUnlessSilenced)
{
    for (const bool silent : {true, false}) {
        log.clear();
        const TilePtr tile = tileAt(Position(100, 100, 7));
        std::vector<AttachedEffectPtr> effects;
        for (int i = 0; i < 3; ++i) {
            effects.push_back(effectOf());
            record(effects.back(), {"onDetach"});
            tile->attachEffect(effects.back());
        }
        // onDetach runs inside the clear, unlike onAttach, which waits for a poll: the log is
        // checked below with no poll between.
        tile->clearAttachedEffects(silent);
        EXPECT_TRUE(tile->getAttachedEffects().empty()) << silent;
        EXPECT_EQ(log.size(), silent ? 0u : 3u) << silent;
    }
}

TEST_F(AttachedEffectTest, TemporaryAndPermanentClearsKeepTheOthersInOrder)
{
    const ItemPtr owner = item(Ordinary);
    std::vector<AttachedEffectPtr> effects;
    // Alternating kinds put a removed entry between two kept ones, so a clear that skips an entry
    // after erasing, or reorders the rest, would fail.
    for (const bool permanent : {true, false, true, false}) {
        effects.push_back(effectOf());
        effects.back()->setPermanent(permanent);
        owner->attachEffect(effects.back());
    }
    owner->clearTemporaryAttachedEffects();
    EXPECT_EQ(owner->getAttachedEffects(), (std::vector<AttachedEffectPtr>{effects[0], effects[2]}));
    // The list is now effects 0, 2, 1; clearing the permanent ones must take both leading entries
    // and leave the last.
    owner->attachEffect(effects[1]);
    owner->clearPermanentAttachedEffects();
    EXPECT_EQ(owner->getAttachedEffects(), std::vector<AttachedEffectPtr>{effects[1]});
}

TEST_F(AttachedEffectTest, TheHiddenCountFallsOnlyForEntriesThatRaisedIt)
{
    // The flag may change while the effect is attached, so each case gives it at both ends. An
    // entry has to remember whether it raised the count when it joined; reading the flag again at
    // the leave would lower a count it had not raised, or leave one raised.
    struct Case
    {
        const char* name;
        bool hideAtAttach;
        bool hideAtDetach;
        int countAttached;
        int countAfter;
    };
    const Case cases[] = {
        {"hiding", true, true, 1, 0},
        {"made hiding after its attach", false, true, 0, 0}, // once wrapped to 255
        {"no longer hiding at its leave", true, false, 1, 0},
        {"never hiding", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto owner = creature();
        const AttachedEffectPtr e = effectOf();
        e->setHideOwner(c.hideAtAttach);
        owner->attachEffect(e);
        EXPECT_EQ(owner->getOwnerHiddenCount(), c.countAttached) << c.name;
        e->setHideOwner(c.hideAtDetach);
        owner->detachEffect(e);
        EXPECT_EQ(owner->getOwnerHiddenCount(), c.countAfter) << c.name;
    }

    // Two hiding effects need two leaves.
    const auto owner = creature();
    const AttachedEffectPtr a = effectOf(), b = effectOf();
    a->setHideOwner(true);
    b->setHideOwner(true);
    owner->attachEffect(a);
    owner->attachEffect(b);
    owner->detachEffect(a);
    EXPECT_TRUE(owner->isOwnerHidden());
    // A silent clear skips the events but still has to lower the count for b, or the owner would
    // stay hidden with no effects left.
    owner->clearAttachedEffects(true);
    EXPECT_FALSE(owner->isOwnerHidden());
}

TEST_F(AttachedEffectTest, ACreatureCountsWalkSwitchesTurnsItsEffectsAndSwapsItsOutfit)
{
    const auto c = creature();
    // A diagonal set before the attach, so that attaching has to turn SouthWest into West by
    // itself, with no later turn to help.
    c->setDirection(Lmr::SouthWest);

    const AttachedEffectPtr calm = effectOf();
    calm->setDisableWalkAnimation(true);
    c->attachEffect(calm);
    EXPECT_TRUE(c->isDisabledWalkAnimation());
    c->detachEffect(calm);
    EXPECT_FALSE(c->isDisabledWalkAnimation());

    // A creature-type effect takes the four-way direction on attach and on every turn; an
    // effect-type one keeps its own.
    const AttachedEffectPtr outfitLike = effectOf(1, ThingCategoryCreature);
    const AttachedEffectPtr plain = effectOf();
    plain->setDirection(Lmr::North);
    c->attachEffect(outfitLike);
    c->attachEffect(plain);
    EXPECT_EQ(outfitLike->getDirection(), Lmr::West);
    c->setDirection(Lmr::SouthEast);
    EXPECT_EQ(outfitLike->getDirection(), Lmr::East);
    EXPECT_EQ(plain->getDirection(), Lmr::North);
    c->clearAttachedEffects(true);

    // A transforming effect wears its thing type as the outfit until it leaves.
    const AttachedEffectPtr morph = effectOf(2, ThingCategoryCreature);
    morph->setTransform(true);
    c->attachEffect(morph);
    // The outfit is checked after a poll, as the change need not happen inside attachEffect. The
    // way back is immediate: the old outfit is expected right after detachEffect.
    g_dispatcher.poll();
    EXPECT_EQ(c->getOutfit().getId(), 2);
    EXPECT_TRUE(c->getOutfit().isTemporary());
    c->detachEffect(morph);
    EXPECT_EQ(c->getOutfit().getId(), 1);
    EXPECT_FALSE(c->getOutfit().isTemporary());
}

// ---------------------------------------------------------------------------------------------
// drawing

TEST_F(AttachedEffectTest, ALoopOfTwoDrawsTwoCyclesAndLeavesAtTheNextPoll)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    const AttachedEffectPtr e = litEffect();
    e->setLoop(2);
    record(e, {"onDetach"});
    tile->attachEffect(e);
    g_dispatcher.poll();

    // Ten phases of 75 ms; a frame every 10 ms. The phase returns to 0 after each cycle.
    const int ticks = g_gameConfig.getEffectTicksPerFrame();
    int64_t firstHidden = -1;
    // The limit of 4 cycles, 3000 ms, is twice what two loops need and stops the search if the
    // effect is drawn without end. Steps of 10 ms are well below a phase of 75 ms, so no phase is
    // skipped.
    for (int64_t t = 0; t <= 4 * 10 * ticks && firstHidden < 0; t += 10) {
        at(100'000 + t);
        if (drawnLights(*tile) == 0)
            firstHidden = t;
    }
    ASSERT_GE(firstHidden, 0) << "drawn for ever";
    // With 75 ms phases the effect must vanish after 1350 ms, when the second cycle's last phase
    // starts, and by 1500 ms, when that cycle ends.
    EXPECT_GT(firstHidden, 2 * 9 * ticks);
    EXPECT_LE(firstHidden, 2 * 10 * ticks);
    // A loop count of 0 means finished: the effect is no longer drawn but stays in the list until
    // the dispatcher runs, so the list does not change while a draw walks it.
    EXPECT_EQ(e->getLoop(), 0);
    EXPECT_EQ(tile->getAttachedEffects().size(), 1u) << "detached while drawing";
    g_dispatcher.poll();
    EXPECT_TRUE(tile->getAttachedEffects().empty());
    EXPECT_EQ(log, std::vector<std::string>{"onDetach"});
}

TEST_F(AttachedEffectTest, OnlyTheMapPassCountsLoopsAndAdvancesThePhase)
{
    const ItemPtr owner = item(Ordinary);
    const AttachedEffectPtr e = litEffect();
    e->setLoop(1);
    owner->attachEffect(e);
    const int ticks = g_gameConfig.getEffectTicksPerFrame();

    // The light and UI passes draw the effect through its whole cycle and past it: they read
    // the animation without moving it on.
    for (const DrawPoolType pass : {DrawPoolType::Light, DrawPoolType::Foreground}) {
        // The map draw comes first on purpose: it marks the effect as one the map pass animates.
        // Without it the Foreground pass may advance the animation itself, as the next test shows.
        selectPool(DrawPoolType::Map);
        ASSERT_EQ(drawnLights(*owner), 1u);
        selectPool(pass);
        // Read after the map draw, since that draw may move the start.
        const int64_t start = e->getAnimationStart();
        // Twelve phases are 900 ms, more than the 750 ms of a full cycle, so a pass that counted
        // loops would bring the loop count of 1 down to 0.
        for (int64_t t = 0; t <= 12 * ticks; t += 10) {
            at(now() + 10);
            drawnLights(*owner);
        }
        EXPECT_EQ(e->getAnimationStart(), start) << int(pass);
        EXPECT_EQ(e->getLoop(), 1) << int(pass);
    }
}

TEST_F(AttachedEffectTest, AnOwnerDrawnOnlyInAWidgetStillAnimates)
{
    const ItemPtr owner = item(Ordinary);
    const AttachedEffectPtr e = litEffect();
    e->setLoop(1);
    owner->attachEffect(e);
    selectPool(DrawPoolType::Foreground);
    const int ticks = g_gameConfig.getEffectTicksPerFrame();
    // No map draw has touched this effect, so the Foreground pass has to move it on. One cycle
    // would do; three are allowed before the test gives up.
    for (int64_t t = 0; t <= 3 * 10 * ticks && e->getLoop() != 0; t += 10) {
        at(now() + 10);
        drawnLights(*owner);
    }
    EXPECT_EQ(e->getLoop(), 0);
}

TEST_F(AttachedEffectTest, DrawingFollowsTheDirectionsOnTopAndTheUIFlag)
{
    const TilePtr tile = tileAt(Position(100, 100, 7));
    const AttachedEffectPtr e = litEffect();
    // Each direction has its own on-top flag, and a draw call takes just the effects whose flag
    // for their current direction equals its onTop argument. Each effect therefore shows in one of
    // the two calls.
    e->setOnTopByDir(Lmr::East, true);
    tile->attachEffect(e);

    e->setDirection(Lmr::North);
    EXPECT_EQ(drawnLights(*tile, false), 1u);
    EXPECT_EQ(drawnLights(*tile, true), 0u);
    e->setDirection(Lmr::East);
    EXPECT_EQ(drawnLights(*tile, false), 0u);
    EXPECT_EQ(drawnLights(*tile, true), 1u);

    // Back to a direction that is not on top, or the default onTop = false of the counts below
    // would miss the effect for the wrong reason.
    e->setDirection(Lmr::North);
    e->setCanDrawOnUI(false);
    selectPool(DrawPoolType::Foreground);
    EXPECT_EQ(drawnLights(*tile), 0u);
    selectPool(DrawPoolType::Map);
    EXPECT_EQ(drawnLights(*tile), 1u);

    // A transforming effect draws nothing, not even its children.
    const AttachedEffectPtr child = litEffect();
    // The child has a light of its own, so drawing it under a transforming parent would show in
    // the count.
    e->attachEffect(child);
    e->setTransform(true);
    EXPECT_EQ(drawnLights(*tile), 0u);
}

TEST_F(AttachedEffectTest, ATileDrawsItsEffectsUnderAndOverItsThingsAndTheirLights)
{
    // The effects' lights and the item's own draw land in one log, in drawing order.
    static std::vector<std::string>* order = nullptr;
    // A local class cannot use the function's automatic variables, hence the static pointer to the
    // log.
    struct OrderLights : LightSink
    {
        void addLightSource(const Point& p, const Light&, float) override
        {
            order->push_back("light at " + std::to_string(p.x));
        }
    };
    // The override logs and does not call the base, so the item adds one entry and no light of its
    // own.
    class MarkedItem : public Item
    {
    public:
        void draw(const Point&, bool, LightSink*) override { order->push_back("item"); }
    };
    g_lua.registerBoundClass<MarkedItem, Item>();
    std::vector<std::string> seen;
    order = &seen;

    const TilePtr tile = tileAt(Position(100, 100, 7));
    auto thing = std::make_shared<MarkedItem>();
    thing->setId(Ordinary);
    tile->addThing(thing, -1);
    const AttachedEffectPtr under = litEffect(), over = litEffect();
    over->setOnTop(true);
    tile->attachEffect(under);
    tile->attachEffect(over);

    OrderLights lights;
    MapPosInfo info;
    tile->draw(info, Point(64, 64), 0xffffffff, &lights);
    EXPECT_EQ(seen, (std::vector<std::string>{"light at 64", "item", "light at 64"}));

    seen.clear();
    // The light pass logs both effects, the one below and the one above, at the point given to
    // this call, and no item draw.
    tile->drawLight(info, Point(32, 32), &lights);
    EXPECT_EQ(seen, (std::vector<std::string>{"light at 32", "light at 32"}));
    // The static outlives seen, so it must not keep pointing at it.
    order = nullptr;
}

TEST_F(AttachedEffectTest, TheLightPassSkipsAnItemWithoutLightButNotTheLightsOfItsEffects)
{
    // The light pass passes over the type of an item that gives no light; what the item carries
    // still shines, on the tile and through the item's own light call.
    const TilePtr tile = tileAt(Position(100, 100, 7));
    // Made directly, because this local's name hides the fixture's item() helper.
    const ItemPtr item = Item::create(Ordinary);
    tile->addThing(item, -1);
    item->attachEffect(litEffect());
    // Guards the premise: if this item type gave light, the points below would not tell the item's
    // light from the effect's.
    ASSERT_FALSE(item->getThingType()->hasLight());

    LightRecorder lights;
    MapPosInfo info;
    tile->drawLight(info, Point(32, 32), &lights);
    EXPECT_EQ(lights.points, std::vector<Point>{Point(32, 32)});

    lights.points.clear();
    item->drawLight(Point(64, 96), &lights);
    EXPECT_EQ(lights.points, std::vector<Point>{Point(64, 96)});
    // A null sink is allowed and the call then adds nothing, so the count stays at 1.
    item->drawLight(Point(64, 96), nullptr);
    EXPECT_EQ(lights.points.size(), 1u);
}

TEST_F(AttachedEffectTest, PulseAndFadeGiveBackTheScaleAndOpacityTheyFound)
{
    const std::string path = image("dot", 4, 4);
    DrawPool* pool = g_drawPool.getCurrentPool();
    AttachedEffectPtr e = std::make_shared<AttachedEffect>();
    e->setTexture(path, true);
    e->setPulse(0, 20, 100);
    e->setFade(10, 50, 100);
    // Both waves start when they are set; 15 ms in, each has left its starting value, so the draw
    // has a changed scale and opacity to put back.
    at(now() + 15);
    // Neither value is the default of 1, so a draw that reset the pool instead of restoring what
    // it found would fail.
    pool->setScale(0.75f);
    pool->setOpacity(0.4f);
    e->draw(Point(0, 0), false, nullptr, true);
    EXPECT_FLOAT_EQ(pool->getScale(), 0.75f);
    EXPECT_FLOAT_EQ(pool->getScaleFactor(), 1.0f) << "the pulse leaves the pool's transform alone";
    EXPECT_FLOAT_EQ(pool->getOpacity(), 0.4f);
    pool->resetScale();
}

TEST_F(AttachedEffectTest, OscillationValuesFollowATriangleWave)
{
    // The wave rises from the minimum by the height and falls back. Speed 100 gives one unit per
    // ms, 200 one per 2 ms: height 10 at 13 ms is 20 - 13 = 7, and at speed 200 after 10 ms it is
    // 5. The scale shrinks minimum and height but not time, so at 0.5 the peak is 5 at 5 ms and
    // the wave is back at 0 by 10 ms. Minimum 3 and height 1 at scale 0.4 become 1 and 0, a wave
    // with no length that must not be divided by.
    struct Case
    {
        uint8_t minimum, height;
        uint16_t speed;
        float scale;
        int64_t elapsed;
        int value;
    };
    const Case
        cases[] =
            {
                {0, 10, 100, 1.0f, 0, 0},   {0, 10, 100, 1.0f, 7, 7}, {0, 10, 100, 1.0f, 13, 7},
                {5, 10, 100, 1.0f, 10, 15}, {0, 10, 100, 0.5f, 5, 5}, {0, 10, 100, 0.5f, 10, 0},
                {3, 1, 100, 0.4f, 1, 1}, // a period of 0: the minimum alone
                {0, 10, 200, 1.0f, 10, 5},
            };
    for (const Case& c : cases) {
        AttachedEffect::Oscillation o;
        o.minimum = c.minimum, o.height = c.height, o.speed = c.speed;
        // Starts the timer as if the elapsed time had already passed, so the clock need not move
        // between cases.
        o.timer.restart(int(c.elapsed));
        EXPECT_EQ(AttachedEffect::oscillationValue(o, c.scale), c.value)
            << int(c.minimum) << " " << int(c.height) << " " << c.speed << " " << c.scale << " " << c.elapsed;
    }
}

TEST_F(AttachedEffectTest, AnItemHiddenByItsEffectDrawsNothingAndCarriesItsEffectsIntoClones)
{
    const ItemPtr owner = item(Ordinary);
    const AttachedEffectPtr e = litEffect();
    owner->attachEffect(e);
    LightRecorder lights;
    owner->draw(Point(10, 10), true, &lights);
    EXPECT_EQ(lights.points.size(), 1u);

    const ItemPtr copy = owner->clone();
    // Compares pointers: the clone holds the same effect objects in a list of its own, which the
    // clear below proves.
    EXPECT_EQ(copy->getAttachedEffects(), owner->getAttachedEffects());
    copy->clearAttachedEffects(true);
    EXPECT_EQ(owner->getAttachedEffects().size(), 1u) << "the clone shares the list";

    const AttachedEffectPtr hiding = effectOf();
    hiding->setHideOwner(true);
    owner->attachEffect(hiding);
    lights.points.clear();
    // The lit effect is still attached, so an empty result means that hiding the owner also stops
    // the drawing of its effects.
    owner->draw(Point(10, 10), true, &lights);
    EXPECT_TRUE(lights.points.empty());
    // The hidden count has to be copied along with the list; otherwise the clone would show itself
    // while carrying a hiding effect.
    EXPECT_TRUE(owner->clone()->isOwnerHidden());
}

TEST_F(AttachedEffectTest, AllPassesDrawTheSameEffectsAtOnce)
{
    // The map pass on this thread, the light, foreground-map and UI passes on their own, as
    // the parallel draw tasks do while the logic thread fills the map pool.
    const TilePtr tile = tileAt(Position(100, 100, 7));
    const ItemPtr owner = item(Ordinary);
    const std::string path = image("spark", 8, 8);
    for (int i = 0; i < 8; ++i) {
        AttachedEffectPtr e = i % 2 ? litEffect() : std::make_shared<AttachedEffect>();
        if (i % 2 == 0)
            e->setTexture(path, true);
        // Effects 1 and 5 get a finite loop so the map pass has counting to do while the others
        // read. The test lasts 20 x 40 = 800 ms, about one cycle, so 50 loops cannot run out and
        // all 8 effects must remain.
        e->setLoop(int8_t(i % 4 == 1 ? 50 : -1));
        e->setBounce(0, 10, 100);
        e->setFade(10, 50, 200);
        e->setPulse(0, 5, 100);
        e->attachEffect(litEffect());
        (i < 4 ? static_cast<AttachableObject&>(*tile) : *owner).attachEffect(e);
    }
    g_dispatcher.poll();

    // Each call has its own light sink and selects its own pool, so the tile, the item and their
    // effects are what the threads share.
    const auto drawAll = [&](DrawPoolType pass, int frames) {
        g_drawPool.select(pass);
        LightRecorder lights;
        for (int f = 0; f < frames; ++f) {
            g_drawPool.getCurrentPool()->resetState();
            for (AttachableObject* o :
                 {static_cast<AttachableObject*>(tile.get()), static_cast<AttachableObject*>(owner.get())}) {
                o->drawAttachedEffect(Point(32, 32), Point(32, 32), &lights, false);
                o->drawAttachedEffect(Point(32, 32), Point(32, 32), &lights, true);
                o->drawAttachedLightEffect(Point(32, 32), &lights);
            }
            lights.points.clear();
        }
        g_drawPool.select(DrawPoolType::Last);
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> tasks;
        // The pass is captured by value because the loop variable may have changed or gone when
        // the thread starts; drawAll by reference is fine, as it outlives the joins.
        for (const DrawPoolType pass : {DrawPoolType::Light, DrawPoolType::ForegroundMap, DrawPoolType::Foreground})
            tasks.emplace_back([&, pass] { drawAll(pass, 10); });
        drawAll(DrawPoolType::Map, 10);
        // All drawing ends before the clock moves and the dispatcher runs, as both may change what
        // the passes read.
        for (std::thread& t : tasks)
            t.join();
        at(now() + 40);
        g_dispatcher.poll();
    }
    selectPool(DrawPoolType::Map);
    EXPECT_EQ(tile->getAttachedEffects().size() + owner->getAttachedEffects().size(), 8u);
}

// ---------------------------------------------------------------------------------------------
// instances

TEST_F(AttachedEffectTest, CreateRefusesIdsAndCategoriesOutsideTheThingTypes)
{
    // The category is a plain int so that the table can hold values outside the enum, and is cast
    // at the call.
    struct Case
    {
        uint16_t id;
        int category;
        bool valid;
    };
    const Case cases[] = {{0, 2, false}, {5, 4, false}, {5, 255, false},    {41, 2, false},
                          {1, 2, true},  {1, 1, true},  {Ordinary, 0, true}};
    for (const Case& c : cases) {
        g_logger.clearHistory();
        const AttachedEffectPtr e = AttachedEffect::create(c.id, ThingCategory(c.category));
        EXPECT_EQ(e != nullptr, c.valid) << c.id << " " << c.category;
        // The whole text is matched, id and category included, so a change to the wording of this
        // message has to be made here too.
        const std::string line = fmt::format(
            "AttachedEffectManager::getInstance({}, {}): invalid thing with id or category.", c.id, c.category);
        EXPECT_EQ(loggedCount(line), c.valid ? 0 : 1) << c.id << " " << c.category;
        if (e) {
            // The defaults of a new effect: -1 loops without end, at normal speed and full
            // opacity.
            EXPECT_EQ(e->getLoop(), -1);
            EXPECT_FLOAT_EQ(e->getSpeed(), 1.0f);
            EXPECT_EQ(e->getOpacity(), 100);
        }
    }
}

TEST_F(AttachedEffectTest, SettersClampWhatTheyCannotHold)
{
    // One input goes to both setters, which keep hundredths with different tops: 3.0 is 300, held
    // to 255 as a speed and to 100 as an opacity. Fractions are cut, not rounded (0.009 is 0.9, so
    // 0), and NaN gives 0. Huge values have to be limited before the conversion to an integer,
    // which is undefined when the value does not fit.
    struct Case
    {
        float in;
        int speed;   // stored hundredths
        int opacity; // stored percent
    };
    const Case cases[] = {{1.5f, 150, 100},      {3.0f, 255, 100},  {0.5f, 50, 50}, {-1.0f, 0, 0},
                          {std::nanf(""), 0, 0}, {1e30f, 255, 100}, {0.009f, 0, 0}};
    for (const Case& c : cases) {
        AttachedEffect e;
        e.setSpeed(c.in);
        e.setOpacity(c.in);
        // Rounded because the getter returns a float, and 0.5 x 100 or the like may land just
        // beside the whole number.
        EXPECT_EQ(std::lround(e.getSpeed() * 100), c.speed) << c.in;
        EXPECT_EQ(e.getOpacity(), c.opacity) << c.in;
    }
    AttachedEffect e;
    e.setDirection(Lmr::Direction(9));
    EXPECT_EQ(e.getDirection(), Lmr::NorthWest);
    e.setDirection(Lmr::Direction(200));
    EXPECT_EQ(e.getDirection(), Lmr::NorthWest);
    e.setDrawOrder(200);
    EXPECT_EQ(e.getDrawOrder(), DrawOrder::Fifth);
    // The direction selects an entry in a table, so 200 must land on the last one, NorthWest, and
    // not write past the end.
    e.setDirOffset(Lmr::Direction(200), 3, 4, true);
    EXPECT_TRUE(e.getDirEntry(Lmr::NorthWest).onTop);
}

TEST_F(AttachedEffectTest, AnEffectCannotHoldItselfAndClonesShareChildrenNotAnimation)
{
    const AttachedEffectPtr e = effectOf();
    const AttachedEffectPtr child = effectOf();
    e->attachEffect(child);
    e->attachEffect(e);
    // A cycle through the child is refused like the direct one before it; either would make
    // drawing the children recurse without end.
    child->attachEffect(e);
    EXPECT_EQ(e->getChildren().size(), 1u);
    EXPECT_TRUE(child->getChildren().empty());
    EXPECT_EQ(loggedCount("the child holds this effect"), 2);

    e->setLoop(3);
    at(now() + 250);
    const AttachedEffectPtr copy = e->clone();
    EXPECT_EQ(copy->getChildren(), e->getChildren());
    EXPECT_EQ(copy->getLoop(), 3);
    // The test clock stands still between calls, so the clone's start can be compared exactly. The
    // original started 250 ms earlier and keeps its start.
    EXPECT_EQ(copy->getAnimationStart(), now());
    EXPECT_NE(e->getAnimationStart(), now());
}

TEST_F(AttachedEffectTest, AnInvalidThingIdLogsOncePerEffect)
{
    AttachedEffect e;
    // setThing accepts the id as given, unlike create(), so the bad id comes to light at the first
    // lookup.
    e.setThing(900, ThingCategoryEffect);
    g_logger.clearHistory();
    // Type lookups can happen on every frame; the effect has to remember that it reported the
    // failure, or the log would fill up.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(e.getThingType(), nullptr);
    EXPECT_EQ(g_logger.getHistory().size(), 1u);
}

} // namespace
