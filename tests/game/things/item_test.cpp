// Items: identity, the sprite pattern chosen by count, fluid, hook and position, the subtype,
// the duration countdown, the animation phase and cloning. Effects: how long they stay, when a
// new one may join a tile, and their patterns.

#include <gtest/gtest.h>

#include <utility>

#include "game/values/appview.h"
#include "game/values/gameconfig.h"
#include "game/thingtexturetestenv.h"
#include "game/worldtestenv.h"

using namespace world;

namespace {

using ItemTest = WorldTest;

TEST_F(ItemTest, IdsOutsideTheItemTypesGiveZero)
{
    // An id outside the item types still yields an object, never null, but its id is 0 and it
    // cannot be drawn. ItemCount is the first id past the end; -5 and 70000 do not fit in 16 bits.
    EXPECT_EQ(item(Ground)->getId(), Ground);
    EXPECT_EQ(item(ItemCount)->getId(), 0u);
    EXPECT_EQ(item(0)->getId(), 0u);
    EXPECT_EQ(Item::create(-5)->getId(), 0u);
    EXPECT_EQ(Item::create(70000)->getId(), 0u);
    EXPECT_FALSE(item(ItemCount)->canDraw());
}

TEST_F(ItemTest, StackPatternsByCount)
{
    // Both ends of each range are tried. Counts 1 to 4 have a picture each in row 0, then row 1
    // serves 5-9, 10-24, 25-49 and 50 upwards; 0 shows the picture of 1.
    const std::pair<int, std::pair<int, int>> cases[] = {
        {0, {0, 0}},  {1, {0, 0}},  {4, {3, 0}},  {5, {0, 1}},  {9, {0, 1}},   {10, {1, 1}},
        {24, {1, 1}}, {25, {2, 1}}, {49, {2, 1}}, {50, {3, 1}}, {100, {3, 1}},
    };
    for (const auto& [count, pattern] : cases) {
        const ItemPtr coins = item(Coins, count);
        EXPECT_EQ(coins->getPatternX(), pattern.first) << count;
        EXPECT_EQ(coins->getPatternY(), pattern.second) << count;
        EXPECT_EQ(coins->getCount(), count) << count;
    }
    // An item that does not stack counts as one, yet keeps the raw number it was given, so the two
    // getters differ.
    EXPECT_EQ(item(Ordinary, 7)->getCount(), 1);
    EXPECT_EQ(item(Ordinary, 7)->getCountOrSubType(), 7);
}

TEST_F(ItemTest, FluidPatternsWithAndWithoutTranslation)
{
    struct Case
    {
        bool newFluids;
        int fluid;
        int x, y;
    };
    // Untranslated, the value runs along rows of four: 6 gives column 6 % 4 = 2, row 6 / 4 = 1,
    // and 10 gives column 2, row 2, which wraps to 0 as there are two rows. With the feature on,
    // the value is translated first, so 10 lands on (3, 1) instead.
    const Case cases[] = {
        {false, 10, 2, 0}, {true, 10, 3, 1}, {true, 7, 3, 0}, {true, 5, 2, 0}, {true, 21, 0, 0}, {false, 6, 2, 1},
    };
    for (const Case& c : cases) {
        g_game.setFeature(Lmr::FeatureFluidPatterns, c.newFluids);
        const ItemPtr vial = item(Vial, c.fluid);
        EXPECT_EQ(vial->getPatternX(), c.x) << c.newFluids << " " << c.fluid;
        EXPECT_EQ(vial->getPatternY(), c.y) << c.newFluids << " " << c.fluid;
        // Translation affects the picture only; the subtype stays the value the item was created
        // with.
        EXPECT_EQ(vial->getSubType(), c.fluid);
    }
}

TEST_F(ItemTest, HooksAndPositionsPickPatterns)
{
    // Each wall is added before its picture, so the hook is already on the tile when the picture
    // arrives. The hook's side then picks the column: 1 for south, 2 for east.
    const ItemPtr south = item(Picture), east = item(Picture);
    tileAt(Position(10, 10, 7))->addThing(item(HookSouthWall), -1);
    tileAt(Position(10, 10, 7))->addThing(south, -1);
    tileAt(Position(11, 10, 7))->addThing(item(HookEastWall), -1);
    tileAt(Position(11, 10, 7))->addThing(east, -1);
    EXPECT_EQ(south->getPatternX(), 1);
    EXPECT_EQ(east->getPatternX(), 2);

    // No patterns declared: every rule divides by at least one.
    const ItemPtr bare = item(Unpatterned, 7);
    tileAt(Position(13, 17, 7))->addThing(bare, -1);
    EXPECT_EQ(bare->getPatternX(), 0);
    EXPECT_EQ(bare->getPatternY(), 0);
    const ItemPtr plain = item(Coins);
    // Coins choose by count even when they have a position: over four columns, 13 % 4 would have
    // given 1.
    plain->setPosition(Position(13, 17, 7));
    EXPECT_EQ(plain->getPatternX(), 0);
}

TEST_F(ItemTest, SubTypeByClientVersion)
{
    // The default subtype of a plain item changes between these two versions, from 1 to 0. The 3
    // passed in is ignored for it, while a splash keeps its own.
    g_game.setClientVersion(862);
    EXPECT_EQ(item(Ordinary, 3)->getSubType(), 1);
    g_game.setClientVersion(863);
    EXPECT_EQ(item(Ordinary, 3)->getSubType(), 0);
    EXPECT_EQ(item(Splash, 3)->getSubType(), 3);
}

TEST_F(ItemTest, DurationCountdown)
{
    const ItemPtr watch = item(Ordinary);
    watch->setDurationTime(5);
    EXPECT_EQ(watch->getDurationTime(), 5u);
    // After 1500 ms of a running 5 seconds, 3.5 are left and read as 3. Stopping takes off only
    // the one whole second that passed, so the reading becomes 4 and holds however long the pause
    // lasts.
    watch->setDurationRunning(true);
    at(now() + 1500);
    EXPECT_EQ(watch->getDurationTime(), 3u);
    watch->setDurationRunning(false);
    EXPECT_EQ(watch->getDurationTime(), 4u);
    at(now() + 10'000);
    EXPECT_EQ(watch->getDurationTime(), 4u);
    // The countdown resumes from the 4 seconds kept. Nine seconds later it reads 0: the unsigned
    // result must not wrap below zero.
    watch->setDurationRunning(true);
    at(now() + 9000);
    EXPECT_EQ(watch->getDurationTime(), 0u);
}

TEST_F(ItemTest, AnimationPhaseFollowsTheClock)
{
    const ItemPtr torch = item(Torch);
    at(100'000); // 1000 ms into a 1500 ms cycle of 500 ms frames
    EXPECT_EQ(torch->calculateAnimationPhase(), 2);
    torch->setAnimate(false);
    EXPECT_EQ(torch->calculateAnimationPhase(), 0);
    torch->setAnimate(true);
    // The frame time is a divisor of the clock, so zero has to give phase 0 rather than a division
    // by zero.
    g_gameConfig.setItemTicksPerFrame(0);
    EXPECT_EQ(torch->calculateAnimationPhase(), 0);
    EXPECT_EQ(item(Coins)->calculateAnimationPhase(), 0);
    EXPECT_EQ(item(0)->calculateAnimationPhase(), 0);
}

TEST_F(ItemTest, CloneCopiesEveryField)
{
    // A count of 30 selects column 2, not the default 0, so the pattern comparison below can tell
    // a real copy from a fresh item.
    const ItemPtr original = item(Coins, 30);
    original->setTier(3);
    original->setTooltip("shiny");
    original->setMarked("red");
    original->setPosition(Position(5, 6, 7));
    const ItemPtr copy = original->clone();
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->getId(), Coins);
    EXPECT_EQ(copy->getCountOrSubType(), 30);
    EXPECT_EQ(copy->getTier(), 3);
    EXPECT_EQ(copy->getTooltip(), "shiny");
    EXPECT_TRUE(copy->isMarked());
    EXPECT_EQ(copy->getPosition(), Position(5, 6, 7));
    EXPECT_EQ(copy->getPatternX(), original->getPatternX());
    // Changing the copy must leave the original alone: the two share no count.
    copy->setCount(1);
    EXPECT_EQ(original->getCountOrSubType(), 30);
}

// Items drawn into the map pool from a real sprite (the CPU side of the pool: what is queued).
class ItemDrawTest : public ThingTextureEnv
{
protected:
    // Keeps the position of each light it is handed, so the number of points tells how many of the
    // draws gave light.
    struct Lights : LightSink
    {
        void addLightSource(const Point& p, const Light&, float) override { points.push_back(p); }
        std::vector<Point> points;
    };

    void SetUp() override
    {
        ThingTextureEnv::SetUp();
        thingfile::File file;
        // The file's only item, which the test creates as id 100; its picture is the single blue
        // sprite loaded below.
        file.items = {record(thingfile::Group{}, thingfile::Bytes().u8(22).u16(5).u16(200))}; // a lamp
        file.items[0].groups[0].sprites = {1};
        loadAssets({spritefile::solid(32, 0, 0, 255)}, file);
    }
};

TEST_F(ItemDrawTest, AMarkedOrHighlightedItemIsDrawnTwiceTheSecondTimeWithoutLight)
{
    struct Case
    {
        const char* mark;
        const char* highlight;
        std::vector<Color> colours; // of the queued draws, in order
    };
    // At a whole second the blink's alpha is 0.6.
    Color red(255, 0, 0), blue(0, 0, 255);
    red.setAlpha(0.6f);
    blue.setAlpha(0.6f);
    // "white" stands for no mark and no highlight, so the first case queues one plain draw.
    // Otherwise a tinted draw follows the plain one, and there is never a third.
    const Case cases[] = {
        {"white", "white", {Color::white}},
        {"red", "white", {Color::white, red}},
        {"white", "blue", {Color::white, blue}},
        {"red", "blue", {Color::white, red}}, // the mark wins over the highlight
    };
    for (const Case& c : cases) {
        DrawPool* pool = selectPool();
        const ItemPtr lamp = Item::create(100);
        lamp->setMarked(c.mark);
        lamp->setHighlight(c.highlight);
        Lights lights;
        lamp->draw(Point(0, 0), true, &lights);
        const auto& objects = pool->getObjects(DrawOrder::First);
        std::vector<Color> colours;
        for (const DrawObject& o : objects)
            colours.push_back(o.state.color);
        EXPECT_EQ(colours, c.colours) << c.mark << " " << c.highlight;
        // One light even when two draws are queued: the tinted pass must not light the spot again.
        EXPECT_EQ(lights.points.size(), 1u) << c.mark << " " << c.highlight;
        // Empties the queue, or the next case would count these draws too.
        pool->release();
    }
}

class EffectTest : public WorldTest
{
protected:
    void TearDown() override
    {
        // These hooks are global and outlive the test, so they are put back for whichever test
        // runs next.
        g_appView.isForcedEffectOptimization = [] { return true; };
        g_appView.shouldOptimize = [] { return false; };
        WorldTest::TearDown();
    }

    // An effect placed on a tile with ground at the position.
    EffectPtr placed(uint16_t id, const Position& pos = Position(100, 100, 7))
    {
        const TilePtr& tile = tileAt(pos);
        // Ground is added only if the tile has none, so several effects can be placed at one
        // position.
        if (!tile->getGround())
            tile->addThing(item(Ground), -1);
        const EffectPtr e = effect(id);
        g_map.addThing(e, pos);
        return e;
    }
};

TEST_F(EffectTest, IdsOutsideTheEffectTypesAreIgnored)
{
    const EffectPtr e = effect(7);
    // 0 and 41 lie just outside the valid range and leave the old id in place; 40 is the last one
    // accepted.
    e->setId(0);
    EXPECT_EQ(e->getId(), 7u);
    e->setId(41);
    EXPECT_EQ(e->getId(), 7u);
    e->setId(40);
    EXPECT_EQ(e->getId(), 40u);
    // Without an id it never takes a place.
    const auto blank = std::make_shared<Effect>();
    blank->setPosition(Position(1, 2, 7));
    EXPECT_FALSE(blank->getPosition().isDefined());
}

TEST_F(EffectTest, StaysForItsAnimation)
{
    struct Case
    {
        uint16_t id;
        int64_t duration;
    };
    // Each effect is still there one millisecond before its duration ends and gone at the next.
    // The position depends on the id, so the cases use separate tiles.
    for (const Case c : {Case{1, 750}, Case{33, 3000}}) {
        const Position pos(100 + c.id, 100, 7);
        const EffectPtr e = placed(c.id, pos);
        EXPECT_EQ(e->getDuration(), c.duration);
        advance(c.duration - 1);
        EXPECT_EQ(tileAt(pos)->getEffectById(c.id), e) << c.id;
        advance(1);
        EXPECT_FALSE(tileAt(pos)->getEffectById(c.id)) << c.id;
    }
    const EffectPtr forever = effect(1);
    // The same type normally leaves after 750 ms; marked permanent before it is placed, it
    // outlasts 100 seconds.
    forever->setPermanent(true);
    tileAt(Position(100, 100, 7))->addThing(forever, -1);
    advance(100'000);
    EXPECT_EQ(tileAt(Position(100, 100, 7))->getEffectById(1), forever);
}

TEST_F(EffectTest, QueueingBehindAnOlderEffect)
{
    struct Case
    {
        bool forced;
        int64_t ran;
        bool accepted;
        uint16_t delay;
    };
    // An effect that has run 225 ms is too young to be followed. Once accepted, the newer one
    // waits until the older reaches 250 ms, or 500 ms when optimization is forced: 230 + 20 and
    // 230 + 270. At 300 ms the 250 has passed, so the delay is 0, not negative.
    const Case cases[] = {
        {false, 225, false, 0},
        {false, 230, true, 20},
        {false, 300, true, 0},
        {true, 230, true, 270},
    };
    for (const Case& c : cases) {
        // The unary plus turns each lambda into a plain function pointer, giving both branches of
        // the conditional one type.
        g_appView.isForcedEffectOptimization = c.forced ? +[] { return true; } : +[] { return false; };
        const EffectPtr older = placed(1, Position(50, 50, 7));
        advance(c.ran);
        const EffectPtr newer = effect(1);
        EXPECT_EQ(newer->queueBehind(older), c.accepted) << c.forced << " " << c.ran;
        EXPECT_EQ(newer->getDelay(), c.delay) << c.forced << " " << c.ran;
        // The older effect has run 300 ms at most of its 750, so without this it would still be on
        // the tile when the next case places its own.
        g_map.clean();
    }
    // One or two phases: the threshold is the base itself.
    g_appView.isForcedEffectOptimization = [] { return false; };
    const EffectPtr older = placed(1, Position(60, 60, 7));
    advance(76);
    // The older effect is type 1 as before, where 225 ms was too little; 76 ms now suffices, so
    // the phases of the newer effect set the threshold.
    EXPECT_TRUE(effect(4)->queueBehind(older));
}

TEST_F(EffectTest, AWaitingEffectStillLeavesOnTime)
{
    g_appView.isForcedEffectOptimization = [] { return false; };
    const Position pos(70, 70, 7);
    const EffectPtr first = placed(1, pos);
    advance(230);
    const EffectPtr second = placed(1, pos);
    EXPECT_EQ(second->getDelay(), 20);
    // Lookup by id already finds the second effect, although the first has run only 230 of its 750
    // ms.
    EXPECT_EQ(tileAt(pos)->getEffectById(1), second);
    // The 20 ms delay is not added to the stay: the second effect leaves 750 ms after it was
    // placed.
    advance(749);
    EXPECT_EQ(tileAt(pos)->getEffectById(1), second);
    advance(1);
    EXPECT_FALSE(tileAt(pos)->getEffectById(1));
}

TEST_F(EffectTest, PatternsOfThePosition)
{
    // Set from the position when placed; a type without patterns warns and keeps them.
    const EffectPtr three = placed(2, Position(104, 100, 7));
    EXPECT_EQ(three->getPatternX(), 104 % 3);
    const EffectPtr none = effect(3);
    none->setPosition(Position(104, 100, 7));
    EXPECT_TRUE(logged("Failed to send magic effect 3. No sprites declared."));
    EXPECT_EQ(none->getPatternX(), 0);
    none->draw(Point(0, 0), true, nullptr); // nothing drawn, nothing divided

    // Without the feature, draw patterns are measured from this position, so it must be set before
    // the cases run.
    g_map.setCentralPosition(Position(100, 100, 7));
    struct Case
    {
        bool feature80;
        uint16_t id;
        int x;
        int pattern;
    };
    // Effect 5 has two patterns. Without the feature it shows 1 at the centre, 0 one step to
    // either side and 1 again two steps away; with it, the map coordinate alone decides, 101 % 2 =
    // 1 and 99 % 2 = 1. Effect 2 has three, and its two sides differ: 2 on the left, 1 on the
    // right. A single pattern gives 0.
    const Case cases[] = {
        {false, 5, 100, 1}, {false, 5, 101, 0}, {false, 5, 99, 0}, {false, 5, 98, 1}, {false, 2, 99, 2},
        {false, 2, 101, 1}, {true, 5, 101, 1},  {true, 5, 99, 1},  {false, 1, 99, 0},
    };
    for (const Case& c : cases) {
        g_game.setFeature(Lmr::FeatureEffectPatternModulo, c.feature80);
        const EffectPtr e = effect(c.id);
        e->setPosition(Position(c.x, 100, 7));
        EXPECT_EQ(e->getDrawPatterns().first, c.pattern) << c.feature80 << " " << c.id << " " << c.x;
    }
}

} // namespace
