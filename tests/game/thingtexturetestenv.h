#pragma once

// The asset world of the texture tests: a sprite file and a thing-type file written by our own
// writers and loaded, the draw pools started (their CPU side; the GL tests add a context), and
// the clock held still so that texture ages are ours to set.

#include "app/runtime/clock.h"
#include "app/runtime/workerpool.h"
#include "game/things/assetloading.h"
#include "game/assettestenv.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtype.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/texture.h"
#include "support/sprite_writer.h"

class ThingTextureEnv : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        g_clock.setMicros(1'000'000'000);
        g_drawPool.init();
    }

    void TearDown() override
    {
        if (g_workerPool)
            g_workerPool->wait();
        g_drawPool.select(DrawPoolType::Last);
        g_drawPool.terminate();
        g_sprites.unload();
        assetloading::setAsyncTextureQuery(nullptr);
        g_clock.update();
        AssetTest::TearDown();
    }

    // Sprites get ids from 1 in order (an empty entry has no record); thing types from the file.
    void loadAssets(const std::vector<spritefile::Pixels>& sprites, const thingfile::File& file)
    {
        version(1098, {18});
        spritefile::SprSpec spec;
        for (const spritefile::Pixels& p : sprites)
            spec.sprites.push_back(p.empty() ? spritefile::Sprite{} : spritefile::Sprite{p, std::nullopt});
        put("a.spr", spritefile::writeSpr(spec));
        ASSERT_TRUE(g_sprites.loadSpr("/a"));
        thingfile::Layout layout;
        layout.version = 1098;
        layout.u32Sprites = true;
        layout.animations = false;
        put("a.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/a"));
    }

    static thingfile::Record record(const thingfile::Group& group, thingfile::Bytes attributes = {})
    {
        thingfile::Record r;
        r.attributes = std::move(attributes);
        r.groups = {group};
        return r;
    }

    static ThingType& item(uint16_t id = 100) { return *g_things.getThingType(id, ThingCategoryItem); }

    static DrawPool* selectPool(DrawPoolType type = DrawPoolType::Map)
    {
        g_drawPool.select(type);
        DrawPool* pool = g_drawPool.getCurrentPool();
        pool->resetState();
        return pool;
    }

    // Pixels with the rows [from, to) of one colour, the others transparent.
    static spritefile::Pixels rows(int side, int from, int to, uint8_t r, uint8_t g, uint8_t b)
    {
        spritefile::Pixels p(size_t(side) * side * 4, 0);
        for (int y = from; y < to; ++y)
            for (int x = 0; x < side; ++x) {
                uint8_t* px = p.data() + (size_t(y) * side + x) * 4;
                px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
            }
        return p;
    }

    static void advanceSeconds(int seconds) { g_clock.setMicros(g_clock.micros() + int64_t(seconds) * 1'000'000); }
};
