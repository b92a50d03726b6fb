// The minimap's and the satellite map's figures: a tile update on an existing block and the
// 2,016 tiles of a full map description, a LUMM file of 1,000 blocks saved and loaded, a
// 256 x 256 minimap drawn with its blocks built, one block picture rebuilt, one 512 x 512
// satellite chunk read, decompressed and decoded, and a user-interface fill with 100 loaded
// chunks in view. Thing types come from our own writer, chunk files from the tests' BMP
// writer and liblzma's encoder.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "benchfiles.h"

#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "game/view/minimap.h"
#include "game/view/satellitemap.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "support/satellite_writer.h"
#include "support/thingtype_writer.h"

// Last: the X headers behind it define None and other words the engine uses.
#include "benchgl.h"

namespace fs = std::filesystem;

namespace {

// One ground type; the minimap, the dispatcher and the draw pools started once; a write
// directory for the LUMM file and a directory of chunk files.
class MinimapWorld
{
public:
    static MinimapWorld& get()
    {
        static MinimapWorld world;
        return world;
    }

    fs::path m_root;

private:
    MinimapWorld()
    {
        m_root = makeTempFolder("velmora-minimap");
        thingfile::File file;
        thingfile::Record ground;
        ground.attributes = thingfile::Bytes().u8(0).u16(150);
        file.items = {ground};
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        writeNative(m_root / "map.dat", thingfile::writeFile(file, layout));
        fs::create_directories(m_root / "sat");
        const std::string chunk = satellitefile::writeChunk(
            satellitefile::writeBmp(satellitefile::Picture::pattern(512, 512), satellitefile::BmpKind::Bgr24BottomUp));
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 10; ++y)
                writeNative(m_root / "sat" / fmt::format("satellite-64-{}-{}-7-a.bmp.lzma", x * 32, y * 32), chunk);

        g_resources.init("bench");
        g_resources.addSearchPath(m_root.generic_string() + "/", false);
        if (!g_resources.setWriteDir(m_root.generic_string() + "/"))
            std::abort();
        g_gameConfig.setLastSupportedVersion(1500);
        g_game.setClientVersion(860);
        g_things.init();
        if (!g_things.loadDat("/map.dat"))
            std::abort();
        g_dispatcher.init();
        g_minimap.init();
        benchgl::makeGlContext();
        g_drawPool.init();
    }
    ~MinimapWorld()
    {
        g_satelliteMap.clear();
        g_minimap.terminate();
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        g_dispatcher.shutdown();
        g_things.terminate();
        g_resources.terminate();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
};

TilePtr groundTile(const Position& pos)
{
    auto tile = std::make_shared<Tile>(pos);
    tile->addThing(Item::create(100), 0);
    return tile;
}

void BM_MinimapUpdateTileExistingBlock(benchmark::State& state)
{
    MinimapWorld::get();
    g_minimap.clean();
    const Position pos(1000, 1000, 7);
    const TilePtr tile = groundTile(pos);
    g_minimap.updateTile(pos, tile);
    for (auto _ : state)
        g_minimap.updateTile(pos, tile);
}
BENCHMARK(BM_MinimapUpdateTileExistingBlock);

// A full map description: 18 x 14 tiles on 8 floors, 2,016 tiles.
void BM_MinimapUpdateFullDescription(benchmark::State& state)
{
    MinimapWorld::get();
    g_minimap.clean();
    std::vector<std::pair<Position, TilePtr>> tiles;
    for (int z = 0; z <= 7; ++z)
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 18; ++x) {
                const Position pos(1000 + x + 7 - z, 1000 + y + 7 - z, uint8_t(z));
                tiles.emplace_back(pos, groundTile(pos));
            }
    for (auto _ : state)
        for (const auto& [pos, tile] : tiles)
            g_minimap.updateTile(pos, tile);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tiles.size()));
}
BENCHMARK(BM_MinimapUpdateFullDescription)->Unit(benchmark::kMicrosecond);

