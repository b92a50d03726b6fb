// Things size themselves by the map pool's sizing value (tile size over sprite size), not by
// the scale factor a text pass sets with the pool's transform: read back from the map pool's
// frame buffer on Mesa's software renderer.

#include "game/things/item.h"
#include "game/things/tile.h"
#include "game/values/mapposinfo.h"

// Last: the GL headers bring X11 macros.
#include "game/mappoolglenv.h"

namespace {

class PoolScaleGlTest : public MapPoolGlTest
{
protected:
    // The side of the red square drawn from (0, 0), read along the diagonal.
    static int redSide()
    {
        int side = 0;
        while (side < 128 && pixel(side, side) == Red)
            ++side;
        return side;
    }
};

} // namespace

TEST_F(PoolScaleGlTest, ThingsFollowTheSizingValueAndTheTransformOnly)
{
    thingfile::File file;
    file.items = {record(thingfile::Group{})};
    file.items[0].groups[0].sprites = {1};
    loadAssets({spritefile::solid(32, 255, 0, 0)}, file);

    struct Case
    {
        float scale;       // the sizing value (map view: tile size / sprite size)
        float scaleFactor; // a text pass's transform
        int side;          // the red square's side in frame-buffer pixels
    };
    for (const Case c : {Case{1.0f, 1.0f, 32}, Case{0.5f, 1.0f, 16}, Case{2.0f, 1.0f, 64}, Case{1.0f, 2.0f, 64},
                         Case{0.5f, 2.0f, 32}}) {
        frame([&] {
            DrawPool* pool = g_drawPool.getCurrentPool();
            pool->setScale(c.scale);
            pool->setScaleFactor(c.scaleFactor);
            item(100).draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
            pool->setScaleFactor(1.0f);
            pool->resetScale();
        });
        EXPECT_EQ(redSide(), c.side) << "scale " << c.scale << ", factor " << c.scaleFactor;
    }
}

TEST_F(PoolScaleGlTest, ATileLiftsByTheElevationAtTheSizingValue)
{
    // 100 a ground, 101 a crate of elevation 16; both red.
    thingfile::File file;
    file.items = {record(thingfile::Group{}, thingfile::Bytes().u8(0).u16(150)),
                  record(thingfile::Group{}, thingfile::Bytes().u8(26).u16(16))};
    file.items[0].groups[0].sprites = {1};
    file.items[1].groups[0].sprites = {2};
    loadAssets({spritefile::solid(32, 0, 255, 0), spritefile::solid(32, 255, 0, 0)}, file);

    struct Case
    {
        float scale;
        Point crateTopLeft; // where the second crate starts: lifted by the first crate's 16 scaled
    };
    for (const Case c : {Case{1.0f, Point(48, 48)}, Case{0.5f, Point(56, 56)}}) {
        const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
        tile->addThing(Item::create(100), -1);
        tile->addThing(Item::create(101), -1);
        tile->addThing(Item::create(101), -1);
        MapPosInfo info;
        frame([&] {
            DrawPool* pool = g_drawPool.getCurrentPool();
            pool->setScale(c.scale);
            tile->draw(info, Point(64, 64), 0xffffffff);
            pool->resetScale();
        });
        EXPECT_EQ(pixel(c.crateTopLeft.x, c.crateTopLeft.y), Red) << c.scale;
        EXPECT_NE(pixel(c.crateTopLeft.x - 1, c.crateTopLeft.y - 1), Red) << c.scale;
    }
}
