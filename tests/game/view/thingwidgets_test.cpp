// The thing widgets without drawing: count and duration texts, which count shows, what the
// item setters keep and raise, the missile's direction, the effect's id, and a sprite id set
// before the sprite file loads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/things/missile.h"
#include "game/things/spritemanager.h"
#include "game/view/uieffect.h"
#include "game/view/uiitem.h"
#include "game/view/uimissile.h"
#include "game/view/uisprite.h"
#include "game/worldtestenv.h"
#include "support/sprite_writer.h"

namespace {

TEST(ThingWidgetTexts, CountsAndDurations)
{
    // The rows sit on both sides of each change of form: 999 stays plain, 1000 gets a comma, 9999
    // is still written in full, and 10000 is the first in K. From there the remainder is not
    // shown: 12345 gives 12K.
    const std::pair<int, const char*> counts[] = {{1, "1"},        {999, "999"},   {1000, "1,000"}, {5007, "5,007"},
                                                  {9999, "9,999"}, {10000, "10K"}, {12345, "12K"},  {150000, "150K"}};
    for (const auto& [count, text] : counts)
        EXPECT_EQ(UIItem::formatCount(count), text) << count;
    // Two units at most are shown, the second padded to two digits: 3725 seconds are 1 hour, 2
    // minutes and 5 seconds, written 1h02m without the seconds. 3599 and 3600 check the step from
    // minutes to hours, 59 and 60 the one from seconds to minutes.
    const std::pair<uint32_t, const char*> durations[] = {
        {3600, "1h00m"}, {3599, "59m59"}, {3725, "1h02m"}, {125, "2m05"}, {60, "1m00"}, {59, "59s"}, {1, "1s"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(UIItem::formatDuration(seconds), text) << seconds;
}

class ThingWidgetTest : public world::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        registerWorldClasses();
        // UIWidget goes first because the next registration names it as the base of UIItem.
        g_lua.registerBoundClass<UIWidget, LuaObject>();
        g_lua.registerBoundClass<UIItem, UIWidget>();
    }

    // Hangs a C++ function on the widget's onItemChange field, so the event is counted the way a
    // script would receive it. The lambda holds the bare fixture pointer, so the fixture must
    // outlive the widget's events; returning 0 tells Lua that there are no results.
    void countChanges(const UIItemPtr& widget)
    {
        g_lua.pushCppFunction([this](LuaInterface*) {
            ++changes;
            return 0;
        });
        widget->luaSetField("onItemChange");
    }

    int changes = 0;
};

TEST_F(ThingWidgetTest, TheShownCount)
{
    struct Case
    {
        uint16_t id;
        int count;
        int displayCount;
        bool showCount;
        int shown;
    };
    // A display count above 0 wins over both the item's count and the stackable rule: 25 coins
    // with a display count of 3 show 3, and the unstackable item shows its 2. With showCount off
    // the answer is 0 whatever the count.
    const Case cases[] = {
        {world::Coins, 1, 0, true, 0}, // a stackable 1 shows nothing
        {world::Coins, 1, 1, true, 1}, // a display count of 1 does
        {world::Coins, 25, 0, true, 25},  {world::Coins, 25, 3, true, 3},
        {world::Coins, 25, 0, false, 0},  {world::Ordinary, 5, 0, true, 0}, // not stackable
        {world::Ordinary, 5, 2, true, 2},
    };
    for (const Case& c : cases) {
        const auto widget = std::make_shared<UIItem>();
        // The id has to come first: setting an id can put the display count back to 0, which would
        // undo the case's value.
        widget->setItemId(c.id);
        widget->setItemCount(c.count);
        widget->setDisplayCount(c.displayCount);
        widget->setShowCount(c.showCount);
        EXPECT_EQ(widget->shownCount(), c.shown) << c.id << " " << c.count << " " << c.displayCount;
    }
}

TEST_F(ThingWidgetTest, ItemSettersKeepOrResetTheDisplayCountAndRaiseTheirEvent)
{
    const auto widget = std::make_shared<UIItem>();
    countChanges(widget);
    widget->setItemCount(4); // raised also without an item
    EXPECT_EQ(changes, 1);

    widget->setItemId(world::Coins);
    widget->setDisplayCount(5);
    widget->setItemCount(30);
    EXPECT_EQ(widget->getDisplayCount(), 5);
    EXPECT_EQ(widget->getItemCount(), 30);
    // One event for the id and one for the count follow the first; setDisplayCount raises none.
    EXPECT_EQ(changes, 3);

    const ItemPtr shared = Item::create(world::Torch);
    widget->setItem(shared);
    EXPECT_EQ(widget->getDisplayCount(), 0);
    EXPECT_EQ(widget->getItemId(), world::Torch);
    EXPECT_EQ(changes, 4);

    // A display count is set again so that the reset by setItemId can be told from the one by
    // setItem above.
    widget->setDisplayCount(5);
    widget->setItemId(world::Coins);
    EXPECT_EQ(widget->getDisplayCount(), 0);

    widget->setItem(nullptr);
    EXPECT_EQ(widget->getItemId(), 0);
    EXPECT_EQ(widget->getWidgetItemId(), world::Coins); // kept for the item it shows next
    widget->setItemId(0);
    EXPECT_EQ(widget->getItem(), nullptr);
    // The last three events come from the id of the coins, the null item and the id 0.
    EXPECT_EQ(changes, 7);
}

TEST_F(ThingWidgetTest, LiveWidgetsPutTheirIdAndColourBackOnASharedItem)
{
    const auto widget = std::make_shared<UIItem>();
    const ItemPtr shared = Item::create(world::Torch);
    widget->setItem(shared);
    widget->setColor(Color(10, 20, 30));
    // This change goes through the shared handle, past the widget, as another holder of the item
    // could do. The static call below is given no widget, so it has to reach the live one by
    // itself.
    shared->setId(world::Coins);
    UIItem::reimposeLiveItems();
    EXPECT_EQ(shared->getId(), world::Torch);
    EXPECT_EQ(shared->getColor(), Color(10, 20, 30));
}

TEST_F(ThingWidgetTest, MissileDirectionAndEffectId)
{
    const auto missile = std::make_shared<UIMissile>();
    missile->setDirection(Lmr::East);
    EXPECT_EQ(missile->getDirection(), Lmr::InvalidDirection); // nothing kept without a missile
    missile->setMissileId(1);
    ASSERT_TRUE(missile->getMissile());
    // South, not the East asked for earlier: the refused direction is not remembered for the
    // missile made later.
    EXPECT_EQ(missile->getDirection(), Lmr::South);
    missile->setDirection(Lmr::West);
    EXPECT_EQ(missile->getDirection(), Lmr::West);
    missile->clearMissile();
    EXPECT_EQ(missile->getMissile(), nullptr);
    EXPECT_EQ(missile->getDirection(), Lmr::InvalidDirection);

    const auto effect = std::make_shared<UIEffect>();
    effect->setEffectId(7);
    EXPECT_EQ(effect->getEffectId(), 7);
    // Holding the pointer keeps the first effect alive, so a new effect could not pass the
    // comparison below by landing at the same address.
    const EffectPtr held = effect->getEffect();
    effect->setEffectId(8); // the same effect, another id
    EXPECT_EQ(effect->getEffect(), held);
    effect->clearEffect();
    EXPECT_EQ(effect->getEffectId(), 0);
}

TEST_F(ThingWidgetTest, ASpriteIdBeforeTheSpriteFileKeepsTheOldSprite)
{
    spritefile::SprSpec spec;
    spec.u32Count = false; // the fixture's version 860
    spec.sprites.push_back(spritefile::Sprite{spritefile::solid(32, 255, 0, 0), std::nullopt});
    put("s.spr", spritefile::writeSpr(spec));
    ASSERT_TRUE(g_sprites.loadSpr("/s"));

    UISprite sprite;
    sprite.setSpriteId(1);
    EXPECT_EQ(sprite.getSpriteId(), 1);
    EXPECT_TRUE(sprite.hasSprite());
    g_sprites.unload();
    // With the file unloaded, neither the new id nor the clearing takes effect: the widget still
    // answers id 1 and has its sprite.
    sprite.setSpriteId(2);
    sprite.clearSprite();
    EXPECT_EQ(sprite.getSpriteId(), 1);
    EXPECT_TRUE(sprite.hasSprite());
}

} // namespace