// 1,000 seen blocks of varied tiles (40 x 25 blocks on floor 7).
void fillThousandBlocks()
{
    g_minimap.clean();
    for (int b = 0; b < 1000; ++b) {
        const Position origin((b % 40) * 64, (b / 40) * 64, 7);
        const MinimapBlockPtr block = g_minimap.getBlock(origin);
        for (int i = 0; i < 4096; ++i)
            block->updateTile(i % 64, i / 64,
                              MinimapTile{MinimapFlagSeen, uint8_t((i / 64 + b) % 216), uint8_t(10 + (i % 7))});
        block->setSeen(true);
    }
}

void BM_MinimapSaveLumm(benchmark::State& state)
{
    MinimapWorld::get();
    fillThousandBlocks();
    for (auto _ : state)
        if (!g_minimap.saveLumm("/bench.lumm"))
            std::abort();
    state.SetBytesProcessed(int64_t(state.iterations()) * 1000 * int64_t(MinimapBlock::kTileBytes));
}
BENCHMARK(BM_MinimapSaveLumm)->Unit(benchmark::kMillisecond);

void BM_MinimapLoadLumm(benchmark::State& state)
{
    MinimapWorld::get();
    fillThousandBlocks();
    if (!g_minimap.saveLumm("/bench.lumm"))
        std::abort();
    for (auto _ : state)
        if (!g_minimap.loadLumm("/bench.lumm"))
            std::abort();
    state.SetBytesProcessed(int64_t(state.iterations()) * 1000 * int64_t(MinimapBlock::kTileBytes));
}
BENCHMARK(BM_MinimapLoadLumm)->Unit(benchmark::kMillisecond);

// 256 x 256 at zoom 0 (one pixel a tile), every block in view built: the queuing only.
void BM_MinimapDraw256(benchmark::State& state)
{
    MinimapWorld::get();
    fillThousandBlocks();
    const Rect view(0, 0, 256, 256);
    const Position center(1000, 800, 7);
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] { g_minimap.draw(view, center, 1.0f, Color::black); });
    for (auto _ : state)
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] { g_minimap.draw(view, center, 1.0f, Color::black); });
}
BENCHMARK(BM_MinimapDraw256)->Unit(benchmark::kMicrosecond);

void BM_MinimapBlockPicture(benchmark::State& state)
{
    MinimapBlock block;
    for (int i = 0; i < 4096; ++i)
        block.updateTile(i % 64, i / 64, MinimapTile{MinimapFlagSeen, uint8_t(i % 216), 10});
    for (auto _ : state) {
        block.setMustUpdate();
        block.update();
    }
}
BENCHMARK(BM_MinimapBlockPicture)->Unit(benchmark::kMicrosecond);

void BM_SatelliteChunkLoad(benchmark::State& state)
{
    MinimapWorld::get();
    for (auto _ : state) {
        const TexturePtr texture = SatelliteMap::loadChunkTexture("/sat/satellite-64-0-0-7-a.bmp.lzma");
        if (!texture)
            std::abort();
    }
}
BENCHMARK(BM_SatelliteChunkLoad)->Unit(benchmark::kMillisecond);

// 100 chunks loaded and in view (level 64 at 0.01 pixels a tile).
void BM_SatelliteFillHundredChunks(benchmark::State& state)
{
    MinimapWorld::get();
    g_satelliteMap.loadDirectory("/sat");
    const Rect view(0, 0, 128, 128);
    const Position center(5120, 5120, 7);
    for (int i = 0; i < 30; ++i)
        g_drawPool.preDraw(DrawPoolType::Foreground,
                           [&] { g_satelliteMap.draw(view, center, 0.01f, Color::white, 1.0f); });
    for (auto _ : state)
        g_drawPool.preDraw(DrawPoolType::Foreground,
                           [&] { g_satelliteMap.draw(view, center, 0.01f, Color::white, 1.0f); });
}
BENCHMARK(BM_SatelliteFillHundredChunks)->Unit(benchmark::kMicrosecond);

} // namespace
