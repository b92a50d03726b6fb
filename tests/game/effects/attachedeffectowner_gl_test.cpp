// Attached thing-type effects drawn by their owners through the map pool on Mesa's software
// renderer: a tile draws them under or over its things at the offset of the effect's direction,
// an effect hiding its owner hides the item, a cloned item draws the effect it carries without
// taking the original's widget, an effect keeps its place beside its owner at the view's scale,
// and a bouncing or jumping creature lifts only the effects that follow it.

#include <algorithm>
#include <string>

#include "app/runtime/eventdispatcher.h"
#include "game/effects/attachedeffect.h"
#include "game/mappoolglenv.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/tile.h"
#include "game/values/mapposinfo.h"
#include "ui/uiwidget.h"

namespace {

// Where the owner is drawn: its square covers 40..71 on both axes.
constexpr Point kOwnerDest(40, 40);

class AttachedEffectOwnerGlTest : public MapPoolGlTest
{
protected:
    void SetUp() override
    {
        MapPoolGlTest::SetUp();
        if (IsSkipped())
            return;
        g_dispatcher.init();
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Item, Thing>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Tile, AttachableObject>();
        g_lua.registerBoundClass<AttachedEffect, LuaObject>();
        g_lua.registerBoundClass<UIWidget, LuaObject>();

        // Item 100 a green ground, 101 a blue ordinary item, effect 1 solid red.
        thingfile::File file;
        file.items = {record(thingfile::Group{}, thingfile::Bytes().u8(0).u16(150)), record(thingfile::Group{})};
        file.items[0].groups[0].sprites = {1};
        file.items[1].groups[0].sprites = {2};
        // The effect draws its direction's x pattern: four patterns, all red.
        thingfile::Group fourWays;
        fourWays.patternX = 4;
        fourWays.sprites = {3, 3, 3, 3};
        file.effects = {record(fourWays)};
        // Creature 1: a blue outfit, one square per direction.
        thingfile::Group outfit;
        outfit.patternX = 4;
        outfit.sprites = {2, 2, 2, 2};
        file.creatures = {record(outfit)};
        loadAssets(
            {spritefile::solid(32, 0, 255, 0), spritefile::solid(32, 0, 0, 255), spritefile::solid(32, 255, 0, 0)},
            file);
    }

    void TearDown() override
    {
        if (!IsSkipped())
            g_dispatcher.shutdown();
        MapPoolGlTest::TearDown();
    }

    // The red effect, shifted right by 16 px when facing east and down by 16 px facing south.
    static AttachedEffectPtr redEffect(Lmr::Direction direction, bool onTop)
    {
        AttachedEffectPtr e = AttachedEffect::create(1, ThingCategoryEffect);
        if (!e)
            return e;
        e->setDirOffset(Lmr::East, -16, 0, onTop);
        e->setDirOffset(Lmr::South, 0, -16, onTop);
        e->setDirection(direction);
        return e;
    }

