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
    lua.bindSingletonMethod<&Map::isLookPossible>(M, "isLookPossible", map);
    lua.bindSingletonMethod<&Map::addThing>(M, "addThing", map);
    lua.bindSingletonMethod<&Map::addStaticText>(M, "addStaticText", map);
    lua.bindSingletonMethod<&Map::addAnimatedText>(M, "addAnimatedText", map);
    lua.bindSingletonMethod<&Map::getThing>(M, "getThing", map);
    lua.bindSingletonMethod<&Map::removeThingByPos>(M, "removeThingByPos", map);
    lua.bindSingletonMethod<&Map::removeThing>(M, "removeThing", map);
    lua.bindSingletonMethod<&Map::removeThingColor>(M, "removeThingColor", map);
    lua.bindSingletonMethod<&Map::colorizeThing>(M, "colorizeThing", map);
    lua.bindSingletonMethod<&Map::clean>(M, "clean", map);
    lua.bindSingletonMethod<&Map::cleanTile>(M, "cleanTile", map);
    lua.bindSingletonMethod<&Map::cleanTexts>(M, "cleanTexts", map);
    lua.bindSingletonMethod<&Map::getTile>(M, "getTile", map);
    lua.bindSingletonMethod<&Map::getTiles>(M, "getTiles", map);
    lua.bindSingletonMethod<&Map::setCentralPosition>(M, "setCentralPosition", map);
    lua.bindSingletonMethod<&Map::getCentralPosition>(M, "getCentralPosition", map);
    lua.bindSingletonMethod<&Map::getCreatureById>(M, "getCreatureById", map);
    lua.bindSingletonMethod<&Map::removeCreatureById>(M, "removeCreatureById", map);
    lua.bindSingletonMethod<&Map::getSpectators>(M, "getSpectators", map);
    lua.bindSingletonMethod<&Map::getSpectatorsInRange>(M, "getSpectatorsInRange", map);
    lua.bindSingletonMethod<&Map::getSpectatorsInRangeEx>(M, "getSpectatorsInRangeEx", map);
    // Two results: the directions, then the outcome.
    lua.bindSingletonFunction(M, "findPath",
                              [](const Position& start, const Position& goal, int32_t maxComplexity, int32_t flags) {
                                  auto [steps, result] = g_map.findPath(start, goal, maxComplexity, flags);
                                  return std::make_tuple(std::move(steps), result);
                              });
    lua.bindSingletonMethod<&Map::createTile>(M, "createTile", map);
    lua.bindSingletonMethod<&Map::setWidth>(M, "setWidth", map);
    lua.bindSingletonMethod<&Map::setHeight>(M, "setHeight", map);
    lua.bindSingletonMethod<&Map::getSize>(M, "getSize", map);
    lua.bindSingletonMethod<&Map::beginGhostMode>(M, "beginGhostMode", map);
    lua.bindSingletonMethod<&Map::endGhostMode>(M, "endGhostMode", map);
    lua.bindSingletonMethod<&Map::findItemsById>(M, "findItemsById", map);
    lua.bindSingletonMethod<&Map::setFloatingEffect>(M, "setFloatingEffect", map);
    lua.bindSingletonMethod<&Map::isDrawingFloatingEffects>(M, "isDrawingFloatingEffects", map);
    lua.bindSingletonMethod<&Map::getMinimapColor>(M, "getMinimapColor", map);
    lua.bindSingletonMethod<&Map::isSightClear>(M, "isSightClear", map);
    lua.bindSingletonMethod<&Map::findEveryPath>(M, "findEveryPath", map);
    lua.bindSingletonMethod<&Map::getSpectatorsByPattern>(M, "getSpectatorsByPattern", map);
}
