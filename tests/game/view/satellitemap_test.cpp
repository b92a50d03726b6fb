// The satellite map's chunk files: names and indexing, decompression and BMP decoding, and
// the loads spread over fills. Pictures are BMPs written by the tests and packed with
// liblzma's .lzma encoder.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/runtime/eventdispatcher.h"
#include "game/thingtexturetestenv.h"
#include "game/view/satellitemap.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/image.h"
#include "support/satellite_writer.h"

namespace {

using satellitefile::BmpKind;
using satellitefile::Picture;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The length comes from size(), so zero bytes inside a BMP do not cut it short.
ImagePtr decodeString(const std::string& s)
{
    return SatelliteMap::decodeBmp(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Overwrites four bytes in place, lowest first: 4097 (0x1001) becomes 01 10 00 00. The string does
// not grow, so at + 4 must not exceed its size.
void setLe32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = char((v >> (8 * i)) & 0xff);
}

// Drives the one global satellite map through real files under sat/. Since that map outlives each
// test, it is cleared on both sides of a test, or chunks indexed by one would be found by the
// next.
class SatelliteMapTest : public ThingTextureEnv
{
protected:
    void SetUp() override
    {
        ThingTextureEnv::SetUp();
        g_satelliteMap.clear();
    }
    void TearDown() override
    {
        // Chunks hold textures, so they are dropped while the environment of the base class is
        // still up.
        g_satelliteMap.clear();
        ThingTextureEnv::TearDown();
    }

    // One chunk file of a 512 x 512 picture (all files share it unless given).
    void putChunk(const std::string& name, const std::string& file = {})
    {
        // Packed on first use and kept for the rest of the test, so that a test with a hundred
        // files compresses a single picture.
        if (m_chunk.empty())
            m_chunk =
                satellitefile::writeChunk(satellitefile::writeBmp(Picture::pattern(512, 512), BmpKind::Bgr24BottomUp));
        put("sat/" + name, file.empty() ? m_chunk : file);
    }

    // True only once the picture has become a texture. A chunk that is merely indexed, or whose
    // load failed, is found by its key but has none.
    static bool loaded(const SatelliteChunkKey& key, bool satellite = true)
    {
        const SatelliteChunk* chunk = g_satelliteMap.findChunk(key, satellite);
        return chunk && chunk->texture;
    }

    // One fill of the foreground pool. Indexing takes only the names; drawing is what reads the
    // chunk files in view, so tests call this to trigger loads.
    static void fill(const Rect& rect, const Position& center, float scale, float opacity = 1.0f)
    {
        g_drawPool.preDraw(DrawPoolType::Foreground,
                           [&] { g_satelliteMap.draw(rect, center, scale, Color::white, opacity); });
    }

    std::string m_chunk;
};

TEST_F(SatelliteMapTest, ChunkNamesGiveKindLevelPlaceAndFloor)
{
    struct Case
    {
        const char* name;
        bool taken;
        SatelliteChunkKey key;
        bool satellite;
    };
    // A name reads kind-level-x-y-floor-rest. Levels 16, 32 and 64 pass and 48 does not; floors
    // end at 15. A number may carry its own sign, so "64--3-+4-15-" gives 64, -3, 4, 15 and an
    // empty rest. 99999999999 does not fit 32 bits.
    const std::vector<Case> cases{
        {"satellite-32-1000-1000-7-a.bmp.lzma", true, {32, 1000, 1000, 7}, true},
        {"minimap-16-1-2-0-x.bmp.lzma", true, {16, 1, 2, 0}, false},
        {"minimap-64--3-+4-15-.bmp.lzma", true, {64, -3, 4, 15}, false},
        {"satellite-48-1000-1000-7-a.bmp.lzma", false, {}, true},
        {"minimap-16-1-1-16-a.bmp.lzma", false, {}, false},
        {"satellite-32-1000-1000--1-a.bmp.lzma", false, {}, true},
        {"other-32-1000-1000-7-a.bmp.lzma", false, {}, true},
        {"satellite-32-1000-1000-7-a.bmp", false, {}, true},
        {"satellite-32-1000-1000.bmp.lzma", false, {}, true},
        {"satellitesatellite-32-1-1-7.bmp.lzma", false, {}, true},
        {"satellite-32-99999999999-1-7.bmp.lzma", false, {}, true},
        {"-32-1-1-7.bmp.lzma", false, {}, true},
        {".bmp.lzma", false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SatelliteChunkFile file;
        ASSERT_EQ(SatelliteMap::parseChunkName(c.name, file), c.taken);
        // For a refused name the contents of file are left unchecked: only the return value
        // counts.
        if (c.taken) {
            EXPECT_EQ(file.key, c.key);
            EXPECT_EQ(file.satellite, c.satellite);
        }
    }
}

TEST_F(SatelliteMapTest, IndexingFloorsDuplicatesAndTheDirectoryList)
{
    putChunk("satellite-32-1000-1000-7-a.bmp.lzma");
    putChunk("satellite-32-1000-1000-7-b.bmp.lzma"); // the same key
    putChunk("satellite-48-1000-1000-7-a.bmp.lzma");
    putChunk("minimap-16-1-1-16-a.bmp.lzma");
    putChunk("minimap-16-1-1-3-a.bmp.lzma");
    putChunk("satellite-64-5-5-9-a.bmp.lzma");
    put("sat/readme.txt", "x");

    // Two new keys on floors 0 to 7: satellite 32 on floor 7, its second file not counted, and
    // minimap 16 on floor 3. The floor 9 chunk is outside the range.
    EXPECT_EQ(g_satelliteMap.loadFloors("/sat", 0, 7), 2);
    // The list keeps every file whose name parses, whatever its floor and even if its key repeats:
    // both files of the shared key, the floor 3 and the floor 9 one. Level 48, floor 16 and the
    // readme are not in it.
    EXPECT_EQ(g_satelliteMap.getScannedFiles().size(), 4u);
    const SatelliteChunk* chunk = g_satelliteMap.findChunk({32, 1000, 1000, 7}, true);
    ASSERT_TRUE(chunk);
    // The first of the two in listing order.
    std::string first;
    // The order in which the directory is listed is not assumed: the expected path is the first
    // with this key in the scanned list, be it a or b.
    for (const SatelliteChunkFile& f : g_satelliteMap.getScannedFiles()) {
        if (f.key == SatelliteChunkKey{32, 1000, 1000, 7}) {
            first = f.path;
            break;
        }
    }
    EXPECT_EQ(chunk->path, first);
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(7));
    // No satellite chunk lies on floor 5 itself; the one on floor 7 is enough, as a view also
    // shows the floors beneath it down to 7.
    EXPECT_TRUE(g_satelliteMap.hasChunksForView(5));
    EXPECT_FALSE(g_satelliteMap.hasChunksForView(8));
    EXPECT_TRUE(g_satelliteMap.hasMinimapChunksForFloor(3));
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(9));

    // Further floors from the list made the first time; a file added since is not seen.
    putChunk("satellite-16-1-1-9-a.bmp.lzma");
    EXPECT_EQ(g_satelliteMap.loadFloors("/sat", 8, 15), 1);
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(9));
    EXPECT_FALSE(g_satelliteMap.findChunk({16, 1, 1, 9}, true));
    EXPECT_EQ(g_satelliteMap.loadFloors("/sat", 0, 15), 0) << "all indexed already";

