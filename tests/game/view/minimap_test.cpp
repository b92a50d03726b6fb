// The minimap's pictures, screen conversions, image import and LUMM file: files written by
// our own saver or put together byte by byte here, images by the tests' PNG writer.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <zlib.h>

#include "game/assettestenv.h"
#include "game/view/minimap.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "support/png_writer.h"

namespace {

// A block record: origin, floor, then the tiles compressed (or the bytes given as they are).
std::string lummRecord(uint16_t x, uint16_t y, uint8_t z, const std::string& packed)
{
    // Each two-byte number goes low byte first, so 300 (0x012c) becomes 2c 01. The fields take 7
    // bytes: x, y, floor, then the length of the packed data. That length has 16 bits, so packed
    // must stay under 65,536 bytes.
    std::string out;
    for (uint16_t v : {x, y})
        out.append({char(v & 0xff), char(v >> 8)});
    out.push_back(char(z));
    out.append({char(packed.size() & 0xff), char(packed.size() >> 8)});
    return out + packed;
}

std::string packTiles(const std::vector<uint8_t>& tiles)
{
    // compressBound gives the largest size zlib can need, so the buffer is big enough for any
    // input. compress2 then sets length to the size really used, and the resize drops the unused
    // tail.
    uLongf length = compressBound(uLong(tiles.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, tiles.data(), uLong(tiles.size()), 3);
    out.resize(length);
    return out;
}

// 4,096 tiles all equal to the one given.
std::vector<uint8_t> uniformTiles(MinimapTile tile)
{
    // The bytes of a tile go flags, colour, speed, the order the LUMM file uses. A whole block is
    // thus 4096 * 3 = 12,288 bytes before packing.
    std::vector<uint8_t> out;
    for (int i = 0; i < 4096; ++i)
        out.insert(out.end(), {tile.flags, tile.color, tile.speed});
    return out;
}

std::string lummHeader(uint16_t version = 1, uint16_t dataOffset = 22, const std::string& padding = "")
{
    // The fields are the signature (4 bytes), data offset (2), version (2), four zero bytes, then
    // a two-byte text length of 8 and the 8 characters "LUMM 1.0". That makes 22 bytes, the
    // default data offset. Padding follows the text and is not counted in its length, so a caller
    // that adds some must raise dataOffset to match.
    std::string out = "LUMM";
    out.append({char(dataOffset & 0xff), char(dataOffset >> 8), char(version & 0xff), char(version >> 8)});
    out.append(4, '\0');
    out.append({8, 0});
    out += "LUMM 1.0" + padding;
    return out;
}

// Only x, y and floor, all bits set: the end record has no length field and no tiles.
const std::string kEndRecord("\xff\xff\xff\xff\xff", 5);

// Every test works on the one global minimap, so the fixture sets it up and empties it around each
// test. Files saved by a test land in the "work" directory under the temporary path, which is
// where workFile reads them back.
class MinimapTest : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        // Makes 15 the highest valid floor. The tests below use floor 15 as the last good one and
        // 16 as the first refused one.
        g_gameConfig.setMapMaxZ(15);
        g_minimap.init();
        ASSERT_TRUE(g_resources.setWriteDir((tmp.path() / "work").generic_string() + "/"));
    }
    void TearDown() override
    {
        // The blocks must go here, or tiles of one test would still be in the global minimap when
        // the next one starts.
        g_minimap.terminate();
        AssetTest::TearDown();
    }

    static void seeTile(const Position& pos, MinimapTile tile)
    {
        // getBlock makes the block when there is none yet, so any map position can be given.
        // Changing a tile does not mark the block as seen; without setSeen the saver would leave
        // the block out.
        const MinimapBlockPtr block = g_minimap.getBlock(pos);
        block->updateTile(pos.x, pos.y, tile);
        block->setSeen(true);
    }