    static void drawTile(const TilePtr& tile)
    {
        MapPosInfo info;
        frame([&] { tile->draw(info, kOwnerDest, 0xffffffff); });
    }
    static void drawItem(const ItemPtr& item)
    {
        frame([&] { item->draw(kOwnerDest, true, nullptr); });
    }
};

TEST_F(AttachedEffectOwnerGlTest, ATileDrawsItsEffectUnderOrOverItsThingsAtTheDirectionsOffset)
{
    // Probes: inside the owner's square where both the effect and the item lie, right of the
    // square (only an east-shifted effect), below it (only a south-shifted one).
    const std::pair<int, int> inside{64, 64}, right{80, 50}, below{50, 80};
    struct Case
    {
        Lmr::Direction direction;
        bool onTop;
        Pixel atInside, atRight, atBelow;
    };
    const Pixel none{0, 0, 0};
    const Case cases[] = {
        {Lmr::East, false, Blue, Red, none},
        {Lmr::East, true, Red, Red, none},
        {Lmr::South, false, Blue, none, Red},
        {Lmr::South, true, Red, none, Red},
    };
    for (const Case& c : cases) {
        const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
        tile->addThing(Item::create(100), -1);
        tile->addThing(Item::create(101), -1);
        const AttachedEffectPtr e = redEffect(c.direction, c.onTop);
        ASSERT_TRUE(e);
        tile->attachEffect(e);
        drawTile(tile);
        const std::string label = std::to_string(int(c.direction)) + (c.onTop ? " over" : " under");
        EXPECT_EQ(pixel(inside.first, inside.second), c.atInside) << label;
        EXPECT_EQ(pixel(right.first, right.second), c.atRight) << label;
        EXPECT_EQ(pixel(below.first, below.second), c.atBelow) << label;
        tile->clearAttachedEffects(true);
    }
}

TEST_F(AttachedEffectOwnerGlTest, AnEffectHidingItsOwnerHidesTheItem)
{
    const ItemPtr item = Item::create(101);
    drawItem(item);
    ASSERT_EQ(pixel(56, 56), Blue);

    const AttachedEffectPtr hiding = redEffect(Lmr::East, true);
    ASSERT_TRUE(hiding);
    hiding->setHideOwner(true);
    item->attachEffect(hiding);
    drawItem(item);
    // Neither the item nor what is attached to it.
    for (const auto& [x, y] : {std::pair{56, 56}, {80, 50}})
        EXPECT_EQ(pixel(x, y), Pixel({0, 0, 0})) << x << "," << y;

    EXPECT_TRUE(item->detachEffect(hiding));
    drawItem(item);
    EXPECT_EQ(pixel(56, 56), Blue);
}

TEST_F(AttachedEffectOwnerGlTest, AClonedItemDrawsTheEffectButHasNoWidget)
{
    const ItemPtr item = Item::create(101);
    const AttachedEffectPtr e = redEffect(Lmr::East, false);
    ASSERT_TRUE(e);
    item->attachEffect(e);
    auto widget = std::make_shared<UIWidget>();
    widget->setId("label");
    item->attachWidget(widget);
    ASSERT_EQ(item->getAttachedWidgets().size(), 1u);

    const ItemPtr copy = item->clone();
    EXPECT_TRUE(copy->getAttachedWidgets().empty());
    EXPECT_EQ(item->getAttachedWidgets().size(), 1u);
    ASSERT_EQ(copy->getAttachedEffects().size(), 1u);

    drawItem(copy);
    EXPECT_EQ(pixel(80, 50), Red); // the effect, shifted out of the copy's square

    // The copy's list is its own: detaching from it leaves the original drawing the effect.
    EXPECT_TRUE(copy->detachEffect(copy->getAttachedEffects().front()));
    drawItem(item);
    EXPECT_EQ(pixel(80, 50), Red);
    drawItem(copy);
    EXPECT_NE(pixel(80, 50), Red);
    EXPECT_EQ(pixel(56, 56), Blue);
    item->clearAttachedWidgets(true);
}

TEST_F(AttachedEffectOwnerGlTest, OnlyEffectsThatFollowTheirOwnerRideItsBounceAndJump)
{
    // The creature stands at (40, 40) and is lifted by L up-left. The effect that stays is
    // drawn 40 px right of the standing place (80..111, 40..71), the one that follows 40 px
    // below the lifted place. Each probe lies in one of the two candidate squares only.
    struct Case
    {
        const char* how;
        int lift;
    };
    for (const Case c : {Case{"bounce", 10}, Case{"jump", 20}}) {
        Outfit look;
        look.setCategory(ThingCategoryCreature);
        look.setId(1);
        const auto creature = std::make_shared<Creature>();
        creature->setOutfit(look);
        creature->setPosition(Position(100, 100, 7));
        if (std::string(c.how) == "bounce") {
            creature->setBounce(10, 1, 100); // 10 px at the wave's start
        } else {
            creature->jump(20, 600);
            g_clock.setMicros(g_clock.micros() + 300'000); // the top of the jump
            for (int i = 0; i < 4; ++i)
                g_dispatcher.poll();
            ASSERT_NEAR(creature->getJumpOffset(), 20.0f, 0.01f);
        }

        const AttachedEffectPtr stays = AttachedEffect::create(1, ThingCategoryEffect);
        const AttachedEffectPtr follows = AttachedEffect::create(1, ThingCategoryEffect);
        ASSERT_TRUE(stays && follows);
        stays->setOffset(-40, 0);
        follows->setOffset(0, -40);
        follows->setFollowOwner(true);
        creature->attachEffect(stays);
        creature->attachEffect(follows);
        frame([&] { creature->draw(kOwnerDest); });

        const int l = c.lift;
        EXPECT_EQ(pixel(40 - l, 40 - l), Blue) << c.how << ": the outfit is lifted";
        EXPECT_EQ(pixel(111, 71), Red) << c.how << ": the staying effect's square";
        EXPECT_NE(pixel(75, 35), Red) << c.how << ": the staying effect is not lifted";
        EXPECT_EQ(pixel(35, 75), Red) << c.how << ": the following effect is lifted";
        EXPECT_NE(pixel(71, 111), Red) << c.how << ": the following effect is not left behind";
        creature->clearAttachedEffects(true);
    }
}

TEST_F(AttachedEffectOwnerGlTest, AnEffectKeepsItsPlaceBesideItsOwnerAtTheViewsScale)
{
    // The blue item at (8, 8) and over it the red effect one sprite to the right: at scale 2
    // (a supersampling view) both are twice as large and the effect starts where the item ends.
    struct Case
    {
        float scale;
        int itemEnd; // the last column of the item
    };
    for (const Case c : {Case{1.0f, 39}, Case{2.0f, 71}}) {
        const ItemPtr item = Item::create(101);
        const AttachedEffectPtr e = AttachedEffect::create(1, ThingCategoryEffect);
        ASSERT_TRUE(e);
        e->setOffset(-32, 0);
        e->setOnTop(true);
        item->attachEffect(e);
        frame([&] {
            g_drawPool.getCurrentPool()->setScale(c.scale);
            item->draw(Point(8, 8), true, nullptr);
            g_drawPool.getCurrentPool()->resetScale();
        });
        const int effectEnd = std::min(127, c.itemEnd + int(32 * c.scale));
        EXPECT_EQ(pixel(c.itemEnd, 20), Blue) << c.scale;
        EXPECT_EQ(pixel(c.itemEnd + 1, 20), Red) << c.scale;
        EXPECT_EQ(pixel(effectEnd, 20), Red) << c.scale;
        if (effectEnd < 127) {
            EXPECT_EQ(pixel(effectEnd + 1, 20), Pixel({0, 0, 0})) << c.scale;
        }
    }
}

} // namespace
