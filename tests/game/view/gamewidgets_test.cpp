// The plain game widgets as they are made, and their simple accessors: the creature, graph,
// minimap, progress and sprite widgets.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/view/uicreature.h"
#include "game/view/uigraph.h"
#include "game/view/uiminimap.h"
#include "game/view/uiprogressrect.h"
#include "game/view/uisprite.h"

// Makes the widgets straight from their constructors, with no style or game state behind them, and
// reads them back through their getters. The first two tests fix the starting values and the plain
// setters. The other two drive one minimap through a table of steps, where a row starts from what
// the rows before it left, so the order of the rows is part of the test.
TEST(GameWidgetsTest, DefaultsOfConstruction)
{
    const auto creature = std::make_shared<UICreature>();
    EXPECT_FALSE(creature->getCreature());
    EXPECT_EQ(creature->getCreatureSize(), 0);
    EXPECT_EQ(creature->getWidgetDirection(), 2) << "its creatures face south";
    EXPECT_EQ(creature->getDirection(), 8) << "no creature, no direction";
    EXPECT_TRUE(creature->isCentered());
    EXPECT_FALSE(creature->isTextEdit());

    const auto graph = std::make_shared<UIGraph>();
    EXPECT_TRUE(graph->getTitle().empty());
    EXPECT_TRUE(graph->isShowingLabels());
    EXPECT_TRUE(graph->isShowingInfo());
    EXPECT_EQ(graph->getCapacity(), 100u);
    EXPECT_EQ(graph->getGraphsCount(), 0u);
    EXPECT_FALSE(graph->hasShader());

    const auto minimap = std::make_shared<UIMinimap>();
    // Until a camera is set the minimap holds a position that isValid() refuses, so a caller has
    // to test it before use.
    EXPECT_EQ(minimap->getCameraPosition(), Position(65535, 65535, 255));
    EXPECT_FALSE(minimap->getCameraPosition().isValid());
    EXPECT_EQ(minimap->getScale(), 1.0f);
    EXPECT_EQ(minimap->getZoom(), 0);
    EXPECT_EQ(minimap->getMinZoom(), -5);
    EXPECT_EQ(minimap->getMaxZoom(), 5);
    EXPECT_FALSE(minimap->isSatelliteMode());
    EXPECT_FALSE(minimap->isUseStaticMinimap());
    EXPECT_EQ(minimap->getFloorSeparatorOpacity(), 1.0f);

    const auto progress = std::make_shared<UIProgressRect>();
    EXPECT_EQ(progress->getPercent(), 0.0f);
    EXPECT_EQ(progress->getDuration(), 0u);
    EXPECT_TRUE(progress->isShowingTime());
    EXPECT_TRUE(progress->isShowingProgress());
    EXPECT_FALSE(progress->isRunning());
    EXPECT_FALSE(progress->isPercentReverse());

    const auto sprite = std::make_shared<UISprite>();
    EXPECT_FALSE(sprite->hasSprite());
    EXPECT_EQ(sprite->getSpriteId(), 0);
    EXPECT_EQ(sprite->getSpriteColor(), Color::white);
    EXPECT_TRUE(sprite->isSpriteVisible());
}

TEST(GameWidgetsTest, PlainAccessorsStoreWhatTheyAreGiven)
{
    const auto creature = std::make_shared<UICreature>();
    creature->setCenter(false);
    creature->setDirection(3);
    creature->setCreatureSize(64);
    EXPECT_FALSE(creature->isCentered());
    EXPECT_EQ(creature->getWidgetDirection(), 3);
    EXPECT_EQ(creature->getCreatureSize(), 64);

    UISprite sprite;
    sprite.setSpriteColor(Color(10, 20, 30, 40));
    sprite.setSpriteVisible(false);
    // The clear comes after the colour and the visibility are set, to show that it leaves both
    // settings alone.
    sprite.clearSprite();
    EXPECT_EQ(sprite.getSpriteColor(), Color(10, 20, 30, 40));
    EXPECT_FALSE(sprite.isSpriteVisible());
    EXPECT_EQ(sprite.getSpriteId(), 0);

    UIProgressRect progress;
    progress.setPercentReverse(true);
    progress.setShowTime(false);
    EXPECT_TRUE(progress.isPercentReverse());
    EXPECT_FALSE(progress.isShowingTime());
}

