// g_map as scripts see it, run by the real client: tiles, searches and path searches on a map
// without thing types, and wrong calls that must give nil, empty results or false; then with
// thing types of our own writer loaded through g_things.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"
#include "support/thingtype_writer.h"

namespace {

// The checks share one client and one map, so their order matters. The nil centre can only be seen
// before setCentralPosition, and a single createTile is why getTiles counts 1, both for floor 7
// and for -1, which stands for every floor. findPath returns the steps and a result code: 1 for
// start equal to goal, 2 for another floor, 4 for a goal without a tile, 3 for a budget of zero or
// less. The step list is empty in each of these.
TEST(LuaApiMap, TheMapTable)
{
    REQUIRE_DISPLAY();
    // The extreme numbers are the limits of a signed 32-bit integer: 1000 + 2147483647 no longer
    // fits one, so a range must not simply be added to the centre in that width. No creature is
    // ever put on the map, so even the well-formed 3 by 3 pattern finds nobody. In the raw string
    // \n reaches Lua as an escape, which makes '11\n11' two rows. The tile is created again after
    // cleanTile because clean would otherwise have nothing to remove. Calls without eq, such as
    // colorizeThing(nil), only have to return without an error.
    const std::string output = clientrun::runLuaChecks(R"(
local names = {'isLookPossible', 'addThing', 'addStaticText', 'addAnimatedText', 'getThing', 'removeThingByPos', 'removeThing',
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
    // The text after "CHECK ok " is the name given to eq in the script, so renaming that check
    // means changing this string too.
    EXPECT_NE(output.find("CHECK ok getSpectatorsInRangeEx over huge ranges"), std::string::npos);
}

// A ground (speed 150) and an unwalkable item, written by our own thing-type writer.
std::string mapThingTypes()
{
    thingfile::File file;
    thingfile::Record ground;
    // Attribute 0 marks a ground and is followed by its speed as two bytes, although 150 would fit
    // in one. The path costs expected by the script are multiples of this speed.
    ground.attributes = thingfile::Bytes().u8(0).u16(150);
    thingfile::Record blocking;
    // Attribute 12 carries no value; the script sees it as isNotWalkable.
    blocking.attributes = thingfile::Bytes().u8(12);
    // The position in this list decides the id. Items count from 100, so the ground becomes 100
    // and the blocking item 101, the ids the script uses. Putting a record in front would shift
    // both.
    file.items = {ground, blocking};
    thingfile::Record outfit;
    file.creatures.push_back(outfit);
    thingfile::Layout layout;
    // The version must be the one the script passes to setClientVersion, since the client reads
    // the records by the layout of its own version.
    layout.version = 860;
    layout.u32Sprites = false;
    layout.animations = false;
    return thingfile::writeFile(file, layout);
}

// The bytes of mapThingTypes reach the client as world.dat, which the script loads as '/world'
// without the extension. The supported version is raised to 1500 before 860 is chosen, because
// setClientVersion raises an error for a version that is not allowed. Both must come before
// loadDat, and the items are created only once their types are loaded.
TEST(LuaApiMap, ThingTypesAndPathsOverLoadedTypes)
{
    REQUIRE_DISPLAY();
    // addThing makes the five ground tiles itself, x 1000 to 1004 in one row. Going east is
    // direction 1, so 1003 is reached by {1, 1, 1} with result 0. For 1002, findEveryPath gives
    // cost 300 (2 steps of 150), distance 2, direction 1 and the tile it came from; 1003 is a
    // third step and stays out. The row has no way round, so an unwalkable item on 1002 turns the
    // result into 4. It lies at stack position 1 above the ground at 0, so removing position 1
    // opens the path and keeps all five tiles.
    clientrun::runLuaChecks(R"(
for _, name in ipairs({'loadAppearances', 'loadStaticData', 'resolveProficienciesFile', 'loadDat', 'loadLuml',
  'isDatLoaded', 'getDatSignature', 'getContentRevision', 'getThingType', 'getThingTypes', 'findThingTypeByAttr',
  'getProficiencyThings', 'getCyclopediaItemName', 'getRaceData', 'getRacesByName', 'getProficienciesFile'}) do
  check('g_things.' .. name, type(g_things[name]) == 'function')
end
for _, name in ipairs({'loadSpr', 'unload', 'isLoaded', 'getSprSignature', 'getSpritesCount'}) do
  check('g_sprites.' .. name, type(g_sprites[name]) == 'function')
end
check('g_spriteAppearances', type(g_spriteAppearances.saveSpriteToFile) == 'function' and
  type(g_spriteAppearances.saveSheetToFileBySprite) == 'function')

g_gameConfig.setLastSupportedVersion(1500)
g_game.setClientVersion(860)
check('loadDat', g_things.loadDat('/world'))
eq('isDatLoaded', g_things.isDatLoaded(), true)
local groundType = g_things.getThingType(100, 0)
eq('ground speed', groundType:getGroundSpeed(), 150)
eq('ground is ground', groundType:isGround(), true)
eq('blocking is not walkable', g_things.getThingType(101, 0):isNotWalkable(), true)
eq('a new ThingType', ThingType.create():getId(), 0)
eq('sprites not loaded', g_sprites.isLoaded(), false)

local centre = {x = 1000, y = 1000, z = 7}
g_map.setCentralPosition(centre)
for x = 0, 4 do g_map.addThing(Item.create(100), {x = 1000 + x, y = 1000, z = 7}, -1) end
eq('getThing', g_map.getThing({x = 1002, y = 1000, z = 7}, 0):getId(), 100)
local steps, result = g_map.findPath(centre, {x = 1003, y = 1000, z = 7}, 1000, 0)
eq('findPath east', {steps, result}, {{1, 1, 1}, 0})
local every = g_map.findEveryPath(centre, 2, {})
eq('findEveryPath two steps east', every['1002,1000,7'], {300, 2, 1, '1001,1000,7'})
eq('findEveryPath stops at two steps', every['1003,1000,7'], nil)
local found = 0
for _ in pairs(g_map.findItemsById(100, 3)) do found = found + 1 end
eq('findItemsById stops at its maximum', found, 3)

g_map.addThing(Item.create(101), {x = 1002, y = 1000, z = 7}, -1)
steps, result = g_map.findPath(centre, {x = 1004, y = 1000, z = 7}, 1000, 0)
eq('findPath blocked', {steps, result}, {{}, 4})
eq('removeThingByPos', g_map.removeThingByPos({x = 1002, y = 1000, z = 7}, 1), true)
steps, result = g_map.findPath(centre, {x = 1004, y = 1000, z = 7}, 1000, 0)
eq('findPath again', result, 0)
eq('getTiles', #g_map.getTiles(7), 5)
g_map.cleanTile({x = 1004, y = 1000, z = 7})
eq('cleanTile leaves no tile', g_map.getTile({x = 1004, y = 1000, z = 7}), nil)
finish()
)",
                            {{"world.dat", mapThingTypes()}});
}

// Widgets attached to a tile and the animated-text entries, as a module script uses them.
TEST(LuaApiMap, AttachedWidgetsAndAnimatedTexts)
{
    REQUIRE_DISPLAY();
    // Attaching the same widget twice keeps one entry, and attaching nil adds none. Detaching also
    // destroys the widget, so a script cannot attach it again elsewhere, yet the Lua variable can
    // still be asked isDestroyed. The link works both ways: destroying a widget takes it off its
    // tile, and cleaning the tile destroys the widgets on it.
    const std::string output = clientrun::runLuaChecks(R"(
for _, name in ipairs({'getAttachedWidgets', 'attachWidget', 'detachWidget', 'detachWidgetById',
    'getAttachedWidgetById'}) do
  check('AttachableObject.' .. name, type(AttachableObject[name]) == 'function')
end
for _, name in ipairs({'getText', 'getOffset', 'getColor'}) do
  check('AnimatedText.' .. name, type(AnimatedText[name]) == 'function')
end
eq('AnimatedText has no create', AnimatedText.create, nil)
g_map.addAnimatedText(nil, {x = 1000, y = 1000, z = 7})

local tile = g_map.createTile({x = 1000, y = 1000, z = 7})
local heard = ''
local w = UIWidget.create()
w:setId('label')
w.onAttached = function(self, owner) heard = heard .. 'A' end
w.onDetached = function(self, owner) heard = heard .. 'D' end
tile:attachWidget(w)
tile:attachWidget(w)
tile:attachWidget(nil)
eq('attached once', #tile:getAttachedWidgets(), 1)
eq('found by id', tile:getAttachedWidgetById('label') == w, true)
eq('no such id', tile:detachWidgetById('other'), false)
eq('detached', tile:detachWidget(w), true)
eq('detached twice', tile:detachWidget(w), false)
eq('destroyed by the detach', w:isDestroyed(), true)

local v = UIWidget.create()
v:setId('v')
v.onDetached = function(self, owner) heard = heard .. 'V' end
tile:attachWidget(v)
v:destroy()
eq('destroyed from Lua, it leaves its tile', #tile:getAttachedWidgets(), 0)
eq('events', heard, 'ADV')

local u = UIWidget.create()
tile:attachWidget(u)
g_map.cleanTile({x = 1000, y = 1000, z = 7})
eq('a cleaned tile drops its widgets', u:isDestroyed(), true)
finish()
)");
    // The expected text is 'ADV': A from the first attach only, D from the one detach that
    // succeeds, and V from destroying v, which also runs onDetached. v has no onAttached handler,
    // so its attach adds no letter.
    EXPECT_NE(output.find("CHECK ok events"), std::string::npos);
}

} // namespace
