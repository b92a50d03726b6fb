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
    lua.bindSingletonMethod(M, "clean", &Minimap::clean, minimap);
    lua.bindSingletonMethod(M, "loadImage", &Minimap::loadImage, minimap);
    lua.bindSingletonMethod(M, "saveImage", &Minimap::saveImage, minimap);
    lua.bindSingletonMethod(M, "loadLumm", &Minimap::loadLumm, minimap);
    // Scripts get no answer; a failed save is logged.
    lua.bindSingletonFunction(M, "saveLumm", [](const std::string& fileName) { g_minimap.saveLumm(fileName); });

    SatelliteMap* satellite = &g_satelliteMap;
    constexpr std::string_view S = "g_satelliteMap";
    lua.registerSingletonClass(S);
    lua.bindSingletonMethod(S, "loadDirectory", &SatelliteMap::loadDirectory, satellite);
    lua.bindSingletonMethod(S, "loadFloors", &SatelliteMap::loadFloors, satellite);
    lua.bindSingletonMethod(S, "clear", &SatelliteMap::clear, satellite);
    lua.bindSingletonMethod(S, "hasChunksForFloor", &SatelliteMap::hasChunksForFloor, satellite);
    lua.bindSingletonMethod(S, "hasChunksForView", &SatelliteMap::hasChunksForView, satellite);
    lua.bindSingletonMethod(S, "hasMinimapChunksForFloor", &SatelliteMap::hasMinimapChunksForFloor, satellite);
}
