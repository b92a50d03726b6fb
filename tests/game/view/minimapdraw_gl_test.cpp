// The minimap and the satellite map drawn into the map pool on Mesa and read back: block
// colours, the clip within the clip in force, the floors and levels of satellite chunks.

#include <string>

#include "game/mappoolglenv.h"
#include "game/view/minimap.h"
#include "game/view/satellitemap.h"
#include "support/satellite_writer.h"

namespace {

class MinimapDrawGlTest : public MapPoolGlTest
{
protected:
    void SetUp() override
    {
        MapPoolGlTest::SetUp();
        g_gameConfig.setMapMaxZ(15);
        g_minimap.init();
        g_satelliteMap.clear();
    }
    void TearDown() override
    {
        g_satelliteMap.clear();
        g_minimap.terminate();
        MapPoolGlTest::TearDown();
    }

    static void see(const Position& pos, uint8_t color)
    {
        const MinimapBlockPtr block = g_minimap.getBlock(pos);
        block->updateTile(pos.x, pos.y, MinimapTile{MinimapFlagSeen, color, 10});
        block->setSeen(true);
    }

    // A frame with the clip given (none when empty) in force around the minimap.
    static void minimapFrame(const Rect& rect, const Position& center, float scale, const Rect& outerClip = {})
    {
        frame([&] {
            g_drawPool.addFilledRect(Rect(0, 0, 128, 128), Color(255, 255, 255));
            g_drawPool.setClipRect(outerClip);
            g_minimap.draw(rect, center, scale, Color(0, 0, 255));
            // The clip in force before comes back.
            EXPECT_EQ(g_drawPool.getClipRect(), outerClip);
            g_drawPool.resetClipRect();
        });
    }

    void putSolidChunk(const std::string& name, uint8_t r, uint8_t g, uint8_t b)
    {
        satellitefile::Picture picture{512, 512, {}};
        for (int i = 0; i < 512 * 512; ++i)
            picture.rgba.insert(picture.rgba.end(), {r, g, b, 255});
        put("sat/" + name,
            satellitefile::writeChunk(satellitefile::writeBmp(picture, satellitefile::BmpKind::Bgr24BottomUp)));
    }

    static void satelliteFrame(const Position& center, float scale, float opacity)
    {
        frame([&] {
            g_drawPool.addFilledRect(Rect(0, 0, 128, 128), Color(255, 255, 255));
            g_satelliteMap.draw(Rect(0, 0, 128, 128), center, scale, Color::white, opacity);
        });
    }
};

TEST_F(MinimapDrawGlTest, BlocksInTheirColoursOverTheBackground)
{
    const Position center(1000, 1000, 7);
    see(Position(1000, 1000, 7), 5 * 36);                   // red
    see(Position(1001, 1000, 7), 255);                      // black inside a coloured block
    see(Position(1002, 1000, 7), 0);                        // transparent: the background shows
    see(Position(1000, 1001, 7), 5 * 6);                    // green
    see(Position(1040, 1000, 7), 5 * 36 + 5);               // magenta, in the next block
    g_minimap.updateTile(Position(1000, 1100, 7), nullptr); // a block with no colour at all
    const Rect view(0, 0, 128, 128);
    minimapFrame(view, center, 1.0f);

    const auto at = [&](const Position& pos) {
        const Point p = g_minimap.getTilePoint(pos, view, center, 1.0f);
        return pixel(p.x, p.y);
    };
    EXPECT_EQ(at(Position(1000, 1000, 7)), Red);
    EXPECT_EQ(at(Position(1001, 1000, 7)), (Pixel{0, 0, 0}));
    EXPECT_EQ(at(Position(1002, 1000, 7)), Blue);
    EXPECT_EQ(at(Position(1000, 1001, 7)), Green);
    EXPECT_EQ(at(Position(1040, 1000, 7)), (Pixel{255, 0, 255}));
    EXPECT_EQ(at(Position(1003, 1000, 7)), (Pixel{0, 0, 0})) << "an untouched tile of a coloured block";
    EXPECT_EQ(at(Position(1000, 1030, 7)), Blue) << "no block: background";
    EXPECT_FALSE(g_minimap.getBlock(Position(1000, 1100, 7))->getTexture());

    // Four pixels a tile: the tile's square is coloured whole.
    minimapFrame(view, center, 4.0f);
    const Rect square = g_minimap.getTileRect(Position(1000, 1000, 7), view, center, 4.0f);
    const Point p = g_minimap.getTilePoint(Position(1000, 1000, 7), view, center, 4.0f);
    // The square reaches from two pixels before the tile point to one after it.
    EXPECT_EQ(pixel(p.x - 2, p.y - 2), Red);
    EXPECT_EQ(pixel(p.x + 1, p.y + 1), Red);
    EXPECT_EQ(pixel(p.x + 2, p.y), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixel(p.x - 3, p.y), (Pixel{0, 0, 0})) << "tile 999, untouched";
    EXPECT_EQ(square.size(), Size(128, 128));
}

TEST_F(MinimapDrawGlTest, OnlyTheBackgroundAtTinyScalesOrAnInvalidCentre)
{
    see(Position(1000, 1000, 7), 5 * 36);
    for (const auto& [center, scale] : {std::pair{Position(1000, 1000, 7), 1.0f / 64},
                                        std::pair{Position(1000, 1000, 7), 0.001f}, std::pair{Position(), 1.0f}}) {
        minimapFrame(Rect(0, 0, 128, 128), center, scale);
        for (const Point p : {Point(0, 0), Point(64, 64), Point(127, 127), Point(63, 63)})
            EXPECT_EQ(pixel(p.x, p.y), Blue) << scale;
    }
}

// Clipped to its rectangle within the clip in force: a minimap in a scrolled panel stays in it.
TEST_F(MinimapDrawGlTest, ClipIsTheRectWithinTheClipInForce)
{
    minimapFrame(Rect(20, 20, 100, 100), Position(1000, 1000, 7), 1.0f, Rect(0, 0, 60, 128));
    EXPECT_EQ(pixel(30, 30), Blue);
    EXPECT_EQ(pixel(59, 100), Blue);
    EXPECT_EQ(pixel(60, 30), White) << "outside the clip in force";
    EXPECT_EQ(pixel(10, 30), White) << "outside the rect";

    // No overlap: nothing at all.
    minimapFrame(Rect(80, 80, 40, 40), Position(1000, 1000, 7), 1.0f, Rect(0, 0, 60, 60));
    EXPECT_EQ(pixel(90, 90), White);
    EXPECT_EQ(pixel(30, 30), White);
}

TEST_F(MinimapDrawGlTest, SatelliteFloorsBySeparatorOpacity)
{
    // Floor 7 red west of tile 1504, floor 6 green east of it (each 512 tiles square, level 32).
    putSolidChunk("satellite-32-31-31-7-a.bmp.lzma", 255, 0, 0);
    putSolidChunk("satellite-32-47-31-6-a.bmp.lzma", 0, 255, 0);
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 2);
    const Position center(1504, 1100, 6);

