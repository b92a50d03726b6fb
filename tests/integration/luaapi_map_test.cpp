// g_map as scripts see it, run by the real client: tiles, searches and path searches on a map
// without thing types, and wrong calls that must give nil, empty results or false.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"

namespace {

TEST(LuaApiMap, TheMapTable)
{
    REQUIRE_DISPLAY();
    const std::string output = clientrun::runLuaChecks(R"(
local names = {'isLookPossible', 'addThing', 'addStaticText', 'getThing', 'removeThingByPos', 'removeThing',
  'removeThingColor', 'colorizeThing', 'clean', 'cleanTile', 'cleanTexts', 'getTile', 'getTiles',
  'setCentralPosition', 'getCentralPosition', 'getCreatureById', 'removeCreatureById', 'getSpectators',
  'getSpectatorsInRange', 'getSpectatorsInRangeEx', 'findPath', 'createTile', 'setWidth', 'setHeight', 'getSize',
  'beginGhostMode', 'endGhostMode', 'findItemsById', 'setFloatingEffect', 'isDrawingFloatingEffects',
  'getMinimapColor', 'isSightClear', 'findEveryPath', 'getSpectatorsByPattern'}
for _, name in ipairs(names) do check('g_map.' .. name, type(g_map[name]) == 'function') end

eq('no centre before the first map message', g_map.getCentralPosition(), nil)
local centre = {x = 1000, y = 1000, z = 7}
g_map.setCentralPosition(centre)
eq('centre', g_map.getCentralPosition(), centre)

local tile = g_map.createTile(centre)
check('createTile', tile ~= nil)
eq('getTile', g_map.getTile(centre):getPosition(), centre)
eq('getTile ignores a surplus argument', g_map.getTile(centre, 'extra'):getPosition(), centre)
eq('getTile of an empty place', g_map.getTile({x = 1001, y = 1000, z = 7}), nil)
eq('getTile at x 65535', g_map.getTile({x = 65535, y = 1000, z = 7}), nil)
eq('getTile on floor 16', g_map.getTile({x = 1000, y = 1000, z = 16}), nil)
eq('createTile on floor 16', g_map.createTile({x = 1000, y = 1000, z = 16}), nil)
eq('createTile at a negative x', g_map.createTile({x = -4, y = 1000, z = 7}), nil)
eq('getTiles of every floor', #g_map.getTiles(-1), 1)
eq('getTiles of floor 7', #g_map.getTiles(7), 1)
eq('getTiles of floor 16', g_map.getTiles(16), {})
eq('isLookPossible on a tile', g_map.isLookPossible(centre), true)
eq('isLookPossible without a tile', g_map.isLookPossible({x = 1003, y = 1000, z = 7}), false)
eq('isSightClear', g_map.isSightClear(centre, {x = 1004, y = 1002, z = 7}), true)
eq('getMinimapColor of a bare tile', g_map.getMinimapColor(centre), 255)

local steps, result = g_map.findPath(centre, centre, 100, 0)
eq('findPath to the same position', {steps, result}, {{}, 1})
steps, result = g_map.findPath(centre, {x = 1000, y = 1000, z = 6}, 100, 0)
eq('findPath to another floor', {steps, result}, {{}, 2})
steps, result = g_map.findPath(centre, {x = 1001, y = 1000, z = 7}, 100, 0)
eq('findPath to a place without a tile', {steps, result}, {{}, 4})
steps, result = g_map.findPath(centre, {x = 1040, y = 1000, z = 7}, 0, 1)
eq('findPath without budget', {steps, result}, {{}, 3})
steps, result = g_map.findPath(centre, {x = 1040, y = 1000, z = 7}, -2147483648, -1)
eq('findPath with a negative budget', result, 3)

local only = {['1000,1000,7'] = {0, 0, -1, ''}}
eq('findEveryPath from a lone tile', g_map.findEveryPath(centre, 3, {}), only)
eq('findEveryPath with a malformed destination', g_map.findEveryPath(centre, 3, {destination = '1,x,7'}), only)
eq('findEveryPath with a short distance limit', g_map.findEveryPath(centre, 3, {maxDistanceFrom = '1,2'}), only)
eq('findEveryPath with a negative distance', g_map.findEveryPath(centre, -2147483648, {allowUnseen = '1'}), only)

eq('getSpectators', g_map.getSpectators(centre, true), {})
eq('getSpectatorsInRange', g_map.getSpectatorsInRange(centre, false, 0, 0), {})
eq('getSpectatorsInRangeEx over huge ranges', g_map.getSpectatorsInRangeEx(centre, true, 2147483647, 2147483647,
  2147483647, 2147483647), {})
eq('getSpectatorsInRangeEx over negative ranges', g_map.getSpectatorsInRangeEx(centre, true, -2147483648,
  -2147483648, -5, -5), {})
eq('getSpectatorsByPattern of an even pattern', g_map.getSpectatorsByPattern(centre, '11\n11', 0), {})
eq('getSpectatorsByPattern of ragged rows', g_map.getSpectatorsByPattern(centre, '111\n1', 0), {})
eq('getSpectatorsByPattern', g_map.getSpectatorsByPattern(centre, '111\n111\n111', 0), {})
eq('findItemsById', g_map.findItemsById(100, 1), {})

g_map.setWidth(10)
g_map.setHeight(12)
eq('getSize', g_map.getSize(), {width = 10, height = 12})
g_map.setFloatingEffect(false)
eq('isDrawingFloatingEffects', g_map.isDrawingFloatingEffects(), false)
g_map.setFloatingEffect(true)
eq('getCreatureById of an unknown id', g_map.getCreatureById(5), nil)
g_map.removeCreatureById(0)
eq('removeThing of nil', g_map.removeThing(nil), false)
eq('getThing on a bare tile', g_map.getThing(centre, 0), nil)
eq('removeThingByPos on a bare tile', g_map.removeThingByPos(centre, 0), false)
eq('removeThingByPos off the map', g_map.removeThingByPos({x = 70000, y = 3, z = 200}, -1), false)
g_map.colorizeThing(nil, {r = 255, g = 0, b = 0, a = 255})
g_map.removeThingColor(nil)
g_map.beginGhostMode(0.5)
g_map.endGhostMode()
g_map.cleanTexts()
raises('getTile of a text', g_map.getTile, 'no position')

g_map.cleanTile(centre)
eq('cleanTile drops a tile that holds nothing', g_map.getTile(centre), nil)
g_map.cleanTile({x = 65535, y = 65535, z = 255})
g_map.createTile(centre)
g_map.clean()
eq('clean', g_map.getTiles(-1), {})
finish()
)");
    EXPECT_NE(output.find("CHECK ok getSpectatorsInRangeEx over huge ranges"), std::string::npos);
}

} // namespace
