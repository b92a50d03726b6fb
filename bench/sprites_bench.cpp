// Sprite and thing-type texture figures: decoding sprites from a cached sprite file, decoding
// one sprite sheet, handing out a built phase texture, drawing a built frame against the
// pool's own textured rectangle, composing an outfit phase and one pass of the collector.

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "benchfiles.h"

#include "alloccount.h"
#include "app/runtime/workerpool.h"
#include "core/resources/resourcemanager.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/spriteappearances.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtypemanager.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/texture.h"
#include "support/sprite_writer.h"

namespace fs = std::filesystem;

namespace {

// Sprite ids run from 1 to this count. The sprite file, the item records and the decode loop all
// use it, so they change together.
constexpr int SpriteCount = 1000;

// Sprites of a typical shape: a transparent margin around coloured rows.
spritefile::Pixels typicalSprite(int seed)
{
    // The zero fill makes the margin transparent, alpha included. The loops then colour 26 rows of
    // 22 pixels, 572 of the 1024.
    spritefile::Pixels p(32 * 32 * 4, 0);
    for (int y = 4; y < 30; ++y)
        for (int x = 6; x < 28; ++x) {
            // Four bytes a pixel, row by row: the first coloured pixel, x 6 and y 4, starts at
            // byte (4 * 32 + 6) * 4 = 536.
            uint8_t* px = p.data() + (size_t(y) * 32 + x) * 4;
            px[0] = uint8_t(seed + x), px[1] = uint8_t(y), px[2] = 90, px[3] = 255;
        }
    return p;
}

struct Assets
{
    // Built on the first call, so the set-up runs in whichever benchmark comes first, before its
    // timed loop, and the clean-up runs at process exit.
    static Assets& get()
    {
        static Assets assets;
        return assets;
    }