    std::string workFile(const std::string& name) const
    {
        // A file that cannot be opened gives an empty string, so a save that wrote nothing shows
        // up as a failed comparison in the caller.
        std::ifstream in(tmp.path() / "work" / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(MinimapTest, EmptySaveIsTheHeaderAndTheEndRecord)
{
    ASSERT_TRUE(g_minimap.saveLumm("/empty.lumm"));
    EXPECT_EQ(workFile("empty.lumm"), lummHeader() + kEndRecord);
    // 22 bytes of header and 5 of end record.
    EXPECT_EQ(workFile("empty.lumm").size(), 27u);
}

TEST_F(MinimapTest, SaveAndLoadKeepFlagsColoursAndSpeeds)
{
    // Flags beyond the three named bits travel too; the last block column and row, floor 15.
    const std::vector<std::pair<Position, MinimapTile>> tiles{
        {Position(100, 200, 7), MinimapTile{MinimapFlagSeen | MinimapFlagUnwalkable, 40, 25}},
        {Position(101, 200, 7), MinimapTile{0x88, 0, 255}},
        {Position(65534, 65534, 15), MinimapTile{MinimapFlagSeen, 215, 1}},
        {Position(0, 0, 0), MinimapTile{MinimapFlagUnpathable, 254, 10}},
    };
    // Position 65534 lies in the block starting at 65472 (1023 * 64), at offset 62 inside it.
    for (const auto& [pos, tile] : tiles)
        seeTile(pos, tile);
    // A block that was only coloured by an image is not seen and not saved.
    g_minimap.getBlock(Position(5000, 5000, 7))->getTileRef(5000, 5000).color = 12;

    ASSERT_TRUE(g_minimap.saveLumm("/map.lumm"));
    // Without this the checks below would read the tiles set above and pass even if the load did
    // nothing.
    g_minimap.clean();
    ASSERT_TRUE(g_minimap.loadLumm("/map.lumm"));
    for (const auto& [pos, tile] : tiles) {
        EXPECT_EQ(g_minimap.getTile(pos).second, tile) << pos.x << "," << pos.y << "," << int(pos.z);
        EXPECT_TRUE(g_minimap.getBlock(pos)->isSeen());
        // Loaded tiles have no picture yet, so the load must leave the block marked for a rebuild.
        EXPECT_TRUE(g_minimap.getBlock(pos)->mustUpdate());
    }
    // hasBlock looks without making a block. Position 5000 falls in the block starting at 4992,
    // which holds none of the saved tiles.
    EXPECT_FALSE(g_minimap.hasBlock(Position(5000, 5000, 7)));
    // An untouched neighbour in a saved block goes through the file too and must come back as the
    // default tile.
    EXPECT_EQ(g_minimap.getTile(Position(102, 200, 7)).second, MinimapTile{});
}

// The saver writes the blocks floor by floor, each floor's row by row and west to east: the
// same minimap gives the same file whatever order its blocks came in (a map keyed by block,
// walked as it happens to lie, once gave another file in every process).
TEST_F(MinimapTest, SavedBlocksComeInAFixedOrder)
{
    // Two floors, six rows and four columns give 48 positions, each in a block of its own because
    // the steps are 64 tiles. They are listed from the last block to the first, so the forward
    // pass creates them against the order the saver must write. The positions lie inside their
    // blocks: x 1000 belongs to the block starting at 960.
    std::vector<Position> origins;
    for (const uint8_t z : {8, 7})
        for (int row = 5; row >= 0; --row)
            for (int column = 3; column >= 0; --column)
                origins.emplace_back(1000 + column * 64, 2000 + row * 64, z);
    // Cleaning first makes each pass create the blocks anew in its own order. Colour and speed
    // come from the position (x 1000 gives 15, y 2000 gives 31), so both passes put the same tile
    // at the same place and blocks swapped in the file would change its bytes.
    auto save = [&](bool reversed) {
        g_minimap.clean();
        for (size_t i = 0; i < origins.size(); ++i) {
            const Position& pos = origins[reversed ? origins.size() - 1 - i : i];
            seeTile(pos, MinimapTile{MinimapFlagSeen, uint8_t(pos.x / 64), uint8_t(pos.y / 64)});
        }
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda returns
        // a string.
        EXPECT_TRUE(g_minimap.saveLumm("/order.lumm"));
        return workFile("order.lumm");
    };
    const std::string file = save(false);
    EXPECT_TRUE(save(true) == file); // (not EXPECT_EQ: the files are long)

    // The records' (floor, row, column), read from the file.
    std::vector<std::tuple<int, int, int>> order;
    // The casts to uint8_t keep bytes above 127 from turning negative where char is signed, which
    // would spoil the combined number.
    auto u16 = [&](size_t at) { return int(uint8_t(file[at])) | int(uint8_t(file[at + 1])) << 8; };
    // Starts behind the 22-byte header and steps over 7 bytes of fields plus the packed length: a
    // first record with 50 packed bytes puts the next one at 22 + 57 = 79. The 5-byte end record
    // is too short for the size check, so the walk stops there.
    for (size_t at = 22; at + 7 <= file.size() && u16(at) != 0xFFFF; at += 7 + size_t(u16(at + 5)))
        order.emplace_back(uint8_t(file[at + 4]), u16(at + 2), u16(at));
    ASSERT_EQ(order.size(), origins.size());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // is_sorted accepts equal neighbours, so this separately rules out a block written twice.
    EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end());
}

// Terminating forgets every block as cleaning does; the floors stay, so tile updates, blocks and
// files work afterwards without another init.
TEST_F(MinimapTest, TerminateForgetsTheBlocksAndKeepsTheFloors)
{
    seeTile(Position(100, 200, 7), MinimapTile{MinimapFlagSeen, 40, 10});
    put("one.lumm", lummHeader() + lummRecord(64, 0, 7, packTiles(uniformTiles({1, 2, 3}))) + kEndRecord);
    g_minimap.terminate();
    EXPECT_FALSE(g_minimap.hasBlock(Position(100, 200, 7)));
    EXPECT_EQ(g_minimap.getTile(Position(100, 200, 7)).second, MinimapTile{});

    // A null tile stands for a place with nothing on it: neither pathable nor walkable, and colour
    // 255. Floor 15 is the last one, so this also shows that terminate kept the full range of
    // floors.
    g_minimap.updateTile(Position(100, 200, 15), nullptr);
    EXPECT_EQ(g_minimap.getTile(Position(100, 200, 15)).second,
              (MinimapTile{MinimapFlagUnpathable | MinimapFlagUnwalkable, 255, 10}));
    EXPECT_TRUE(g_minimap.getBlock(Position(7, 7, 0)));
    ASSERT_TRUE(g_minimap.loadLumm("/one.lumm"));
    // The block from (64, 0) covers columns 64 to 127 and rows 0 to 63, so this is its far corner.
    EXPECT_EQ(g_minimap.getTile(Position(127, 63, 7)).second, (MinimapTile{1, 2, 3}));
}

TEST_F(MinimapTest, LoadingAddsToWhatIsThere)
{
    // This tile lies in the block from (0, 0) and the file holds only the block from (64, 0), so
    // the load has no reason to touch it.
    seeTile(Position(10, 10, 7), MinimapTile{MinimapFlagSeen, 40, 10});
    put("one.lumm", lummHeader() + lummRecord(64, 0, 7, packTiles(uniformTiles({1, 2, 3}))) + kEndRecord);
    ASSERT_TRUE(g_minimap.loadLumm("/one.lumm"));
    EXPECT_EQ(g_minimap.getTile(Position(10, 10, 7)).second, (MinimapTile{MinimapFlagSeen, 40, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(127, 63, 7)).second, (MinimapTile{1, 2, 3}));
}

// Files that end the load: with false and a log line (nothing of a refused file kept), or
// with true, the blocks before the bad record kept and none after it.
TEST_F(MinimapTest, BadFilesEndTheLoad)
{
    // The good block has colour 9 and the one behind the bad record colour 8, so a tile's colour
    // tells which records were taken.
    const std::string good = lummRecord(0, 0, 7, packTiles(uniformTiles({1, 9, 9})));
    const std::string after = lummRecord(64, 0, 7, packTiles(uniformTiles({1, 8, 8})));
    const std::string packed = packTiles(uniformTiles({1, 7, 7}));
    // One byte more than zlib's bound for a block: compressBound(12288) is 12288 + 3 + 13 = 12304.
    const std::string tooLong(12305, 'x');
    std::string longRecord = lummRecord(128, 0, 7, tooLong);
    struct Case
    {
        const char* name;
        std::string bytes;
        // What loadLumm returns. A record whose fields are complete but whose contents are bad
        // ends the load with true; a file that runs out where a record's fields should be gives
        // false, even though earlier blocks stay.
        bool answer;
        bool firstKept;
        // Null means the load must log nothing at all.
        const char* log;
    };
    // The good record comes before the bad one, and several cases put another good one behind it,
    // to show both halves of the rule. A length of 12304 passes the length check and fails only
    // when inflated, while 12305 is over it. The 12,285 bytes of "too few tiles" inflate correctly
    // but make 4,095 tiles, one short of a block.
    const std::vector<Case> cases{
        {"version 2", lummHeader(2) + good + kEndRecord, false, false,
         "Failed to load LUMM minimap: LUMM version not supported"},
        {"signature", "LUMX" + lummHeader().substr(4) + good + kEndRecord, false, false,
         "Failed to load LUMM minimap: invalid LUMM file"},
        {"short header", lummHeader().substr(0, 10), false, false, "Failed to load LUMM minimap: "},
        {"data offset past the end", lummHeader(1, 500) + good, false, false, "Failed to load LUMM minimap: "},
        {"floor above max-z", lummHeader() + good + lummRecord(64, 0, 16, packed) + after + kEndRecord, true, true,
         nullptr},
        {"compressed length above the bound", lummHeader() + good + longRecord + after + kEndRecord, true, true,
         nullptr},
        {"length field of the bound only",
         lummHeader() + good + lummRecord(128, 0, 7, std::string(12304, 'x')) + after + kEndRecord, true, true,
         nullptr},
        {"tiles that do not inflate", lummHeader() + good + lummRecord(64, 0, 7, packed.substr(0, 20)) + kEndRecord,
         true, true, nullptr},
        {"too few tiles",
         lummHeader() + good + lummRecord(64, 0, 7, packTiles(std::vector<uint8_t>(12285, 1))) + kEndRecord, true, true,
         nullptr},
        {"short compressed data", lummHeader() + good + lummRecord(64, 0, 7, packed).substr(0, 30), true, true,
         nullptr},
        {"ends inside a record's fields", lummHeader() + good + "\x40\x00\x00", false, true,
         "Failed to load LUMM minimap: "},
        {"no end record", lummHeader() + good, false, true, "Failed to load LUMM minimap: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocks or log lines left from the case before would otherwise answer for this one.
        g_minimap.clean();
        g_logger.clearHistory();
        put("bad.lumm", c.bytes);
        EXPECT_EQ(g_minimap.loadLumm("/bad.lumm"), c.answer);
        EXPECT_EQ(g_minimap.getTile(Position(5, 5, 7)).second.color, c.firstKept ? 9 : 255);
        // Tile (64, 0) belongs both to some of the bad records and to the good one behind them, so
        // colour 255 here shows that neither was taken.
        EXPECT_EQ(g_minimap.getTile(Position(64, 0, 7)).second.color, 255);
        if (c.log)
            EXPECT_TRUE(logged(c.log));
        else
            EXPECT_EQ(g_logger.getHistory().size(), 0u);
    }
}

TEST_F(MinimapTest, ADataOffsetAboveTheHeaderSkipsTheBytesBetween)
{
    // 22 bytes of header and 8 of filler make the offset 30. A loader that went on right after the
    // text would take "12345678" for a record's fields.
    put("gap.lumm",
        lummHeader(1, 30, "12345678") + lummRecord(0, 64, 3, packTiles(uniformTiles({1, 100, 4}))) + kEndRecord);
    ASSERT_TRUE(g_minimap.loadLumm("/gap.lumm"));
    EXPECT_EQ(g_minimap.getTile(Position(1, 65, 3)).second, (MinimapTile{1, 100, 4}));
}

TEST_F(MinimapTest, AMissingFileIsFalseWithTheResourceError)
{
    EXPECT_FALSE(g_minimap.loadLumm("/none.lumm"));
    EXPECT_TRUE(logged("Failed to load LUMM minimap: "));
}

// The file is written through a temporary file: a write that fails half-way (here the file
// size limit) leaves the old file as it was.
TEST_F(MinimapTest, AFailedSaveLeavesTheOldFileWhole)
{
    // The old file is the 27-byte empty save, well under the limit set below, so it can be told
    // apart from any partly written new one.
    ASSERT_TRUE(g_minimap.saveLumm("/keep.lumm"));
    const std::string old = workFile("keep.lumm");
    // Tiles that do not compress well: well above the limit below.
    uint32_t seed = 1;
    // Four blocks of 12,288 bytes give 49,152 bytes of noise before packing. The seed wraps at 32
    // bits, which is well defined for unsigned numbers, and the lowest 8 bits are left out because
    // in such a generator they repeat after at most 256 steps.
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1103515245u + 12345u;
            seeTile(Position(b * 64 + i % 64, i / 64, 7),
                    MinimapTile{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)});
        }
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with an error instead, which is what the saver must handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so the answer is only stored here and checked once
    // the limit and the signal handler are back. A failing check in between could leave later
    // tests with a 4,096-byte limit.
    const bool saved1 = g_minimap.saveLumm("/keep.lumm");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved1);
    EXPECT_TRUE(logged("Failed to save LUMM minimap: "));
    const std::string now = workFile("keep.lumm");
    EXPECT_TRUE(now == old) << now.size() << " bytes in place of " << old.size();
}

TEST_F(MinimapTest, BlockPictureColoursAndNoTextureWithoutColour)
{
    MinimapBlock plain;
    plain.update();
    EXPECT_FALSE(plain.getTexture()) << "every tile has colour 255";
    // The image exists even when there is no texture to draw.
    ASSERT_TRUE(plain.getImage());
    // A block with nothing to draw must count as done too, or it would be rebuilt again and again.
    EXPECT_FALSE(plain.mustUpdate());

    // Colours 1 to 215 are a cube of six steps per channel, 36 * red + 6 * green + blue, each step
    // worth 51. So 40 is 36 + 4, red 51 and blue 204, and 215 is 5 in each channel, white. Colours
    // 0 and 216 give a fully transparent pixel, 255 opaque black.
    MinimapBlock block;
    // (column, row, colour) and the pixel made.
    const std::vector<std::pair<std::array<int, 3>, std::array<uint8_t, 4>>> cases{
        {{0, 0, 0}, {0, 0, 0, 0}},       {{1, 0, 255}, {0, 0, 0, 255}},
        {{2, 0, 40}, {51, 0, 204, 255}}, {{63, 5, 215}, {255, 255, 255, 255}},
        {{4, 63, 216}, {0, 0, 0, 0}},    {{5, 1, 1}, {0, 0, 51, 255}},
        {{6, 2, 36}, {51, 0, 0, 255}},
    };
    for (const auto& [where, pixel] : cases)
        block.updateTile(where[0], where[1], MinimapTile{1, uint8_t(where[2]), 10});
    block.update();
    ASSERT_TRUE(block.getTexture());
    const ImagePtr image = block.getImage();
    ASSERT_EQ(image->getSize(), Size(64, 64));
    for (const auto& [where, pixel] : cases) {
        const uint8_t* p = image->getPixel(where[0], where[1]);
        EXPECT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}), pixel) << where[2];
    }
    // Keeping the pointer lets the next check tell a kept texture from a new one with the same
    // pixels.
    const TexturePtr texture = block.getTexture();
    block.update();
    EXPECT_EQ(block.getTexture(), texture) << "nothing changed: not rebuilt";
    // Only the speed differs from what tile (0, 0) already holds, and the picture depends on the
    // colour alone.
    block.updateTile(0, 0, MinimapTile{1, 0, 99});
    EXPECT_FALSE(block.mustUpdate()) << "same colour";
}