    // Unlike loadFloors, this lists the directory afresh and counts every distinct key, not just
    // new ones: the three from before and the level 16 chunk added since.
    EXPECT_EQ(g_satelliteMap.loadDirectory("/sat"), 4);
    g_satelliteMap.clear();
    EXPECT_FALSE(g_satelliteMap.hasChunksForView(0));
    EXPECT_FALSE(g_satelliteMap.hasMinimapChunksForFloor(3));

    put("empty/none.txt", "x");
    g_logger.clearHistory();
    EXPECT_EQ(g_satelliteMap.loadDirectory("/empty"), 0);
    EXPECT_EQ(g_logger.getHistory().size(), 0u);
}

TEST_F(SatelliteMapTest, BmpLayoutsOfOnePictureDecodeAlike)
{
    // BMP rows are padded to a multiple of four bytes, so each 21-byte row takes 24 in the file. A
    // decoder that did not skip the 3 bytes would shift every row after the first.
    const Picture picture = Picture::pattern(7, 5, 3); // 7 x 3 bytes: rows padded
    const ImagePtr bottomUp = decodeString(satellitefile::writeBmp(picture, BmpKind::Bgr24BottomUp));
    const ImagePtr topDown = decodeString(satellitefile::writeBmp(picture, BmpKind::Bgra32TopDown));
    const ImagePtr fields = decodeString(satellitefile::writeBmp(picture, BmpKind::BitFields32TopDown));
    ASSERT_TRUE(bottomUp && topDown && fields);
    EXPECT_EQ(bottomUp->getSize(), Size(7, 5));
    EXPECT_EQ(bottomUp->getPixels(), picture.rgba);
    EXPECT_EQ(topDown->getPixels(), picture.rgba);
    EXPECT_EQ(fields->getPixels(), picture.rgba);

    // Stored alpha is kept by the plain 32-bit layout and by bit fields.
    Picture halfAlpha = picture;
    // Alpha bytes sit at 3, 7, up to 139, and each takes its own index as value, so every pixel
    // has a different alpha and a swapped or forced one shows up. The 24-bit layout stores no
    // alpha and is left out.
    for (size_t i = 3; i < halfAlpha.rgba.size(); i += 4)
        halfAlpha.rgba[i] = uint8_t(i);
    EXPECT_EQ(decodeString(satellitefile::writeBmp(halfAlpha, BmpKind::Bgra32TopDown))->getPixels(), halfAlpha.rgba);
    EXPECT_EQ(decodeString(satellitefile::writeBmp(halfAlpha, BmpKind::BitFields32TopDown))->getPixels(),
              halfAlpha.rgba);
}

