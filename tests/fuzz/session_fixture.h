#pragma once

// What the game-session fuzz targets give the client before an input: the application's and
// the client's Lua registration, thing types from a file of our thing-type writer in the
// layout of the version and features chosen, and the version and feature choice of the
// selector byte (see fuzz_protocolgame.cpp), so every input starts from the same state.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include <unistd.h>

#include "app/application/client.h"
#include "app/application/graphicalapplication.h"
#include "app/runtime/eventdispatcher.h"
#include "core/resources/resourcemanager.h"
#include "game/state/game.h"
#include "game/things/thingtypemanager.h"
#include "game/values/gameconfig.h"
#include "lua/luainterface.h"
#include "protocolgame_versions.h"
#include "support/thingtype_writer.h"
#include "util/crypt.h"
#include "scratchdir.h"

namespace fuzzsession {

// The application's own Lua registration, run on the global application object.
struct LuaRegistration : GraphicalApplication
{
    static void registerAll() { (g_app.*(&LuaRegistration::registerLuaFunctions))(); }
};

// Item attribute codes of the newest layout, written in the codes of the file's version.
inline uint8_t attributeCode(uint8_t attr, uint16_t version)
{
    if (version >= 780 && version < 860 && attr >= 8)
        return uint8_t(attr + 1);
    return attr;
}

// Grounds, containers, stackables, fluid containers, splashes, writables and plain items
// from id 100 on, by turns, so most small ids a message names are valid; creatures with four
// directions and addon layers, effects and missiles.
inline std::string thingFile(uint16_t version, const thingfile::Layout& layout)
{
    thingfile::File file;
    for (int i = 0; i < 60; ++i) {
        thingfile::Record record;
        switch (i % 7) {
            case 0: record.attributes.u8(attributeCode(0, version)).u16(uint16_t(100 + i)); break;
            case 1: record.attributes.u8(attributeCode(4, version)); break;
            case 2: record.attributes.u8(attributeCode(5, version)); break;
            case 3: record.attributes.u8(attributeCode(10, version)); break;
            case 4: record.attributes.u8(attributeCode(11, version)); break;
            case 5: record.attributes.u8(attributeCode(8, version)).u16(200); break;
            default: break;
        }
        if (i % 7 == 2 || i % 7 == 3)
            record.groups[0].patternX = 4, record.groups[0].patternY = 2;
        file.items.push_back(record);
    }
    for (int i = 0; i < 20; ++i) {
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        outfit.groups[0].layers = uint8_t(1 + i % 2);
        outfit.groups[0].phases = uint8_t(1 + i % 3);
        file.creatures.push_back(outfit);
    }
    for (int i = 0; i < 20; ++i) {
        thingfile::Record effect;
        effect.groups[0].phases = uint8_t(1 + i % 4);
        file.effects.push_back(effect);
        thingfile::Record missile;
        missile.groups[0].patternX = 3;
        missile.groups[0].patternY = 3;
        file.missiles.push_back(missile);
    }
    return thingfile::writeFile(file, layout);
}

inline std::filesystem::path g_dir;
inline std::set<std::string> g_writtenThings;
inline std::string g_loadedThings;

// Loads the thing types in the layout the current version and features read.
inline void loadThings(uint16_t version)
{
    thingfile::Layout layout;
    layout.version = version;
    layout.u32Sprites = g_game.getFeature(Lmr::FeatureWideSpriteIds);
    layout.animations = g_game.getFeature(Lmr::FeatureThingAnimationData);
    layout.creatureGroups = g_game.getFeature(Lmr::FeatureCreatureFrameGroups);
    const std::string name = "things-" + std::to_string(version) + "-" + std::to_string(layout.u32Sprites) +
                             std::to_string(layout.animations) + std::to_string(layout.creatureGroups);
    if (g_writtenThings.insert(name).second)
        std::ofstream(g_dir / (name + ".dat"), std::ios::binary) << thingFile(version, layout);
    if (g_loadedThings == name && g_things.isDatLoaded())
        return;
    g_loadedThings = name;
    g_things.loadDat("/" + name);
}

// Starts the services a logged-in client has, with `name` naming the scratch folder.
inline void init(const std::string& name)
{
    g_dir = fuzzscratch::make(name);
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    g_gameConfig.setLastSupportedVersion(1600);
    // A modulus of all ones: the login block is encrypted as with a real key, and nobody reads it.
    g_crypt.rsaSetPublicKey(
        "17976931348623159077293051907890247336179769789423065727343008115773267580550096"
        "31327084773224075360211201138798713933576587897688144166224928474306394741243777"
        "67893424865485276302219601246094119453082952085005768838150682342462881473913110"
        "540827237163350510684586298239947245938479716304835356329624224137215",
        "65537");
    g_lua.init();
    LuaRegistration::registerAll();
    Client::registerLuaFunctions();
    g_dispatcher.init();
    g_things.init();
    g_game.init();
}

// Picks the version and features of the selector byte and loads the thing types for them.
inline void selectVersion(uint8_t selector)
{
    const uint16_t version = versions[selector & 7];
    // A version change clears every feature, so each input starts from its own set alone.
    g_game.setClientVersion(0);
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    if (selector & 16)
        for (const uint8_t feature : featureSet(version))
            g_game.enableFeature(Lmr::GameFeature(feature));
    if (const int extra = selector >> 5) {
        std::mt19937 extras{uint32_t(extra)};
        for (int i = 0; i < 4; ++i) {
            const auto feature = Lmr::GameFeature(extras() % Lmr::GameFeatureCount);
            g_game.setFeature(feature, extras() & 1);
        }
    }
    loadThings(version);
}

} // namespace fuzzsession
