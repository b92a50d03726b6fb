#pragma once

// What the game-session fuzz targets give the client before an input: the application's and
// the client's Lua registration, the world's thing types (session_things.h) in the layout of
// the version and features chosen, its monster races, and the version and feature choice of the input's header,
// so every input starts from the same state.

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
#include "game/effects/attachedeffectmanager.h"
#include "game/state/game.h"
#include "game/things/paperdoll.h"
#include "game/things/thingtypemanager.h"
#include "game/values/gameconfig.h"
#include "lua/luainterface.h"
#include "protocolgame_input.h"
#include "protocolgame_versions.h"
#include "session_things.h"
#include "util/crypt.h"
#include "scratchdir.h"

namespace fuzzsession {

// The application's own Lua registration, run on the global application object.
struct LuaRegistration : GraphicalApplication
{
    static void registerAll() { (g_app.*(&LuaRegistration::registerLuaFunctions))(); }
};

inline std::filesystem::path g_dir;
inline std::set<std::string> g_written;
inline std::string g_loadedThings;

// Writes a file of the scratch folder once.
inline void writeOnce(const std::string& name, const std::string& bytes)
{
    if (!g_written.insert(name).second)
        return;
    std::filesystem::create_directories((g_dir / name).parent_path());
    std::ofstream(g_dir / name, std::ios::binary) << bytes;
}

// The first version of each thing-type file layout (attribute codes, pattern depth).
inline uint16_t fileLayoutVersion(uint16_t version)
{
    for (const uint16_t first : {1000, 860, 780, 755})
        if (version >= first)
            return first;
    return 740;
}

// Loads the world's thing types in the layout the current version and features read: the
// thing-type file with the items' appearance flags laid over it, or, without the legacy asset
// files, the whole appearances catalogue. A load the current one already is stays.
inline void loadThings(uint16_t version)
{
    const bool legacy = g_game.getFeature(Lmr::FeatureLegacyAssetFiles);
    std::string name;
    if (legacy) {
        thingfile::Layout layout;
        layout.version = fileLayoutVersion(version);
        layout.u32Sprites = g_game.getFeature(Lmr::FeatureWideSpriteIds);
        layout.animations = g_game.getFeature(Lmr::FeatureThingAnimationData);
        layout.creatureGroups = g_game.getFeature(Lmr::FeatureCreatureFrameGroups);
        name = "things-" + std::to_string(layout.version) + "-" + std::to_string(layout.u32Sprites) +
               std::to_string(layout.animations) + std::to_string(layout.creatureGroups) +
               std::to_string(g_game.getFeature(Lmr::FeatureSignedDisplacement));
        if (g_loadedThings == name && g_things.isDatLoaded())
            return;
        writeOnce(name.substr(0, name.size() - 1) + ".dat", thingFile(layout));
        writeOnce("overlay.dat", appearancesFile(false));
        g_loadedThings = name;
        g_things.loadDat("/" + name.substr(0, name.size() - 1));
        g_things.loadAppearances("/overlay");
    } else {
        name = "catalogue-" + std::to_string(g_game.getFeature(Lmr::FeatureProficiencyLists));
        if (g_loadedThings == name)
            return;
        writeOnce("catalogue/catalog-content.json", catalogueIndex);
        writeOnce("catalogue/appearances.dat", appearancesFile(true));
        g_loadedThings = name;
        g_things.loadAppearances("/catalogue/");
    }
}

// Starts the services a logged-in client has, with `name` naming the scratch folder.
inline void init(const std::string& name)
{
    g_dir = fuzzscratch::make(name);
    g_resources.init("fuzz");
    g_resources.addSearchPath(g_dir.generic_string() + "/");
    g_gameConfig.setLastSupportedVersion(1600);
    // A modulus of all ones: the login block is encrypted as with a real key, and nobody reads it.
    g_crypt.rsaSetPublicKey("17976931348623159077293051907890247336179769789423065727343008115773267580550096"
                            "31327084773224075360211201138798713933576587897688144166224928474306394741243777"
                            "67893424865485276302219601246094119453082952085005768838150682342462881473913110"
                            "540827237163350510684586298239947245938479716304835356329624224137215",
                            "65537");
    g_lua.init();
    LuaRegistration::registerAll();
    Client::registerLuaFunctions();
    g_dispatcher.init();
    g_things.init();
    writeOnce("races/catalog-content.json", racesIndex);
    writeOnce("races/races.dat", racesFile());
    g_things.loadStaticData("/races/");
    g_game.init();
    // Attached effects and paperdolls the messages can name (ids 1-5), made from the world's
    // effects and outfits.
    for (uint16_t id = 1; id <= 5; ++id) {
        g_attachedEffects.registerByThing(id, "effect " + std::to_string(id), id, ThingCategoryEffect);
        g_paperdolls.registerPaperdoll(id, uint16_t(id + 5));
    }
}

// Sets the version and features of a session input's header (protocolgame_input.h) and loads
// the thing types for them.
inline void selectSession(const SessionHeader& header)
{
    const uint16_t version = header.version();
    // A version change clears every feature.
    g_game.setClientVersion(0);
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    for (size_t f = 0; f < size_t(Lmr::GameFeatureCount); ++f)
        g_game.setFeature(Lmr::GameFeature(f), header.feature(f));
    loadThings(version);
}

// Picks the version and features of the record target's selector byte and loads the thing
// types for them: bits 0-2 the version of `versions`, bit 4 its features, bits 5-7 (when not 0)
// the seed of four random feature switches.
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