TEST_F(SatelliteMapTest, BadBmpHeadersGiveNoImage)
{
    const std::string good = satellitefile::writeBmp(Picture::pattern(4, 4), BmpKind::Bgr24BottomUp);
    const std::string fields = satellitefile::writeBmp(Picture::pattern(4, 4), BmpKind::BitFields32TopDown);
    struct Case
    {
        const char* name;
        std::string bytes;
        // The message expected, or null when the header must be refused without logging anything.
        const char* log;
    };
    // Offsets patched below, from the BMP header: 10 is where the pixels start, 18 the width, 22
    // the height, 28 the bits per pixel and 30 the compression.
    const auto with = [](std::string s, size_t at, uint32_t v) {
        setLe32(s, at, v);
        return s;
    };
    const auto with16 = [](std::string s, size_t at, uint16_t v) {
        s[at] = char(v & 0xff);
        s[at + 1] = char(v >> 8);
        return s;
    };
    // Each case spoils one good file. 53 bytes is one short of the two headers (14 + 40), and 60
    // ends within the three masks that follow them. A height of -2^31 has no positive counterpart
    // in 32 bits, and an offset of 0xFFFFFFF0 would wrap if the pixel size were added to it in 32
    // bits. The 4096 x 4096 case claims 64 MiB of pixels that the file does not have.
    const std::vector<Case> cases{
        {"short", good.substr(0, 53), nullptr},
        {"signature", "BX" + good.substr(2), nullptr},
        {"width 0", with(good, 18, 0), nullptr},
        {"width 4097", with(good, 18, 4097), nullptr},
        {"height 0", with(good, 22, 0), nullptr},
        {"height -2^31", with(good, 22, 0x80000000u), nullptr},
        {"height 4097", with(good, 22, 4097), nullptr},
        {"compression 1", with(good, 30, 1), "SatelliteMap: unsupported BMP compression 1"},
        {"8 bits", with16(good, 28, 8), nullptr},
        {"bit fields on 24 bits", with(good, 30, 3), "SatelliteMap: BI_BITFIELDS only supported for 32-bpp"},
        {"bit fields without masks", fields.substr(0, 60), nullptr},
        {"offset at the end", with(good, 10, uint32_t(good.size())), nullptr},
        {"offset past the end", with(good, 10, 0xFFFFFFF0u), nullptr},
        {"rows past the end", good.substr(0, good.size() - 1), nullptr},
        {"offset inside, rows past the end", with(good, 10, uint32_t(good.size() - 1)), nullptr},
        {"4096 rows past the end", with(with(fields, 18, 4096), 22, uint32_t(-4096)), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a message from the one before cannot satisfy or spoil
        // this check.
        g_logger.clearHistory();
        EXPECT_FALSE(decodeString(c.bytes));
        if (c.log)
            EXPECT_TRUE(logged(c.log));
        else
            EXPECT_EQ(g_logger.getHistory().size(), 0u);
    }
    EXPECT_FALSE(SatelliteMap::decodeBmp(nullptr, 0));
}

TEST_F(SatelliteMapTest, ChunkDecompressionGivesThePicture)
{
    const std::string bmp = satellitefile::writeBmp(Picture::pattern(16, 16), BmpKind::Bgr24BottomUp);
    // The .lzma header starts at byte 32 of the chunk: one byte of properties, the dictionary size
    // at 33 to 36, the unpacked size at 37 to 44, and the packed data from 45.
    std::string chunk = satellitefile::writeChunk(bmp);
    EXPECT_EQ(SatelliteMap::decompressChunk(chunk), bytesOf(bmp));
    // A stored size is ignored: the end marker ends the data.
    for (size_t i = 37; i < 45; ++i)
        chunk[i] = 1;
    EXPECT_EQ(SatelliteMap::decompressChunk(chunk), bytesOf(bmp));

    g_logger.clearHistory();
    // Headers with no data behind them give an empty result and no message.
    EXPECT_TRUE(SatelliteMap::decompressChunk(chunk.substr(0, 45)).empty());
    EXPECT_EQ(g_logger.getHistory().size(), 0u);
    // Without its last three bytes the stream has no complete end marker. What was unpacked until
    // then is dropped, not returned in part.
    EXPECT_TRUE(SatelliteMap::decompressChunk(chunk.substr(0, chunk.size() - 3)).empty());
    EXPECT_TRUE(logged("SatelliteMap: LZMA decompression error ("));
    std::string hugeDictionary = chunk;
    // A dictionary of almost 4 GiB is declared; the result must be empty, whatever is logged.
    setLe32(hugeDictionary, 33, 0xFFFFFFF0u);
    EXPECT_TRUE(SatelliteMap::decompressChunk(hugeDictionary).empty());
}

TEST_F(SatelliteMapTest, FailedChunksAreLoggedOnceAndNotReadAgain)
{
    // 45 bytes are just the length of the headers, so decompression gives nothing without a
    // message of its own and only the failed load is logged.
    putChunk("satellite-32-31-31-7-short.bmp.lzma", std::string(45, 'x'));
    putChunk("satellite-32-47-31-7-small.bmp.lzma",
             satellitefile::writeChunk(satellitefile::writeBmp(Picture::pattern(256, 256), BmpKind::Bgr24BottomUp)));
    // Far east: its corner (x * 32 tiles) is beyond 32 bits, and it is out of view.
    putChunk("satellite-32-2000000000-31-7-far.bmp.lzma", std::string(45, 'x'));
    // All three are counted although none can be loaded, because indexing does not open the files.
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 3);
    g_logger.clearHistory();
    // Both in view: tiles 992 to 1503 and 1504 to 2015 on either side of x 1504.
    fill(Rect(0, 0, 128, 128), Position(1504, 1100, 7), 1.0f);
    EXPECT_EQ(loggedCount("SatelliteMap: failed to load chunk '/sat/satellite-32-31-31-7-short.bmp.lzma'"), 1);
    EXPECT_EQ(loggedCount("SatelliteMap: chunk '/sat/satellite-32-47-31-7-small.bmp.lzma' has unexpected size 256x256 "
                          "(expected 512x512), skipping"),
              1);
    EXPECT_EQ(loggedCount("SatelliteMap: failed to load chunk '/sat/satellite-32-47-31-7-small.bmp.lzma'"), 1);
    // One message for the short file and two for the small one, whose size is reported before the
    // load is given up. The far chunk adds none.
    EXPECT_EQ(g_logger.getHistory().size(), 3u);
    EXPECT_TRUE(g_satelliteMap.findChunk({32, 31, 31, 7}, true)->failed);
    EXPECT_FALSE(g_satelliteMap.findChunk({32, 2000000000, 31, 7}, true)->failed) << "not in view, not read";

    // Gone from the directory: a chunk that failed is not read again.
    std::filesystem::remove(tmp.path() / "work/sat/satellite-32-47-31-7-small.bmp.lzma");
    g_logger.clearHistory();
    fill(Rect(0, 0, 128, 128), Position(1504, 1100, 7), 1.0f);
    EXPECT_EQ(g_logger.getHistory().size(), 0u);
}

