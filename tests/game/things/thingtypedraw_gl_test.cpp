// Thing types drawn through the map pool on Mesa's software renderer and read back from the
// pool's frame buffer; an item whose shader is gone.

#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"

// Last: the GL headers bring X11 macros.
#include "game/mappoolglenv.h"

using spritefile::Pixels;
using thingfile::Bytes;
using thingfile::Group;

namespace {

using ThingDrawGlTest = MapPoolGlTest;

} // namespace

TEST_F(ThingDrawGlTest, DisplacementAndCellsPlaceTheFrame)
{
    thingfile::File file;
    Group big;
    big.width = big.height = 2;
    big.sprites = {1, 2, 2, 2};
    file.items = {record(Group{}, Bytes().u8(25).u16(4).u16(6)), record(big)};
    file.items[0].groups[0].sprites = {1};
    loadAssets({spritefile::solid(32, 255, 0, 0), spritefile::solid(32, 0, 0, 255)}, file);

    frame([] {
        item(100).draw(Point(10, 10), 0, 0, 0, 0, 0, Color::white);
        item(101).draw(Point(96, 96), 0, 0, 0, 0, 0, Color::white);
    });
    // The 1 x 1 item: (10, 10) less its displacement.
    EXPECT_EQ(pixel(6, 4), Red);
    EXPECT_EQ(pixel(37, 35), Red);
    EXPECT_NE(pixel(5, 4), Red);
    EXPECT_NE(pixel(6, 3), Red);
    EXPECT_NE(pixel(38, 35), Red);
    // The 2 x 2 item spans (64, 64)-(127, 127); cell (0, 0) is the bottom-right one.
    EXPECT_EQ(pixel(100, 100), Red);
    EXPECT_EQ(pixel(70, 70), Blue);
    EXPECT_EQ(pixel(100, 70), Blue);
    EXPECT_EQ(pixel(70, 100), Blue);
}

TEST_F(ThingDrawGlTest, MasksAreWhiteAndItemLayersBlend)
{
    thingfile::File file;
    Group outfit;
    outfit.layers = 2;
    outfit.sprites = {3, 1};
    file.creatures.push_back(record(outfit));
    Group layered;
    layered.layers = 2;
    layered.sprites = {1, 2};
    file.items.push_back(record(layered));
    loadAssets({rows(32, 0, 10, 255, 0, 0), rows(32, 20, 32, 0, 0, 255), spritefile::solid(32, 9, 9, 9)}, file);

    ThingType& creature = *g_things.getThingType(1, ThingCategoryCreature);
    frame([&] {
        creature.draw(Point(0, 0), 1, 0, 0, 0, 0, Color::white);  // red mask
        creature.draw(Point(40, 0), 2, 0, 0, 0, 0, Color::white); // green mask: nothing is green
        item(100).draw(Point(0, 64), 0, 0, 0, 0, 0, Color::white);
    });
    EXPECT_EQ(pixel(5, 3), White);
    EXPECT_EQ(pixel(31, 9), White);
    EXPECT_NE(pixel(5, 12), White);
    EXPECT_NE(pixel(45, 3), White);
    EXPECT_EQ(pixel(5, 64 + 5), Red);
    EXPECT_EQ(pixel(5, 64 + 25), Blue);
}

TEST_F(ThingDrawGlTest, AsynchronousTextureDrawsOnALaterFrame)
{
    thingfile::File file;
    file.items.push_back(record(Group{}));
    file.items[0].groups[0].sprites = {1};
    // Set before the sprite file loads: each worker then reads from a stream of its own.
    static std::atomic<bool> async{true};
    assetloading::setAsyncTextureQuery([] { return async.load(); });
    loadAssets({spritefile::solid(32, 255, 0, 0)}, file);

    frame([] { item().draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white); });
    EXPECT_NE(pixel(5, 5), Red);
    g_workerPool->wait();
    frame([] { item().draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white); });
    EXPECT_EQ(pixel(5, 5), Red);
}

TEST_F(ThingDrawGlTest, AnItemWhoseShaderIsGoneDrawsWithoutOne)
{
    thingfile::File file;
    file.items.push_back(record(Group{}));
    file.items[0].groups[0].sprites = {1};
    loadAssets({spritefile::solid(32, 255, 0, 0)}, file);
    const auto glow = std::make_shared<PainterShaderProgram>();
    ASSERT_TRUE(g_shaders.registerShader("glow", glow));
    const ItemPtr item = Item::create(100);
    item->setShader("glow");
    ASSERT_NE(item->getShaderId(), 0);

    DrawPool* pool = selectPool();
    item->draw(Point(0, 0), true, nullptr);
    ASSERT_EQ(pool->getObjects(DrawOrder::First).size(), 1u);
    EXPECT_EQ(pool->getObjects(DrawOrder::First)[0].state.shaderProgram, glow.get());
    pool->release();

    // The shader list is emptied (a script's clear) while the item keeps its index.
    g_shaders.clearNow();
    pool = selectPool();
    item->draw(Point(0, 0), true, nullptr);
    ASSERT_EQ(pool->getObjects(DrawOrder::First).size(), 1u);
    EXPECT_EQ(pool->getObjects(DrawOrder::First)[0].state.shaderProgram, nullptr);
    EXPECT_EQ(pool->getShaderProgram(), nullptr);
    pool->release();
}
