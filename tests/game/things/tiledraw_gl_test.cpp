// A tile drawn through the map pool on Mesa's software renderer: a fill colour replaces the
// whole tile by one square of the sprite size, and top items are not lifted by the elevation.

#include "game/things/item.h"
#include "game/values/mapposinfo.h"
#include "game/mappoolglenv.h"
#include "game/things/tile.h"

using spritefile::Pixels;
using thingfile::Bytes;
using thingfile::Group;

namespace {

class TileDrawGlTest : public MapPoolGlTest
{
protected:
    void SetUp() override
    {
        MapPoolGlTest::SetUp();
        if (IsSkipped())
            return;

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
