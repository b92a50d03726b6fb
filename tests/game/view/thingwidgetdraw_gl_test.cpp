// The thing widgets drawn on Mesa's software renderer, pixels read back: an effect, a missile
// in the direction it faces and a sprite stretched into the padding in the sprite colour; an
// item's border over its picture and under its text; the count, duration and charges texts in
// their corners and colours. Sprites and thing types come from our own writers; the texts use
// a font made in code whose glyphs are solid blocks of 5 x 10 pixels. The map pool read back
// here queues its frame-buffer actions after its draws, so the thing lands where the buffer's
// picture would go without passing through the buffer: each thing's widget is as large as its
// picture, which gives the same pixels either way.

#include <gtest/gtest.h>

#include <memory>

#include "game/mappoolglenv.h"
#include "game/things/item.h"
#include "game/view/uieffect.h"
#include "game/view/uiitem.h"
#include "game/view/uimissile.h"
#include "game/view/uisprite.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "graphics/image.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

namespace {

using thingfile::Group;

// Sprites: 1 red, 2 green, 3 blue, 4 white.
class ThingWidgetDrawGlTest : public MapPoolGlTest
{
protected:
    void SetUp() override
    {
        MapPoolGlTest::SetUp();
        if (IsSkipped())
            return;
        thingfile::File file;
        // Item 100 one red cell, item 101 2 x 2 red cells of exact size 64.
        Group item;
        item.sprites = {1};
        Group big;
        big.width = big.height = 2;
        big.exactSize = 64;
        big.sprites = {1, 1, 1, 1};
        file.items = {record(item), record(big)};
        Group effect;
        effect.sprites = {2};
        file.effects = {record(effect)};
        // A missile of 3 x 3 patterns: (centre, north) green, (centre, south) blue, the rest red.
        Group missile;
        missile.patternX = 3;
        missile.patternY = 3;
        missile.sprites = {1, 2, 1, 1, 1, 1, 1, 3, 1};
        file.missiles = {record(missile)};
        loadAssets({spritefile::solid(32, 255, 0, 0), spritefile::solid(32, 0, 255, 0),
                    spritefile::solid(32, 0, 0, 255), spritefile::solid(32, 255, 255, 255)},
                   file);
        g_lua.registerBoundClass<UIWidget, LuaObject>();
        g_lua.registerBoundClass<UIItem, UIWidget>();
        g_lua.registerBoundClass<UIEffect, UIWidget>();
        g_lua.registerBoundClass<UIMissile, UIWidget>();
        g_lua.registerBoundClass<UISprite, UIWidget>();
        g_fonts.setDefaultWidgetFont(blockFont());
    }

    void TearDown() override
    {
        g_fonts.setDefaultWidgetFont(nullptr);
        MapPoolGlTest::TearDown();
    }

    // Every printable character a solid white block of 5 x 10 pixels.
    static BitmapFontPtr blockFont()
    {
        auto font = std::make_shared<BitmapFont>("blocks");
        font->setGlyphHeight(10);
        font->setGlyphSpacing(Size(0, 0));
        for (int c = 33; c < 127; ++c)
            font->setGlyph(uint8_t(c), Rect(Point(0, 0), Point(4, 9)), Size(5, 10), Point(), 5);
        font->setGlyph(' ', Rect(), Size(3, 10), Point(), 3);
        const auto sheet = std::make_shared<Image>(Size(32, 32));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                sheet->setPixel(x, y, Color::white);
        font->setTexture(makeGlyphSheetTexture(sheet, false));
        return font;
    }

    template<typename W>
    static std::shared_ptr<W> widget(int side)
    {
        auto w = std::make_shared<W>();
        w->setRect(Rect(Point(0, 0), Size(side, side)));
        return w;
    }

    static void drawn(UIWidget& w)
    {
        frame([&] { w.drawSelf(DrawPoolType::Foreground); });
    }

