#pragma once

// A world of thing types loaded for a benchmark: the types written as a 10.98 file with 32-bit
// sprite ids, and as many plain coloured 32 x 32 sprites; the resource manager, thing types,
// sprites and the logic dispatcher are up while it lives.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "benchfiles.h"

#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/effects/attachableobject.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/creature.h"
#include "game/things/missile.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtypemanager.h"
#include "game/view/lightview.h"
#include "game/view/mapview.h"
#include "graphics/drawpoolmanager.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"

// The thing types of the map benchmarks: a ground (100), two items (101, 102), a lamp of light
// intensity 3 in colour 215 (103), a missile's 3 x 3 direction sheet, an outfit of two layers
// (the second its colour mask) in four directions and a mount; sprites 1 to 6 (the ground, the
// items, the lamp, the missile, the mask).
inline thingfile::File mapThingTypes()
{
    thingfile::File file;
    thingfile::Record ground;
    ground.attributes = thingfile::Bytes().u8(0).u16(150);
    ground.groups[0].sprites = {1};
    thingfile::Record a;
    a.groups[0].sprites = {2};
    thingfile::Record b;
    b.groups[0].sprites = {3};
    thingfile::Record lamp; // light of intensity 3, colour 215
    lamp.attributes = thingfile::Bytes().u8(22).u16(3).u16(215);
    lamp.groups[0].sprites = {4};
    file.items = {ground, a, b, lamp};
    thingfile::Record missile; // the 3 x 3 direction sheet
    missile.groups[0].patternX = 3;
    missile.groups[0].patternY = 3;
    missile.groups[0].sprites = std::vector<uint32_t>(9, 5);
    file.missiles = {missile};
    thingfile::Record outfit; // two layers (the second the colour mask), four directions
    outfit.groups[0].layers = 2;
    outfit.groups[0].patternX = 4;
    outfit.groups[0].sprites = {1, 6, 1, 6, 1, 6, 1, 6};
    thingfile::Record mount;
    mount.groups[0].patternX = 4;
    mount.groups[0].sprites = {2, 2, 2, 2};
    file.creatures = {outfit, mount};
    return file;
}

class BenchThingWorld
{
public:
    // `spriteCount` plain coloured sprites.
    BenchThingWorld(const std::string& prefix, const thingfile::File& file, int spriteCount)
        : BenchThingWorld(prefix, file, solidSprites(spriteCount))
    {}
    BenchThingWorld(const std::string& prefix, const thingfile::File& file, std::vector<spritefile::Sprite> sprites)
        : m_root(makeTempFolder(prefix))
    {
        thingfile::Layout layout;
        layout.version = 1098;
        layout.u32Sprites = true;
        layout.animations = false;
        writeNative(m_root / "world.dat", thingfile::writeFile(file, layout));
        spritefile::SprSpec spec;
        spec.sprites = std::move(sprites);
        writeNative(m_root / "world.spr", spritefile::writeSpr(spec));

        g_resources.init("bench");
        g_resources.addSearchPath(m_root.generic_string() + "/", false);
        g_gameConfig.setLastSupportedVersion(1500);
        g_game.setClientVersion(1098);
        g_game.enableFeature(Lmr::FeatureWideSpriteIds);
        g_things.init();
        g_sprites.init();
        if (!g_things.loadDat("/world.dat") || !g_sprites.loadSpr("/world"))
            std::abort();
        g_dispatcher.init();
    }
    ~BenchThingWorld()
    {
        g_dispatcher.shutdown();
        g_sprites.terminate();
        g_things.terminate();
        g_resources.terminate();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    BenchThingWorld(const BenchThingWorld&) = delete;
    BenchThingWorld& operator=(const BenchThingWorld&) = delete;

    // The folder the files are in, mounted at the root of the resource paths.
    const std::filesystem::path& root() const { return m_root; }

private:
    static std::vector<spritefile::Sprite> solidSprites(int count)
    {
        std::vector<spritefile::Sprite> sprites;
        for (int i = 0; i < count; ++i)
            sprites.push_back(spritefile::Sprite{spritefile::solid(32, uint8_t(i * 40), 80, 120), std::nullopt});
        return sprites;
    }

    std::filesystem::path m_root;
};

// What a map view drawn over the world needs beside it: the main-thread dispatcher, Lua with
// the classes of the things its drawing may hand a script, the draw pools and the map.
inline void startMapDrawing()
{
    g_mainDispatcher.init();
    g_lua.init();
    g_lua.registerBoundClass<AttachableObject, LuaObject>();
    g_lua.registerBoundClass<Thing, AttachableObject>();
    g_lua.registerBoundClass<Creature, Thing>();
    g_drawPool.init();
    g_map.init();
}

// A frame's map pass (with the screen hooks) and light pass (with the light map's build) of a
// view over `rect`, each filling its pool.
inline void fillMapPool(MapView& view)
{
    g_drawPool.preDraw(DrawPoolType::Map, [&] {
        view.drawFloor(false);
        view.registerEvents();
    });
}
inline void fillLightPool(MapView& view, const Rect& rect)
{
    g_drawPool.preDraw(DrawPoolType::Light, [&] {
        LightView& light = *view.getLightView();
        light.clear();
        view.drawLights();
        light.draw(rect, view.getScreenInfo().srcRect);
    });
}

// Creature `i` of a benchmark's crowd: an id of its own, the outfit (on the mount, when one is
// given) in colours that vary with i, a name and a health bar.
inline CreaturePtr crowdCreature(int i, uint16_t outfitId, uint16_t mountId, uint8_t healthPercent)
{
    const auto creature = std::make_shared<Creature>();
    creature->setId(uint32_t(0x10000000 + i));
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setId(outfitId);
    if (mountId)
        outfit.setMount(mountId);
    outfit.setHead(i % 133);
    outfit.setBody(20);
    outfit.setLegs(40);
    outfit.setFeet(60);
    creature->setOutfit(outfit, false);
    creature->setName("Creature " + std::to_string(i));
    creature->setHealthPercent(healthPercent);
    return creature;
}

// 20 missiles across the floor of `camera`, flying long enough for any run.
inline void addMissiles(const Position& camera)
{
    for (int i = 0; i < 20; ++i) {
        const auto missile = std::make_shared<Missile>();
        missile->setId(1);
        const Position from(uint16_t(camera.x - 7 + i % 15), uint16_t(camera.y - 5 + i % 11), 7);
        missile->setPath(from, from.translated(6, 4));
        g_map.addThing(missile, from);
    }
}