// For one scale: the point and the rectangle expected for the camera's own tile, then a screen
// point and the map position it must convert to.
struct ConversionCase
{
    float scale;
    Point point;
    Rect rect;
    Point probe;
    Position probed;
};

TEST_F(MinimapTest, ScreenConversionsOfAHundredSquareView)
{
    const Rect view(0, 0, 100, 100);
    const Position camera(1000, 1000, 7);
    // The rectangle is a square of 32 * scale pixels centred on the tile's point: at scale 4 it is
    // 128 wide from -13 to 114, with its middle at 50, so it may reach outside the view. At scale
    // 0.5 the 100 pixels span 200 tiles, and the left edge lies 99 tiles west of the camera, at
    // 901.
    const std::vector<ConversionCase> cases{
        {1.0f, {49, 49}, Rect(34, 34, 32, 32), {49, 49}, Position(1000, 1000, 7)},
        {4.0f, {50, 50}, Rect(-13, -13, 128, 128), {50, 50}, Position(1000, 1000, 7)},
        {0.5f, {49, 49}, Rect(42, 42, 16, 16), {0, 0}, Position(901, 901, 7)},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(g_minimap.getTilePoint(camera, view, camera, c.scale), c.point);
        EXPECT_EQ(g_minimap.getTileRect(camera, view, camera, c.scale), c.rect);
        EXPECT_EQ(g_minimap.getTilePosition(c.probe, view, camera, c.scale), c.probed);
        // A tile and the point of its square convert back to the tile (one pixel or more per
        // tile).
        const Position east(1003, 998, 7);
        // At 0.5 two columns of tiles share each pixel, so the way back cannot tell them apart.
        if (c.scale >= 1.0f) {
            EXPECT_EQ(
                g_minimap.getTilePosition(g_minimap.getTilePoint(east, view, camera, c.scale), view, camera, c.scale),
                east);
        }
    }
    // A tile on another floor than the camera has no place on the screen: the answers are (-1, -1)
    // and an empty rectangle. An empty view gives the same, and an invalid position for the
    // reverse conversion.
    EXPECT_EQ(g_minimap.getTilePoint(Position(1000, 1000, 6), view, camera, 1.0f), Point(-1, -1));
    EXPECT_EQ(g_minimap.getTileRect(Position(1000, 1000, 6), view, camera, 1.0f), Rect());
    EXPECT_EQ(g_minimap.getTilePoint(camera, Rect(), camera, 1.0f), Point(-1, -1));
    EXPECT_EQ(g_minimap.getTilePosition(Point(1, 1), Rect(), camera, 1.0f), Position());
    EXPECT_EQ(g_minimap.getTileRect(camera, Rect(), camera, 1.0f), Rect());
}