TEST(GameWidgetsTest, MinimapZoomStaysWithinItsLimits)
{
    UIMinimap minimap;
    struct Step
    {
        char op; // '+' zoomIn, '-' zoomOut
        bool accepted;
        int zoom;
    };
    int steps = 0;
    // The zoom starts at 0 and the default maximum is 5, so five calls are accepted and the next
    // one, the first row of the table, is refused.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(minimap.zoomIn());
    for (const Step s : {Step{'+', false, 5}, {'-', true, 4}, {'+', true, 5}, {'+', false, 5}}) {
        const bool accepted = s.op == '+' ? minimap.zoomIn() : minimap.zoomOut();
        EXPECT_EQ(accepted, s.accepted) << steps;
        EXPECT_EQ(minimap.getZoom(), s.zoom) << steps;
        ++steps;
    }
    // The zoom is 5 here, already outside the new limits of -1 to 1. The limits themselves are
    // allowed values, so -1 is accepted and one step further is not.
    minimap.setMixZoom(-1);
    minimap.setMaxZoom(1);
    EXPECT_FALSE(minimap.setZoom(2));
    EXPECT_TRUE(minimap.setZoom(-1));
    EXPECT_FALSE(minimap.zoomOut());
    EXPECT_EQ(minimap.getZoom(), -1);
    EXPECT_FALSE(minimap.setZoom(INT8_MIN)) << "the byte's own ends stay outside the limits";
    EXPECT_FALSE(minimap.setZoom(INT8_MAX));
    EXPECT_EQ(minimap.getZoom(), -1);
}

TEST(GameWidgetsTest, MinimapModesRefreshOnlyOnChange)
{
    UIMinimap minimap;
    struct Step
    {
        int what; // 0 satellite, 1 static, 2 separator opacity
        float value;
        float stored;
        // The total since the widget was made, not the refreshes of this step, so a row that
        // changes nothing repeats the number above it.
        uint32_t refreshes;
    };
    // The comparison uses the value after clamping: 3.0 is stored as 1.0 and refreshes because
    // 0.25 was there, then 7.0 also becomes 1.0 and does not. NaN is taken as 0, which the -1.0
    // before it had already stored, so the count stays at 6.
    const Step steps[] = {
        {0, 1, 1, 1},
        {0, 1, 1, 1},
        {0, 0, 0, 2}, // satellite on, again, off
        {1, 1, 1, 3},
        {1, 1, 1, 3}, // static minimap
        {2, 1.0f, 1.0f, 3},
        {2, 0.25f, 0.25f, 4},
        {2, 0.25f, 0.25f, 4}, // opacity
        {2, 3.0f, 1.0f, 5},
        {2, 7.0f, 1.0f, 5},
        {2, -1.0f, 0.0f, 6}, // clamped
        {2, std::nanf(""), 0.0f, 6},
    };
    int i = 0;
    for (const Step& s : steps) {
        float stored = 0;
        if (s.what == 0) {
            minimap.setSatelliteMode(s.value != 0);
            stored = minimap.isSatelliteMode() ? 1 : 0;
        } else if (s.what == 1) {
            minimap.setUseStaticMinimap(s.value != 0);
            stored = minimap.isUseStaticMinimap() ? 1 : 0;
        } else {
            minimap.setFloorSeparatorOpacity(s.value);
            stored = minimap.getFloorSeparatorOpacity();
        }
        EXPECT_EQ(stored, s.stored) << i;
        EXPECT_EQ(minimap.getRefreshCount(), s.refreshes) << i;
        ++i;
    }
}
