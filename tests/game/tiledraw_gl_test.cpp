// A tile drawn through the map pool on Mesa's software renderer: a fill colour replaces the
// whole tile by one square of the sprite size, and top items are not lifted by the elevation.

#include <array>

#include "game/item.h"
#include "game/mapposinfo.h"
#include "game/thingtexturetestenv.h"
#include "game/tile.h"
#include "graphics/framebuffer.h"
#include "graphics/graphics.h"
#include "support/glcontext.h"

#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

using spritefile::Pixels;
using thingfile::Bytes;
using thingfile::Group;

namespace {

using Pixel = std::array<int, 3>;

bool ensureContext()
{
    static const bool ok = gltest::makeHiddenGlContext(64, 64);
    return ok;
}

class TileDrawGlTest : public ThingTextureEnv
{
protected:
    void SetUp() override
    {
        const bool gl = ensureContext();
        ThingTextureEnv::SetUp();
        if (!gl)
            GTEST_SKIP() << "no X display with GLX";
        g_graphics.resize(Size(128, 128));
        g_drawPool.get(DrawPoolType::Map)->resize(Size(128, 128));

        // 100 ground (green), 101 a crate of elevation 8 (blue), 102 a top item whose sprite is
        // red in its first four rows only.
        thingfile::File file;
        file.items = {record(Group{}, Bytes().u8(0).u16(150)), record(Group{}, Bytes().u8(26).u16(8)),
                      record(Group{}, Bytes().u8(3))};
        file.items[0].groups[0].sprites = {1};
        file.items[1].groups[0].sprites = {2};
        file.items[2].groups[0].sprites = {3};
        loadAssets({spritefile::solid(32, 0, 255, 0), spritefile::solid(32, 0, 0, 255), rows(32, 0, 4, 255, 0, 0)},
                   file);
    }

    static void frame(const std::function<void()>& fill)
    {
        g_drawPool.preDraw(DrawPoolType::Map, [&] { fill(); });
        g_drawPool.draw();
    }

    static Pixel pixel(int x, int y)
    {
        const FrameBuffer& fb = *g_drawPool.get(DrawPoolType::Map)->getFrameBuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, fb.getId());
        uint8_t p[4] = {};
        glReadPixels(x, fb.getSize().height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::boundId());
        return {p[0], p[1], p[2]};
    }

    static constexpr Pixel Red{255, 0, 0};
    static constexpr Pixel Green{0, 255, 0};
    static constexpr Pixel Blue{0, 0, 255};
};

TEST_F(TileDrawGlTest, AFillDrawsOneSquareOnly)
{
    const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
    tile->addThing(Item::create(100), -1);
    MapPosInfo info;

    frame([&] { tile->draw(info, Point(10, 10), 0xffffffff); });
    EXPECT_EQ(pixel(20, 20), Green);

    tile->setFill(Color::red);
    frame([&] { tile->draw(info, Point(10, 10), 0xffffffff); });
    for (const auto& [x, y] : {std::pair{10, 10}, {41, 41}, {25, 30}})
        EXPECT_EQ(pixel(x, y), Red) << x << "," << y;
    for (const auto& [x, y] : {std::pair{9, 10}, {10, 9}, {42, 20}, {20, 42}})
        EXPECT_NE(pixel(x, y), Red) << x << "," << y;
    EXPECT_NE(pixel(20, 20), Green);
}

TEST_F(TileDrawGlTest, TopItemsStandOnTheTileNotOnTheCrates)
{
    const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
    tile->addThing(Item::create(100), -1);
    tile->addThing(Item::create(101), -1);
    tile->addThing(Item::create(101), -1);
    tile->addThing(Item::create(102), -1);
    MapPosInfo info;
    frame([&] { tile->draw(info, Point(40, 40), 0xffffffff); });
    // The top item's red rows at the tile's own top, not 16 pixels up.
    EXPECT_EQ(pixel(60, 41), Red);
    EXPECT_NE(pixel(60, 26), Red);
    // The second crate is lifted by the first: blue above the tile.
    EXPECT_EQ(pixel(33, 33), Blue);
}

} // namespace