// Scripts' scales: zero, negative, huge and non-finite ones give some answer, never undefined
// arithmetic (the sanitizers watch).
TEST_F(MinimapTest, ExtremeScalesAnswerWithoutOverflow)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Dividing by 0 or 1e-30 gives values far beyond int, and converting those, or NaN, to int is
    // undefined in C++. NaN also makes every ordered comparison false, so a plain range check can
    // let it through.
    for (const float scale : {0.0f, -1.0f, 1e-30f, 1e30f, inf, -inf, std::nanf("")}) {
        SCOPED_TRACE(scale);
        // The left edge is 648 above the smallest int, and the points below are 647 under the
        // largest, so a plain int difference such as 2147483000 - (-2147483000) would overflow.
        const Rect view(-2147483000, 0, 2000, 100);
        g_minimap.getTilePoint(Position(65534, 0, 7), view, Position(1000, 1000, 7), scale);
        g_minimap.getTilePosition(Point(2147483000, -2147483000), view, Position(1000, 1000, 7), scale);
        g_minimap.getTileRect(Position(1000, 1000, 7), view, Position(1000, 1000, 7), scale);
        Minimap::calcMapRect(view, Position(2147483000, -2147483000, 7), scale);
    }
}

class MinimapImageTest : public MinimapTest
{
protected:
    // A 4 x 2 RGBA picture: key colour, transparent red, opaque red, 40% grey / cube colours.
    void putImage()
    {
        // Samples are red, green, blue, alpha, row by row. The first pixel (51, 0, 204) would be
        // colour 40 but is the key colour, so it is skipped. The green pixel has alpha 128: only
        // full transparency hides a pixel.
        fixtures::PngSpec png;
        png.width = 4;
        png.height = 2;
        png.samples = {0x33, 0x00, 0xcc, 255, 255, 0,  0, 0,   255, 0, 0, 255, 102, 102, 102, 255,
                       0,    0,    51,   255, 0,   51, 0, 128, 51,  0, 0, 255, 100, 100, 100, 255};
        put("pic.png", fixtures::writePng(png));
    }
};