    Assets()
    {
        // The process id keeps two runs at the same time out of each other's directory, which the
        // destructor deletes whole.
        m_root = fs::temp_directory_path() / ("velmora_sprites_bench_" + std::to_string(::getpid()));
        fs::create_directories(m_root);

        spritefile::SprSpec spec;
        for (int i = 0; i < SpriteCount; ++i)
            spec.sprites.push_back(spritefile::Sprite{typicalSprite(i), std::nullopt});
        writeNative(m_root / "bench.spr", spritefile::writeSpr(spec));

        spritefile::Pixels sheet(size_t(384) * 384 * 4);
        // The first term repeats every 256 bytes; the shifted one changes every 512, so rows
        // differ: byte 0 is 0, byte 512 is 1.
        for (size_t i = 0; i < sheet.size(); ++i)
            sheet[i] = uint8_t((i * 7) ^ (i >> 9));
        const std::string file = spritefile::writeSheet(spritefile::sheetBitmap(sheet));
        writeNative(m_root / "sheet.bin", file);

        // Items 100..499 (the collector's batch) and one outfit of 2 layers, 4 x 1 x 2 patterns.
        thingfile::File things;
        // Item 100 gets sprite 1 and item 499 sprite 400; the modulo only matters if there are
        // ever more items than sprites.
        for (int i = 0; i < 400; ++i) {
            thingfile::Record r;
            r.groups[0].sprites = {uint32_t(1 + i % SpriteCount)};
            things.items.push_back(r);
        }
        thingfile::Record outfit;
        outfit.groups[0].layers = 2;
        outfit.groups[0].patternX = 4;
        outfit.groups[0].patternZ = 2;
        things.creatures.push_back(outfit);
        thingfile::Layout layout;
        layout.animations = false;
        writeNative(m_root / "bench.dat", thingfile::writeFile(things, layout));

        g_resources.init("bench");
        g_resources.addSearchPath(m_root.generic_string() + "/", false);
        g_gameConfig.setLastSupportedVersion(1500);
        g_gameConfig.setSpriteSize(32);
        g_game.setClientVersion(1098);
        g_game.enableFeature(Lmr::FeatureWideSpriteIds);
        g_spriteAppearances.init();
        g_things.init();
        g_drawPool.init();
        // The && skips the thing file when the sprite file fails, so ok is true only if both
        // loaded.
        ok = g_sprites.loadSpr("/bench") && g_things.loadDat("/bench");
        g_spriteAppearances.setSheets({}, 0, "/");
    }
    ~Assets()
    {
        // The reverse of the order of set-up, with the resource manager last.
        g_drawPool.terminate();
        g_things.terminate();
        g_sprites.terminate();
        g_spriteAppearances.terminate();
        g_resources.terminate();
        std::error_code ec;
        // The error_code overload reports a failed removal in ec, which is ignored, instead of
        // throwing out of a destructor.
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
    // Every benchmark tests this first and skips itself when it is false, before touching a thing
    // or sprite.
    bool ok = false;
};

void BM_DecodeSprite32(benchmark::State& state)
{
    if (!Assets::get().ok)
        return state.SkipWithError("assets");
    int id = 0;
    for (auto _ : state) {
        // id runs from 0 to 999 and sprite ids start at 1, hence the offset. Successive iterations
        // ask for different sprites, wrapping after the last.
        benchmark::DoNotOptimize(g_sprites.getSpriteImage(1 + id));
        id = (id + 1) % SpriteCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeSprite32);

void BM_LoadSheet384(benchmark::State& state)
{
    if (!Assets::get().ok)
        return state.SkipWithError("assets");
    g_spriteAppearances.setSheets({}, 0, "/");
    for (auto _ : state) {
        // A new object each time, so no iteration starts from a sheet that is already loaded; its
        // allocation is part of the figure.
        const auto sheet = std::make_shared<SpriteSheet>(1, 144, 0, "sheet.bin");
        if (!g_spriteAppearances.loadSpriteSheet(sheet))
            state.SkipWithError("sheet failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(SpriteSheet::SheetBytes));
}
BENCHMARK(BM_LoadSheet384)->Unit(benchmark::kMillisecond);

void BM_GetBuiltTexture(benchmark::State& state)
{
    if (!Assets::get().ok)
        return state.SkipWithError("assets");
    ThingType& type = *g_things.getThingType(100, ThingCategoryItem);
    // Builds the texture before the loop, so that the timed calls only hand it out.
    type.getTexture(0);
    g_allocations = 0;
    g_countAllocations = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(type.getTexture(0));
    // Counting stops before the counters map is written, since that insertion may allocate too.
    // The figure is the total over the whole loop, not per call.
    g_countAllocations = false;
    state.counters["allocations"] = double(g_allocations.load());
}
BENCHMARK(BM_GetBuiltTexture);

// The pool's own call, with what draw passes it.
void BM_PoolAddTexturedRect(benchmark::State& state)
{
    if (!Assets::get().ok)
        return state.SkipWithError("assets");
    ThingType& type = *g_things.getThingType(100, ThingCategoryItem);
    const std::shared_ptr<Texture> texture = type.getTexture(0);
    // Read after getTexture has built the phase. The destination below takes its width and height,
    // so the frame is drawn unscaled.
    const Rect src = type.getPhaseTexture(0)->frames[0].drawnRect;
    g_drawPool.select(DrawPoolType::Light);
    DrawPool* pool = g_drawPool.getCurrentPool();
    // The pool is global and shared with the other drawing benchmark, so whatever that left behind
    // is dropped first.
    pool->resetState();
    int n = 0;
    for (auto _ : state) {
        // Each draw between two resets gets its own position: n = 513 gives (1, 1) and n = 4095
        // gives (511, 7).
        g_drawPool.addTexturedRect(Rect(n % 512, n / 512 % 512, src.width(), src.height()), texture, src, Color::white);
        // Without a reset the pool would pile up draws for as long as the loop runs. Its cost is
        // timed, but spread over 4096 draws.
        if (++n == 4096) {
            pool->resetState();
            n = 0;
        }
    }
}
BENCHMARK(BM_PoolAddTexturedRect);

void BM_DrawBuiltFrame(benchmark::State& state)
{
    if (!Assets::get().ok)
        return state.SkipWithError("assets");
    ThingType& type = *g_things.getThingType(100, ThingCategoryItem);
    type.getTexture(0);
    g_drawPool.select(DrawPoolType::Light);
    DrawPool* pool = g_drawPool.getCurrentPool();
    pool->resetState();
    int n = 0;
    for (auto _ : state) {
        // Same positions and same reset interval as BM_PoolAddTexturedRect, so the gap between the
        // two figures is what draw adds to the pool's call.
        type.draw(Point(n % 512, n / 512 % 512), 0, 0, 0, 0, 0, Color::white);
        if (++n == 4096) {
            pool->resetState();
            n = 0;
        }
    }
}
BENCHMARK(BM_DrawBuiltFrame);

void BM_LoadTextureOutfitPhase(benchmark::State& state)
{
    if (!Assets::get().ok)
        return state.SkipWithError("assets");
    ThingType& outfit = *g_things.getThingType(1, ThingCategoryCreature);
    for (auto _ : state) {
        // Drops the previous iteration's result so that loadTexture composes the phase again; the
        // unloading is timed with it.
        outfit.unloadTextures();
        outfit.loadTexture(0);
    }
    if (!outfit.hasTexture())
        state.SkipWithError("no texture");
}
BENCHMARK(BM_LoadTextureOutfitPhase)->Unit(benchmark::kMicrosecond);

// One turn of the collector over the four categories: the 500 item slots, then the three
// nearly empty lists; nothing is old enough to drop.
void BM_CollectUnusedTextures500(benchmark::State& state)
{
    if (!Assets::get().ok)
        return state.SkipWithError("assets");
    // Gives all 400 items a texture, so the collector has built ones to look at.
    for (uint16_t id = 100; id < 500; ++id)
        g_things.getThingType(id, ThingCategoryItem)->getTexture(0);
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
            g_things.collectUnusedTextures();
}
BENCHMARK(BM_CollectUnusedTextures500)->Unit(benchmark::kMicrosecond);

} // namespace
