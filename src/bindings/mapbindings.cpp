// What Lua sees of the world map: the g_map table. Called by the client's registration first
// among its service tables. Thread: registration at start-up, calls on the Lua thread.

#include <tuple>

#include "bindings/bindings.h"
#include "game/effects/animatedtext.h"
#include "game/effects/statictext.h"
#include "game/map/map.h"
#include "game/state/gamecasts.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/thing.h"
#include "game/things/tile.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerMapBindings()
{
    LuaInterface& lua = g_lua;
    Map* map = &g_map;
    constexpr std::string_view M = "g_map";
    lua.registerSingletonClass(M);
    lua.bindSingletonMethod(M, "isLookPossible", &Map::isLookPossible, map);
    lua.bindSingletonMethod(M, "addThing", &Map::addThing, map);
    lua.bindSingletonMethod(M, "addStaticText", &Map::addStaticText, map);
    lua.bindSingletonMethod(M, "addAnimatedText", &Map::addAnimatedText, map);
    lua.bindSingletonMethod(M, "getThing", &Map::getThing, map);
    lua.bindSingletonMethod(M, "removeThingByPos", &Map::removeThingByPos, map);
    lua.bindSingletonMethod(M, "removeThing", &Map::removeThing, map);
    lua.bindSingletonMethod(M, "removeThingColor", &Map::removeThingColor, map);
    lua.bindSingletonMethod(M, "colorizeThing", &Map::colorizeThing, map);
    lua.bindSingletonMethod(M, "clean", &Map::clean, map);
    lua.bindSingletonMethod(M, "cleanTile", &Map::cleanTile, map);
    lua.bindSingletonMethod(M, "cleanTexts", &Map::cleanTexts, map);
    lua.bindSingletonMethod(M, "getTile", &Map::getTile, map);
    lua.bindSingletonMethod(M, "getTiles", &Map::getTiles, map);
    lua.bindSingletonMethod(M, "setCentralPosition", &Map::setCentralPosition, map);
    lua.bindSingletonMethod(M, "getCentralPosition", &Map::getCentralPosition, map);
    lua.bindSingletonMethod(M, "getCreatureById", &Map::getCreatureById, map);
    lua.bindSingletonMethod(M, "removeCreatureById", &Map::removeCreatureById, map);
    lua.bindSingletonMethod(M, "getSpectators", &Map::getSpectators, map);
    lua.bindSingletonMethod(M, "getSpectatorsInRange", &Map::getSpectatorsInRange, map);
    lua.bindSingletonMethod(M, "getSpectatorsInRangeEx", &Map::getSpectatorsInRangeEx, map);
    // Two results: the directions, then the outcome.
    lua.bindSingletonFunction(M, "findPath",
                              [](const Position& start, const Position& goal, int32_t maxComplexity, int32_t flags) {
                                  auto [steps, result] = g_map.findPath(start, goal, maxComplexity, flags);
                                  return std::make_tuple(std::move(steps), result);
                              });
    lua.bindSingletonMethod(M, "createTile", &Map::createTile, map);
    lua.bindSingletonMethod(M, "setWidth", &Map::setWidth, map);
    lua.bindSingletonMethod(M, "setHeight", &Map::setHeight, map);
    lua.bindSingletonMethod(M, "getSize", &Map::getSize, map);
    lua.bindSingletonMethod(M, "beginGhostMode", &Map::beginGhostMode, map);
    lua.bindSingletonMethod(M, "endGhostMode", &Map::endGhostMode, map);
    lua.bindSingletonMethod(M, "findItemsById", &Map::findItemsById, map);
    lua.bindSingletonMethod(M, "setFloatingEffect", &Map::setFloatingEffect, map);
    lua.bindSingletonMethod(M, "isDrawingFloatingEffects", &Map::isDrawingFloatingEffects, map);
    lua.bindSingletonMethod(M, "getMinimapColor", &Map::getMinimapColor, map);
    lua.bindSingletonMethod(M, "isSightClear", &Map::isSightClear, map);
    lua.bindSingletonMethod(M, "findEveryPath", &Map::findEveryPath, map);
    lua.bindSingletonMethod(M, "getSpectatorsByPattern", &Map::getSpectatorsByPattern, map);
}