TEST_F(MinimapImageTest, ImportColoursUnseenTilesOnly)
{
    putImage();
    // The picture has (51, 0, 0) at this place, which would be colour 36, so a changed 12 means a
    // seen tile was overwritten.
    seeTile(Position(102, 201, 7), MinimapTile{MinimapFlagSeen, 12, 10});
    // Channels are cut down to steps, not rounded: 100 / 51 gives step 1 although 102 is nearer.
    // So grey 100 becomes 43 while grey 102 becomes 86.
    const uint8_t redCube = 5 * 36, greyCube = 2 * 36 + 2 * 6 + 2, blue1 = 1, green1 = 6, grey100 = 1 * 36 + 1 * 6 + 1;
    // The factors 0 and 0.005 must give the same colours as 1. Later rounds import over tiles that
    // already have a colour, which is allowed as long as they are unseen.
    for (const float factor : {1.0f, 0.0f, 0.005f}) {
        SCOPED_TRACE(factor);
        ASSERT_TRUE(g_minimap.loadImage("/pic.png", Position(100, 200, 7), factor));
        EXPECT_EQ(g_minimap.getTile(Position(100, 200, 7)).second, MinimapTile{}) << "key colour";
        EXPECT_EQ(g_minimap.getTile(Position(101, 200, 7)).second, MinimapTile{}) << "transparent";
        EXPECT_EQ(g_minimap.getTile(Position(102, 200, 7)).second, (MinimapTile{0, redCube, 10}));
        EXPECT_EQ(g_minimap.getTile(Position(103, 200, 7)).second, (MinimapTile{0, greyCube, 10}));
        EXPECT_EQ(g_minimap.getTile(Position(100, 201, 7)).second, (MinimapTile{0, blue1, 10}));
        EXPECT_EQ(g_minimap.getTile(Position(101, 201, 7)).second, (MinimapTile{0, green1, 10}));
        EXPECT_EQ(g_minimap.getTile(Position(102, 201, 7)).second, (MinimapTile{MinimapFlagSeen, 12, 10})) << "seen";
        EXPECT_EQ(g_minimap.getTile(Position(103, 201, 7)).second, (MinimapTile{0, grey100, 10}));
        EXPECT_TRUE(g_minimap.getBlock(Position(100, 200, 7))->mustUpdate());
        // Clears the rebuild mark, so the next round shows that the import sets it again even
        // where the colours stay the same.
        g_minimap.getBlock(Position(100, 200, 7))->update();
    }
    // Factor 2 doubles the channels (51 -> 102 is step 2).
    ASSERT_TRUE(g_minimap.loadImage("/pic.png", Position(200, 200, 7), 2.0f));
    EXPECT_FALSE(g_minimap.getBlock(Position(200, 200, 7))->isSeen()) << "imported tiles are not saved";
    // The pixel (0, 0, 51) of the lower row.
    EXPECT_EQ(g_minimap.getTile(Position(200, 201, 7)).second.color, 2);
    EXPECT_EQ(g_minimap.getTile(Position(202, 201, 7)).second.color, 2 * 36);
}

