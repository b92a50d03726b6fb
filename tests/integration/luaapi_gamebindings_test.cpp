// The game classes and tables that the real client registers, called as scripts may call them:
// the members on a missing object (one warning, the result kind's default), a number in the
// object's place (a cast error and no warning), and hostile values in every position on live
// objects: each call gives a value or a Lua error, never a crash (the runner fails on any
// sanitizer report).

#include <gtest/gtest.h>

#include "clientrun.h"

// Runs one Lua script in one client, in stages: single calls bracketed by marker log lines, a
// sweep of the class members with 7 and then nil as the object, a sweep with hostile values, and
// last a comparison of warning counts. Return values and errors are checked at once, since pcall
// gives them back directly. Warnings reach the script only through the log callback, so marked
// just notes the expected count, and the final step compares after the NILCALL DONE line has come
// back. The sweeps stay outside the markers, so their own warnings are not counted.
TEST(LuaApiGameBindings, NilObjectsCastsAndHostileValues)
{
    // Stays ahead of the run, which starts the real client. For the counting in the script, each
    // marked name must be unique: a begin line sets that name's count back to 0. Item.getId on
    // nil, for example, starts at 0, rises to 1 with its warning and is closed by the end line,
    // while pcall has already returned true and the default 0. Creature.setOutfit with two nils
    // expects 0 warnings, because the bad argument raises its cast error before the missing object
    // is reported. For the same reason the nil sweep accepts a cast error.
    REQUIRE_DISPLAY();
    // kLuaAsync goes in front because the last step uses run and waitFor. In tryAll, #hostile is
    // 9, as the closing nil does not count, and the + 1 makes the tenth round pass nil. The other
    // places hold 1, and position 1 replaces the object itself. A class member thus gets 7 x 10 =
    // 70 calls, a g_game function 6 x 10 = 60. unpack needs its explicit bounds, or a nil inside
    // args could cut the list short. A false in objects becomes nil, so Tile and Container members
    // run on a missing object.
    clientrun::runLuaChecks(clientrun::kLuaAsync + R"lua(
-- The logger hands lines to its callback later, on the logic thread, in order: calls are
-- bracketed by marker lines and the warnings counted between them.
local warned, current, done = {}, nil, false
g_logger.setOnLog(function(level, message)
  local begin = message:match('NILCALL BEGIN (.+)$')
  if begin then current = begin; warned[begin] = 0; return end
  if message:find('NILCALL END', 1, true) then current = nil; return end
  if message:find('NILCALL DONE', 1, true) then done = true; return end
  if current and message:find('member function call skipped because the passed object is nil', 1, true) then
    warned[current] = warned[current] + 1
  end
end)
local expectedWarnings = {}
local function marked(name, warnings, f, ...)
  g_logger.info('NILCALL BEGIN ' .. name)
  local r = { pcall(f, ...) }
  g_logger.info('NILCALL END ' .. name)
  expectedWarnings[name] = warnings
  return r
end

-- The result kinds' defaults on a missing object, one warning per call.
local defaults = {
  { 'Creature.getName', Creature.getName, '' },
  { 'Creature.getHealthPercent', Creature.getHealthPercent, 0 },
  { 'Creature.getDirection', Creature.getDirection, 0 },
  { 'Creature.isWalking', Creature.isWalking, false },
  { 'Creature.getWidgetInformation', Creature.getWidgetInformation, nil },
  { 'Creature.getStaticSquareColor', Creature.getStaticSquareColor, { r = 255, g = 255, b = 255, a = 255 } },
  { 'Creature.getIcons', Creature.getIcons, {} },
  { 'Tile.getPosition', Tile.getPosition, nil },
  { 'Tile.getThings', Tile.getThings, {} },
  { 'Tile.getTopCreature', Tile.getTopCreature, nil },
  { 'Thing.getTile', Thing.getTile, nil },
  { 'Thing.getPosition', Thing.getPosition, nil },
  { 'Thing.getMarketData', Thing.getMarketData,
    { category = 0, name = '', requiredLevel = 0, restrictVocation = 0, showAs = 0, tradeAs = 0 } },
  { 'Item.getId', Item.getId, 0 },
  { 'Container.getItems', Container.getItems, {} },
  { 'Container.getSlotPosition', Container.getSlotPosition, nil },
  { 'StaticText.getColor', StaticText.getColor, { r = 255, g = 255, b = 255, a = 255 } },
}
for _, d in ipairs(defaults) do
  local r = marked(d[1], 1, d[2], nil)
  check(d[1] .. ' on nil runs', r[1], r[2])
  eq(d[1] .. ' on nil gives its default', r[2], d[3])
end
local r = marked('Creature.getOutfit', 1, Creature.getOutfit, nil)
eq('Creature.getOutfit on nil', { r[2].type, r[2].head, r[2].auxType }, { 0, 0, 0 })
local r = marked('Creature.setVocation', 1, Creature.setVocation, nil, 3)
eq('a member without result gives no value on nil', #r, 1)
local creature = Creature.create()
local item = Item.create(100)
local r = marked('item as creature', 1, Creature.getName, item)
eq('an item as the creature acts as nil', r[2], '')
local r = marked('number as creature', 0, Creature.getName, 5)
check('a number as the creature is a cast error', not r[1] and tostring(r[2]):find('C++ call failed: ', 1, true), r[2])
local r = marked('bad argument on nil', 0, Creature.setOutfit, nil, nil)
check('a bad argument on nil is a cast error', not r[1] and tostring(r[2]):find('C++ call failed: ', 1, true), r[2])
local r = marked('getStepDuration', 0, Creature.getStepDuration, creature)
eq('getStepDuration with its arguments left out', r[1], true)
g_logger.info('NILCALL DONE')

-- Every member of the client classes: a number as the object is a cast error, nil as the
-- object never is any other error.
local classes = { 'Thing', 'Creature', 'Player', 'Npc', 'Monster', 'LocalPlayer', 'Item', 'Effect', 'StaticText',
  'Tile', 'Container', 'ProtocolGame', 'AttachableObject' }
local skip = { create = true }
local members, badNumber, badNil = 0, 0, 0
for _, class in ipairs(classes) do
  for name, f in pairs(_G[class]) do
    if type(f) == 'function' and not skip[name] and not name:find('^__') then
      members = members + 1
      local ok, message = pcall(f, 7)
      if ok or not tostring(message):find('C++ call failed: ', 1, true) then
        badNumber = badNumber + 1
        print('number as object: ' .. class .. '.' .. name .. ' ' .. tostring(message))
      end
      local ok, message = pcall(f, nil)
      if not ok and not tostring(message):find('attempt to cast a ', 1, true) then
        badNil = badNil + 1
        print('nil as object: ' .. class .. '.' .. name .. ' ' .. tostring(message))
      end
    end
  end
end
check('members were tried', members > 100, members)
eq('a number as the object is a cast error', badNumber, 0)
eq('nil as the object is a skipped call or a cast error', badNil, 0)

-- Hostile values in every position, on live objects and on missing ones.
local hostile = { 255, -1, 2^53 + 2, 0/0, {}, coroutine.create(function() end), 1/0, 'x', true, nil }
local objects = { Thing = item, Creature = creature, Item = item, Effect = Effect.create(),
  StaticText = StaticText.create(), Player = creature, Npc = creature, Monster = creature,
  LocalPlayer = creature, Tile = false, Container = false, ProtocolGame = false, AttachableObject = item }
local sessionSkip = { loginWorld = true, playRecord = true, forceLogout = true, safeLogout = true,
  cancelLogin = true }
local calls = 0
local function tryAll(f, self, arity)
  for position = 1, arity do
    for i = 1, #hostile + 1 do
      local args = { self, 1, 1, 1, 1, 1, 1 }
      args[position] = hostile[i]
      calls = calls + 1
      pcall(f, unpack(args, 1, arity))
    end
  end
end
for _, class in ipairs(classes) do
  for name, f in pairs(_G[class]) do
    if type(f) == 'function' and not skip[name] and not name:find('^__') then
      tryAll(f, objects[class] or nil, 7)
    end
  end
end
for _, t in ipairs({ 'g_game', 'g_gameConfig', 'g_client' }) do
  for name, f in pairs(_G[t]) do
    if type(f) == 'function' and not sessionSkip[name] then tryAll(f, 1, 6) end
  end
end
for _, g in ipairs({ 'getAngleFromPos', 'getDirectionFromPos' }) do tryAll(_G[g], { x = 1, y = 1, z = 7 }, 3) end
check('hostile calls returned to the script', calls > 10000, calls)

run(function()
  check('the marked lines came back', waitFor(function() return done end, 10000))
  for name, n in pairs(expectedWarnings) do eq(name .. ': nil-object warnings', warned[name], n) end
  g_logger.setOnLog(nil)
end)
)lua");
}
