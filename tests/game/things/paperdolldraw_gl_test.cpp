// Paperdolls and item widgets drawn with a live GL context: which pass shows a paperdoll, what
// only-addon and thing id 0 draw, the size factor on a scaled pool, the item picture placed in
// its buffer, and a UI pass that changes no item or paperdoll value.

#include <cstdint>
#include <limits>
#include <string>

#include "game/things/item.h"
#include "game/things/paperdoll.h"
#include "game/things/thingtypemanager.h"
#include "game/view/uiitem.h"

// Last: the GL headers bring X11 macros.
#include "game/mappoolglenv.h"

using thingfile::Group;

namespace {

class PaperdollGlTest : public MapPoolGlTest
{
protected:
    void SetUp() override
    {
        MapPoolGlTest::SetUp();
        if (IsSkipped())
            return;
        // Creature 1: four directions, base and two addons; item 100: 2 x 2 cells.
        thingfile::File file;
        Group outfit;
        outfit.patternX = 4;
        outfit.patternY = 3;
        outfit.sprites.assign(12, 1);
        file.creatures.push_back(record(outfit));
        Group big;
        big.width = big.height = 2;
        big.exactSize = 64;
        big.sprites = {1, 1, 1, 1};
        file.items.push_back(record(big));
        loadAssets({spritefile::solid(32, 255, 0, 0)}, file);
        g_lua.registerBoundClass<UIWidget, LuaObject>();
        g_lua.registerBoundClass<UIItem, UIWidget>();
        g_paperdolls.clear();
    }
    void TearDown() override
    {
        g_paperdolls.clear();
        MapPoolGlTest::TearDown();
    }

    // Vertices queued: draws of one texture merge into one object.
    static size_t queued(DrawPool* pool)
    {
        size_t n = 0;
        for (int order = 0; order < DrawOrder::LastDrawOrder; ++order)
            for (const DrawObject& o : pool->getObjects(DrawOrder(order)))
                n += o.coords ? o.coords->getVertexCount() : 1;
        return n;
    }

    // Draws once into a fresh map pool state and answers how many vertices were queued.
    static size_t drawn(const PaperdollPtr& p, bool onTop, bool mounted = false)
    {
        DrawPool* pool = selectPool();
        p->draw(Point(64, 64), 1, mounted, onTop, true, Color::white);
        const size_t n = queued(pool);
        pool->release();
        return n;
    }

    static PaperdollPtr registered(uint16_t id, uint16_t thingId)
    {
        EXPECT_TRUE(g_paperdolls.registerPaperdoll(id, thingId));
        return g_paperdolls.getById(id);
    }
};

TEST_F(PaperdollGlTest, EachPaperdollShowsInOnePassOnly)
{
    const PaperdollPtr p = registered(1, 1);
    ASSERT_TRUE(p && p->getThingType());
    EXPECT_EQ(drawn(p, false), 0u);
    EXPECT_GT(drawn(p, true), 0u);

    p->setOnTopByDir(Lmr::North, false);
    p->setDirection(Lmr::North);
    EXPECT_GT(drawn(p, false), 0u);
    EXPECT_EQ(drawn(p, true), 0u);
    // The mounted entries are their own; hidden while mounted when asked.
    EXPECT_GT(drawn(p, true, true), 0u);
    p->setShowOnMount(false);
    EXPECT_EQ(drawn(p, true, true), 0u);
}

TEST_F(PaperdollGlTest, OnlyAddonAndThingIdZero)
{
    const PaperdollPtr p = registered(1, 1);
    const size_t base = drawn(p, true);
    ASSERT_GT(base, 0u);
    p->setOnlyAddon(true);
    EXPECT_EQ(drawn(p, true), 0u);
    p->setAddon(1);
    EXPECT_EQ(drawn(p, true), base);
    p->setAddons(0xffffffffu); // bits past the type's patterns draw nothing more
    EXPECT_EQ(drawn(p, true), 2 * base);

    const PaperdollPtr none = registered(2, 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(drawn(none, true), 0u);
    EXPECT_EQ(drawn(none, false), 0u);
}

TEST_F(PaperdollGlTest, TheSizeFactorMultipliesThePoolScale)
{
    const PaperdollPtr p = registered(1, 1);
    p->setSizeFactor(2.0f);
    DrawPool* pool = selectPool();
    pool->setScale(0.5f);
    p->draw(Point(64, 64), 1, false, true, true, Color::white);
    EXPECT_FLOAT_EQ(pool->getScale(), 0.5f);
    ASSERT_EQ(pool->getObjects(DrawOrder::First).size(), 1u);
    const auto& v = pool->getObjects(DrawOrder::First)[0].coords->vertices();
    float x1 = std::numeric_limits<float>::max(), x2 = -x1;
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        x1 = std::min(x1, v[i]), x2 = std::max(x2, v[i]);
    EXPECT_NEAR(x2 - x1, 32.0f, 1.0f); // 32 px x 0.5 x 2, not 32 x 2
    pool->release();
}

TEST_F(PaperdollGlTest, ALargeItemFillsItsBufferFromTheBottomRight)
{
    const auto widget = std::make_shared<UIItem>();
    widget->setItemId(100);
    widget->setRect(Rect(0, 0, 64, 64));
    frame([&] { widget->drawSelf(DrawPoolType::Foreground); });
    // Buffer 64 x 64 with the item at (32, 32): its four cells cover it all.
    EXPECT_EQ(pixel(4, 4), Red);
    EXPECT_EQ(pixel(60, 60), Red);
    EXPECT_EQ(pixel(4, 60), Red);
    EXPECT_NE(pixel(100, 100), Red);
}

TEST_F(PaperdollGlTest, AUiFillChangesNoItemOrPaperdollValue)
{
    const PaperdollPtr p = registered(1, 1);
    p->setSpeed(1.5f);
    const auto widget = std::make_shared<UIItem>();
    widget->setRect(Rect(0, 0, 64, 64));
    const ItemPtr shared = Item::create(100);
    widget->setItem(shared);
    widget->setColor(Color(10, 20, 30));
    shared->setId(0); // changed elsewhere after the widget took it

    auto itemHash = [&] { return std::to_string(shared->getId()) + "/" + std::to_string(shared->getColor().rgba()); };
    auto paperdollHash = [&] {
        return std::to_string(p->getDirection()) + "/" + std::to_string(p->getSpeed()) + "/" +
               std::to_string(p->getCurrentAnimationPhase()) + "/" + std::to_string(uintptr_t(p->getThingType()));
    };
    const std::string itemBefore = itemHash(), paperdollBefore = paperdollHash();
    g_drawPool.select(DrawPoolType::Foreground);
    g_drawPool.getCurrentPool()->resetState();
    widget->drawSelf(DrawPoolType::Foreground);
    p->draw(Point(64, 64), 0, false, true, true, Color::white);
    g_drawPool.getCurrentPool()->release();
    EXPECT_EQ(itemHash(), itemBefore);
    EXPECT_EQ(paperdollHash(), paperdollBefore);
    // The logic thread puts the widget's values back.
    UIItem::reimposeLiveItems();
    EXPECT_EQ(shared->getId(), 100u);
}

} // namespace
