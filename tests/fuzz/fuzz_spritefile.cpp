// Reads arbitrary bytes as a sprite container, a sprite file ("spr") or a PNG sprite container
// ("cwm"), loaded through the sprite manager, then asks for the first sprites of it. Nothing may
// crash, hang or read outside the file; a refused file leaves the manager unloaded, a sprite
// that cannot be read answers null.
//
// Input: one selector byte, then the file.
//   bit 0  0: a sprite file (sprites of 32 pixels); 1: a PNG sprite container (64 pixels)
//   bit 1  32-bit sprite count (the wide sprite ids feature)
//   bit 2  an alpha byte per coloured pixel (the sprite alpha feature)

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/state/game.h"
#include "game/things/spritemanager.h"
#include "game/values/gameconfig.h"
#include "scratchdir.h"

namespace {
std::filesystem::path g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dir = fuzzscratch::make("spritefile");
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    g_gameConfig.setLastSupportedVersion(1600);
    g_sprites.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    g_game.setClientVersion(0);
    g_game.setClientVersion(1100);
    g_game.setFeature(Lmr::FeatureWideSpriteIds, selector & 2);
    g_game.setFeature(Lmr::FeatureSpriteAlpha, selector & 4);

    // The manager takes the container when both names exist: only one is there at a time.
    // Containers hold sprites of 64 pixels or more.
    const bool cwm = selector & 1;
    g_gameConfig.setSpriteSize(cwm ? 64 : 32);
    std::filesystem::remove(g_dir / (cwm ? "fuzz.spr" : "fuzz.cwm"));
    std::ofstream(g_dir / (cwm ? "fuzz.cwm" : "fuzz.spr"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    if (g_sprites.loadSpr("/fuzz")) {
        // A file may declare up to INT_MAX sprites.
        const int64_t count = g_sprites.getSpritesCount();
        // The first sprites, the last one and the ids just outside the file.
        for (int64_t id = -1; id <= 64 && id <= count + 1; ++id)
            (void)g_sprites.getSpriteImage(int(id));
        (void)g_sprites.getSpriteImage(int(count));
        if (count < INT32_MAX)
            (void)g_sprites.getSpriteImage(int(count + 1));
    }
    g_sprites.unload();
    return 0;
}
