#pragma once

// A world of thing types loaded for a benchmark: the types written as a 10.98 file with 32-bit
// sprite ids, and as many plain coloured 32 x 32 sprites; the resource manager, thing types,
// sprites and the logic dispatcher are up while it lives.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "benchfiles.h"

#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtypemanager.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"

class BenchThingWorld
{
public:
    BenchThingWorld(const std::string& prefix, const thingfile::File& file, int spriteCount)
        : m_root(makeTempFolder(prefix))
    {
        thingfile::Layout layout;
        layout.version = 1098;
        layout.u32Sprites = true;
        layout.animations = false;
        writeNative(m_root / "world.dat", thingfile::writeFile(file, layout));
        spritefile::SprSpec spec;
        for (int i = 0; i < spriteCount; ++i)
            spec.sprites.push_back(spritefile::Sprite{spritefile::solid(32, uint8_t(i * 40), 80, 120), std::nullopt});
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

private:
    std::filesystem::path m_root;
};