    satelliteFrame(center, 1.0f, 1.0f);
    EXPECT_EQ(pixel(20, 64), Red);
    EXPECT_EQ(pixel(100, 64), Green);
    satelliteFrame(center, 1.0f, 0.0f);
    EXPECT_EQ(pixel(20, 64), (Pixel{0, 0, 0})) << "floor 7 left out: the background";
    EXPECT_EQ(pixel(100, 64), Green);
    satelliteFrame(center, 1.0f, 0.5f);
    const Pixel half = pixel(20, 64);
    EXPECT_NEAR(half[0], 128, 3);
    EXPECT_EQ(half[1], 0);
    EXPECT_EQ(pixel(100, 64), Green) << "the viewed floor at full opacity";

    // A viewed floor above 7: the background only.
    satelliteFrame(Position(1504, 1100, 8), 1.0f, 1.0f);
    EXPECT_EQ(pixel(20, 64), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixel(100, 64), (Pixel{0, 0, 0}));
}

TEST_F(MinimapDrawGlTest, SatelliteClipIsTheRectWithinTheClipInForce)
{
    putSolidChunk("satellite-32-31-31-7-a.bmp.lzma", 255, 0, 0);
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 1);
    frame([&] {
        g_drawPool.addFilledRect(Rect(0, 0, 128, 128), Color(255, 255, 255));
        g_drawPool.setClipRect(Rect(0, 0, 60, 128));
        g_satelliteMap.draw(Rect(10, 0, 118, 128), Position(1100, 1100, 7), 1.0f, Color::white, 1.0f);
        EXPECT_EQ(g_drawPool.getClipRect(), Rect(0, 0, 60, 128));
        g_drawPool.resetClipRect();
    });
    EXPECT_EQ(pixel(20, 64), Red);
    EXPECT_EQ(pixel(5, 64), White) << "outside the rect";
    EXPECT_EQ(pixel(100, 64), White) << "outside the clip in force";
}

TEST_F(MinimapDrawGlTest, SatelliteLevelFollowsTheScaleOverItsUnderlay)
{
    putSolidChunk("satellite-16-31-31-7-a.bmp.lzma", 0, 255, 0); // 256 tiles
    putSolidChunk("satellite-32-31-31-7-a.bmp.lzma", 255, 0, 0); // 512 tiles
    putSolidChunk("satellite-64-31-31-7-a.bmp.lzma", 0, 0, 255); // 1024 tiles
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 3);
    const Position center(1100, 1100, 7);
    struct Case
    {
        float scale;
        Pixel shown;
    };
    for (const Case& c : {Case{2.0f, Green}, Case{1.0f, Red}, Case{0.5f, Blue}}) {
        satelliteFrame(center, c.scale, 1.0f);
        EXPECT_EQ(pixel(64, 64), c.shown) << c.scale;
    }
    // The sea floor's background.
    g_satelliteMap.clear();
    putSolidChunk("satellite-32-1-1-7-a.bmp.lzma", 255, 0, 0);
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 4);
    satelliteFrame(Position(30000, 30000, 7), 1.0f, 1.0f);
    EXPECT_EQ(pixel(64, 64), (Pixel{39, 76, 165}));
}

} // namespace