    static constexpr Pixel Grey{191, 191, 191};
};

TEST_F(ThingWidgetDrawGlTest, AnEffectFillsTheWidget)
{
    const auto w = widget<UIEffect>(32);
    w->setEffectId(1);
    drawn(*w);
    EXPECT_EQ(pixel(0, 0), Green);
    EXPECT_EQ(pixel(31, 31), Green);
    EXPECT_NE(pixel(33, 33), Green) << "only the widget";

    w->setEffectVisible(false);
    drawn(*w);
    EXPECT_NE(pixel(16, 16), Green);
}

TEST_F(ThingWidgetDrawGlTest, AMissileShowsTheDirectionItFaces)
{
    const auto w = widget<UIMissile>(32);
    w->setMissileId(1);
    drawn(*w);
    EXPECT_EQ(pixel(16, 16), Blue) << "a new missile faces south";
    w->setDirection(Lmr::North);
    drawn(*w);
    EXPECT_EQ(pixel(16, 16), Green) << "north";
    w->setDirection(Lmr::West);
    drawn(*w);
    EXPECT_EQ(pixel(16, 16), Red) << "west";
}

TEST_F(ThingWidgetDrawGlTest, ASpriteIsStretchedIntoThePaddingInItsColour)
{
    const auto w = widget<UISprite>(64);
    w->setPadding(8);
    w->setSpriteId(4);
    w->setSpriteColor(Color(0, 255, 0));
    drawn(*w);
    EXPECT_EQ(pixel(8, 8), Green);
    EXPECT_EQ(pixel(55, 55), Green);
    EXPECT_NE(pixel(4, 4), Green) << "the padding stays empty";
    EXPECT_NE(pixel(60, 60), Green);

    w->setSpriteId(0);
    drawn(*w);
    EXPECT_NE(pixel(30, 30), Green) << "no sprite";
}

// Picture, then border, then text: the border covers the item and the text covers the border.
TEST_F(ThingWidgetDrawGlTest, TheBorderGoesOverTheItemAndUnderTheText)
{
    const auto w = widget<UIItem>(32);
    w->setItemId(100);
    w->setBorderWidth(2);
    w->setBorderColor(Color(0, 0, 255));
    w->setText("W");
    w->setTextAlign(Fw::AlignTopLeft);
    drawn(*w);
    EXPECT_EQ(pixel(16, 16), Red) << "the item";
    EXPECT_EQ(pixel(1, 20), Blue) << "the border over the item";
    EXPECT_EQ(pixel(30, 20), Blue);
    EXPECT_EQ(pixel(1, 1), White) << "the text over the border";
}

// Count bottom-right in grey, duration bottom-left in white, charges top-left two pixels in.
TEST_F(ThingWidgetDrawGlTest, CountDurationAndChargesTextsInTheirCorners)
{
    const auto w = widget<UIItem>(64);
    w->setItemId(101);
    w->setDisplayCount(150000); // "150K": 20 x 10 pixels
    drawn(*w);
    EXPECT_EQ(pixel(62, 62), Grey);
    EXPECT_EQ(pixel(44, 54), Grey);
    EXPECT_EQ(pixel(42, 62), Red) << "left of the count";
    EXPECT_EQ(pixel(62, 52), Red) << "above the count";
    EXPECT_EQ(pixel(1, 62), Red) << "no duration shown";
    EXPECT_EQ(pixel(3, 3), Red) << "no charges shown";

    w->getItem()->setDurationTime(3600); // "1h00m": 25 x 10 pixels
    w->getItem()->setCharges(7);
    w->setShowDuration(true);
    w->setShowCharges(true);
    drawn(*w);
    EXPECT_EQ(pixel(1, 62), White) << "duration";
    EXPECT_EQ(pixel(24, 54), White);
    EXPECT_EQ(pixel(26, 62), Red) << "right of the duration";
    EXPECT_EQ(pixel(1, 1), Red) << "the charges start two pixels in";
    EXPECT_EQ(pixel(2, 2), White) << "charges";
    EXPECT_EQ(pixel(6, 11), White);
    EXPECT_EQ(pixel(7, 5), Red);
    EXPECT_EQ(pixel(62, 62), Grey) << "the count stays";

    w->setShowCount(false);
    drawn(*w);
    EXPECT_EQ(pixel(62, 62), Red) << "count hidden";
}

} // namespace
