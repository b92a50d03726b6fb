// What Lua sees of the minimap and the satellite map: the g_minimap and g_satelliteMap tables,
// made by the client's registration right after g_map. Thread: registration at start-up,
// calls on the Lua thread.

#include <string>

#include "bindings/bindings.h"
#include "game/view/minimap.h"
#include "game/view/satellitemap.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerMinimapBindings()
{
    LuaInterface& lua = g_lua;
    Minimap* minimap = &g_minimap;
    constexpr std::string_view M = "g_minimap";
    lua.registerSingletonClass(M);
    lua.bindSingletonMethod<&Minimap::clean>(M, "clean", minimap);
    lua.bindSingletonMethod<&Minimap::loadImage>(M, "loadImage", minimap);
    lua.bindSingletonMethod<&Minimap::saveImage>(M, "saveImage", minimap);
    lua.bindSingletonMethod<&Minimap::loadLumm>(M, "loadLumm", minimap);
    // Scripts get no answer; a failed save is logged.
    lua.bindSingletonFunction(M, "saveLumm", [](const std::string& fileName) { g_minimap.saveLumm(fileName); });

    SatelliteMap* satellite = &g_satelliteMap;
    constexpr std::string_view S = "g_satelliteMap";
    lua.registerSingletonClass(S);
    lua.bindSingletonMethod<&SatelliteMap::loadDirectory>(S, "loadDirectory", satellite);
    lua.bindSingletonMethod<&SatelliteMap::loadFloors>(S, "loadFloors", satellite);
    lua.bindSingletonMethod<&SatelliteMap::clear>(S, "clear", satellite);
    lua.bindSingletonMethod<&SatelliteMap::hasChunksForFloor>(S, "hasChunksForFloor", satellite);
    lua.bindSingletonMethod<&SatelliteMap::hasChunksForView>(S, "hasChunksForView", satellite);
    lua.bindSingletonMethod<&SatelliteMap::hasMinimapChunksForFloor>(S, "hasMinimapChunksForFloor", satellite);
}