TEST_F(MinimapImageTest, PixelsOffTheMapAndBadPositionsAreRefused)
{
    putImage();
    // Columns 65533 and 65534 are on the map; 65535 and 65536 are not (65536 would land in
    // the block of (0, 64)).
    ASSERT_TRUE(g_minimap.loadImage("/pic.png", Position(65533, 10, 7), 1.0f));
    EXPECT_EQ(g_minimap.getTile(Position(65533, 11, 7)).second.color, 1);
    EXPECT_EQ(g_minimap.getTile(Position(65534, 11, 7)).second.color, 6);
    EXPECT_FALSE(g_minimap.hasBlock(Position(0, 64, 7)));
    // Column 65536 is the picture's fourth, an opaque grey in its first row. With the block number
    // wrapped into the next row of blocks it would land at y 64 + 10 = 74.
    EXPECT_EQ(g_minimap.getTile(Position(0, 74, 7)).second, MinimapTile{});
    // The last block starts at 65472, so its offset 63 is column 65535. The picture has the opaque
    // (51, 0, 0) there, so the tile keeps its default only if that column is refused.
    EXPECT_EQ(g_minimap.getBlock(Position(65534, 10, 7))->getTile(63, 11), MinimapTile{}) << "column 65535 untouched";

    struct Refused
    {
        Position topLeft;
        const char* file;
    };
    // One refusal for each reason: a floor above 15, a negative column, the invalid default
    // position and a file that is not there.
    for (const Refused& r : {Refused{Position(10, 10, 16), "/pic.png"}, Refused{Position(-5, 10, 7), "/pic.png"},
                             Refused{Position(), "/pic.png"}, Refused{Position(10, 10, 7), "/none.png"}}) {
        g_logger.clearHistory();
        EXPECT_FALSE(g_minimap.loadImage(r.file, r.topLeft, 1.0f));
        EXPECT_TRUE(logged("Failed to load LUMM minimap: "));
    }
    // Unlike the missing file above, this one can be read but does not decode as an image.
    put("junk.png", "not a picture");
    EXPECT_FALSE(g_minimap.loadImage("/junk.png", Position(10, 10, 7), 1.0f));
}