// A view of 100 chunks not loaded yet: four loads a fill, every one shown after 25 fills, and
// a repaint asked while some wait.
TEST_F(SatelliteMapTest, NewChunksLoadFourAFill)
{
    // Places count in units of 32 tiles, so 1,024-tile chunks stand 32 apart. Ten each way cover
    // tiles 0 to 10,239, and the view around 5120 reaches from about -1280 to 11,520, so all 100
    // are in view.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            putChunk(fmt::format("satellite-64-{}-{}-7-a.bmp.lzma", x * 32, y * 32));
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 100);
    g_dispatcher.init(1);
    // Level 64 at 0.01 pixels per tile: 128 pixels show 12,800 tiles, each chunk 1,024.
    const Rect view(0, 0, 128, 128);
    const Position center(5120, 5120, 7);
    int shown = 0;
    for (int f = 1; f <= 25; ++f) {
        fill(view, center, 0.01f);
        int now = 0;
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 10; ++y)
                now += loaded({64, x * 32, y * 32, 7});
        // The count is exact and adds up over the fills: 4, 8, 12 and so on to 100, so a fill that
        // loads more than four fails just as one that loads fewer.
        EXPECT_EQ(now, std::min(4 * f, 100)) << "fill " << f;
        shown = now;
        // Runs what the fill may have queued on the dispatcher before the repaint flag is read.
        g_dispatcher.poll();
        // The last fill leaves nothing waiting and must not ask again, or the map would go on
        // repainting with nothing new to show.
        EXPECT_EQ(g_drawPool.get(DrawPoolType::Foreground)->isRepaintPending(), f < 25) << "fill " << f;
    }
    EXPECT_EQ(shown, 100);
    g_dispatcher.shutdown();
}

TEST(SatelliteLevel, LevelFollowsTheScale)
{
    // The values stand on and just under each threshold: level 16 from 2 pixels a tile up, 32 from
    // 1 up to 2, 64 below that, zero included. With 512-pixel pictures of 256, 512 and 1,024
    // tiles, the levels hold 2, 1 and 0.5 pixels a tile.
    const std::vector<std::pair<float, int>> cases{{4.0f, 16},  {2.0f, 16}, {1.99f, 32}, {1.0f, 32},
                                                   {0.99f, 64}, {0.1f, 64}, {0.0f, 64}};
    for (const auto& [scale, level] : cases)
        EXPECT_EQ(SatelliteMap::chooseLevel(scale), level) << scale;
}

} // namespace