// The guides say how the minimap shows what it has not seen: unseen tiles (255) are opaque black
// in a block that holds a seen tile, a block of none is not drawn (the widget's colour shows),
// and tiles of no colour are transparent.
TEST_F(MinimapTest, TheGuidesSayHowUnseenAndUncolouredTilesShow)
{
    MinimapBlock unseen;
    unseen.update();
    EXPECT_FALSE(unseen.getTexture()) << "a block of unseen tiles is not drawn";

    MinimapBlock seen;
    // Colour 24 is green step 4, an opaque pixel. It gives the block something to draw, since the
    // other three tiles set here come out transparent.
    seen.updateTile(0, 0, MinimapTile{1, 24, 10});
    seen.updateTile(1, 0, MinimapTile{1, 0, 10});
    seen.updateTile(2, 0, MinimapTile{1, 216, 10});
    seen.updateTile(3, 0, MinimapTile{1, 254, 10});
    seen.update();
    ASSERT_TRUE(seen.getTexture());
    const ImagePtr image = seen.getImage();
    const auto pixel = [&image](int x, int y) {
        const uint8_t* p = image->getPixel(x, y);
        return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    // This tile was never set, so it still has the default colour 255.
    EXPECT_EQ(pixel(63, 63), (std::array<uint8_t, 4>{0, 0, 0, 255})) << "an unseen tile of a seen block";
    for (const int x : {1, 2, 3})
        EXPECT_EQ(pixel(x, 0)[3], 0) << x;
    EXPECT_EQ(MinimapBlock::kSize, 64);

    // Line breaks become spaces and runs of spaces shrink to one, so a phrase is found even where
    // the page wraps it over two indented lines. A page that cannot be opened reads as empty text
    // and then fails on each of its phrases.
    const auto readPage = [](const std::string& path) {
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string out = text.str();
        std::replace(out.begin(), out.end(), '\n', ' ');
        while (out.find("  ") != std::string::npos)
            out.replace(out.find("  "), 2, " ");
        return out;
    };
    // The phrases are matched exactly, letter case included, so rewording a guide means changing
    // them here as well. The numbers in them are the ones checked on the pixels above.
    const struct
    {
        const char* page;
        std::vector<std::string> phrases;
    } pages[] = {
        {"docs/lua-api.descriptions",
         {"no block of 64 x 64 tiles holds a seen tile", "through tiles of no colour (0 and 216 to 254)",
          "Unseen tiles (colour 255) inside a block that holds a seen tile are drawn opaque black"}},
        {"docs/modules.md",
         {"no block of 64 x 64 tiles holds a seen tile", "through tiles of no colour (0 and 216 to 254)",
          "Unseen tiles (colour 255) inside a block that holds a seen tile are drawn opaque black"}},
        {"docs/values.md",
         {"On the minimap 0 and 216 to 254 are transparent",
          "where no tile of its block of 64 x 64 tiles has been seen",
          "unseen tiles inside a block that holds a seen tile are drawn opaque black"}},
    };
    for (const auto& p : pages) {
        const std::string text = readPage(p.page);
        for (const std::string& phrase : p.phrases)
            EXPECT_NE(text.find(phrase), std::string::npos) << p.page << ": " << phrase;
    }
}

} // namespace
