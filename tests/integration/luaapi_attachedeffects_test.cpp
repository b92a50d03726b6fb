// Attached effects as the real client's scripts use them, with thing types of our own writer
// loaded through g_things: "create" and its refusals, the setters' clamps, a template's handlers
// reaching copies attached to a map tile and to an item, the events of detaching, and wrong
// arguments of every kind answered without a crash; and what a UIEffect widget shows for ids
// that name no effect type.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"
#include "support/thingtype_writer.h"

namespace {

// A ground item (100) and one effect (1).
std::string attachedEffectThingTypes()
{
    thingfile::File file;
    thingfile::Record ground;
    // The ground's attributes are an 8-bit 0 followed by a 16-bit 150. The effect record below
    // carries none and keeps the defaults of the writer.
    ground.attributes = thingfile::Bytes().u8(0).u16(150);
    file.items = {ground};
    // The position in each list gives the id, so this single effect is id 1 and id 2 is the first
    // one past the end. Both tests rely on that: a second effect here would make
    // AttachedEffect.create(2, 2) succeed and turn the UIEffect cases with id 2 into valid ones.
    file.effects = {thingfile::Record{}};
    // The layout must agree with what the scripts set before they call loadDat. They choose client
    // version 860 and enable no feature, so sprite ids are not written as 32-bit numbers and no
    // animation data goes in.
    thingfile::Layout layout;
    layout.version = 860;
    layout.u32Sprites = false;
    layout.animations = false;
    return thingfile::writeFile(file, layout);
}

// The first part of the script runs straight through: refusals, clamps, wrong arguments. The
// events need the run block at its end, because onAttach is not called inside attachEffect and the
// script has to give the client time before it counts two calls. Detaching is different:
// detachEffect and clearAttachedEffects have called onDetach by the time they return, so those
// checks follow at once.
TEST(LuaApiAttachedEffects, CreateSettersTemplatesAndDetachEvents)
{
    REQUIRE_DISPLAY();
    // Order matters in the list of wrong arguments. Its last speed call is setSpeed(nil), after
    // setSpeed(1e300), so the speed of 0 read after the loop is what the nil call left; the huge
    // and the negative speed are then checked one by one. The detach count goes 1 for the tile's
    // copy, then 3 when the item's two copies are cleared, and stays 3 after
    // clearAttachedEffects(true), although a further copy had been attached.
    const std::string output = clientrun::runLuaChecks(clientrun::kLuaAsync + R"(
g_gameConfig.setLastSupportedVersion(1500)
g_game.setClientVersion(860)
check('loadDat', g_things.loadDat('/world'))

eq('create of id 0', AttachedEffect.create(0, 2), nil)
eq('create in category 4', AttachedEffect.create(5, 4), nil)
eq('create past the last effect', AttachedEffect.create(2, 2), nil)

local e = AttachedEffect.create(1, 2)
check('create', e ~= nil)
eq('class', e:getClassName(), 'AttachedEffect')
eq('thing id', e:getThingId(), 1)
eq('speed of a new effect', e:getSpeed(), 1)
e:setSpeed(1.5)
eq('speed 1.5', e:getSpeed(), 1.5)
e:setSpeed(3)
eq('speed 3 is held at 2.55', string.format('%.2f', e:getSpeed()), '2.55')
e:setDirection(9)
eq('direction 9 is north-west', e:getDirection(), 7)
e:setOpacity(0.5)
e:move({x = 100, y = 100, z = 7}, {x = 101, y = 100, z = 7})
e:attachEffect(e)
check('clone of an effect that was offered itself', e:clone() ~= nil)

-- Wrong arguments: each call may raise a Lua error or clamp, but the client lives on.
local wrong = {
  function() return AttachedEffect.create(nil, nil) end,
  function() return AttachedEffect.create(-1, -1) end,
  function() return AttachedEffect.create(1e12, 0/0) end,
  function() return AttachedEffect.create(1, 255) end,
  function() e:setSpeed(0/0) end, function() e:setSpeed(-1e300) end, function() e:setSpeed(1e300) end,
  function() e:setSpeed(nil) end,
  function() e:setOpacity(0/0) end, function() e:setOpacity(-4) end, function() e:setOpacity(1e300) end,
  function() e:setDirection(200) end, function() e:setDirection(-1) end, function() e:setDirection(0/0) end,
  function() e:setDuration(-1) end, function() e:setDuration(1e12) end, function() e:setLoop(1e9) end,
  function() e:setDrawOrder(255) end, function() e:setDrawOrder(-7) end,
  function() e:setBounce(-1, 1e9, 0/0) end, function() e:setPulse(300, -300, 1e300) end,
  function() e:setFade(0/0, 0/0, 0/0) end,
  function() e:setDirOffset(200, 1000, -1000, true) end, function() e:setOnTopByDir(-3, true) end,
  function() e:setOffset(1e12, -1e12) end, function() e:setSize(nil) end, function() e:setShader(nil) end,
  function() e:setLight(nil) end, function() e:move(nil, nil) end,
  function() e:move({x = 0, y = 0, z = 0}, {x = 65535, y = 65535, z = 15}) end,
  function() e:attachEffect(nil) end, function() e.clone(nil) end,
}
for i, f in ipairs(wrong) do pcall(f) end
eq('speed after NaN', e:getSpeed(), 0)
e:setSpeed(1e300)
eq('huge speed', string.format('%.2f', e:getSpeed()), '2.55')
e:setSpeed(-2)
eq('negative speed', e:getSpeed(), 0)
e:setDirection(200)
eq('direction 200', e:getDirection(), 7)

local centre = {x = 100, y = 100, z = 7}
g_map.setCentralPosition(centre)
local tile = g_map.createTile(centre)
local item = Item.create(100)
g_map.addThing(item, centre, -1)
for _, owner in ipairs({tile, item}) do
  for _, call in ipairs({
    function() owner:attachEffect(nil) end, function() return owner:detachEffect(nil) end,
    function() return owner:detachEffectById(-1) end, function() return owner:detachEffectById(1e12) end,
    function() return owner:getAttachedEffectById(0/0) end, function() owner:clearAttachedEffects(nil) end,
  }) do pcall(call) end
end

local attached, detached = {}, {}
local t = AttachedEffect.create(1, 2)
t.onAttach = function(self, owner) attached[#attached + 1] = owner:getClassName() end
t.onDetach = function(self, owner) detached[#detached + 1] = owner:getClassName() end
local onTile, onItem = t:clone(), t:clone()
tile:attachEffect(onTile)
item:attachEffect(onItem)
eq('no onAttach inside attachEffect', #attached, 0)

run(function()
  check('onAttach for both copies', waitFor(function() return #attached == 2 end, 5000), #attached)
  table.sort(attached)
  eq('owners heard', attached, {'Item', 'Tile'})
  eq('the tile lists its copy', tile:getAttachedEffects()[1] == onTile, true)
  eq('the item lists its copy', #item:getAttachedEffects(), 1)

  eq('detachEffect', tile:detachEffect(onTile), true)
  eq('detachEffect tells the copy', detached, {'Tile'})
  eq('detachEffect again', tile:detachEffect(onTile), false)
  eq('detached once', #detached, 1)

  item:attachEffect(t:clone())
  item:clearAttachedEffects()
  eq('clearAttachedEffects tells each copy', detached, {'Tile', 'Item', 'Item'})
  eq('clearAttachedEffects empties the list', item:getAttachedEffects(), {})
  item:attachEffect(t:clone())
  item:clearAttachedEffects(true)
  eq('clearAttachedEffects(true) is silent', #detached, 3)
  g_map.clean()
end)
)",
                                                       {{"world.dat", attachedEffectThingTypes()}});
    // In Lua a refused create only shows as nil. The log line proves that the refusal came from
    // the check of id and category, and that both numbers reached it unchanged: id 0 in category 2
    // here, id 5 in category 4 below.
    EXPECT_NE(output.find("AttachedEffectManager::getInstance(0, 2): invalid thing with id or category."),
              std::string::npos);
    EXPECT_NE(output.find("AttachedEffectManager::getInstance(5, 4): invalid thing with id or category."),
              std::string::npos);
    // This is the answer to e:attachEffect(e). The script clones e right after it, which shows
    // that the refused call left the effect usable.
    EXPECT_NE(output.find("the child holds this effect"), std::string::npos);
}

// setEffectId with an id that names no effect type (past the last one, or one whose low 16 bits
// name effect 1) still gives a widget that has no effect one, of id 0, and leaves the id of a
// shown effect as it was; only 0 takes the effect away.
TEST(LuaApiAttachedEffects, UIEffectIdsThatNameNoEffectType)
{
    REQUIRE_DISPLAY();
    // Every case takes a fresh widget and first checks that it shows nothing, so no case depends
    // on the one before. The effect is fetched before and after the call under test: 'same'
    // demands the very same object, not just another effect with id 1. The id 65537 is 0x10001,
    // whose low 16 bits are 1; it would pass for effect 1 if the id were cut to 16 bits before the
    // check, and wantId 0 rules that out. This script has no run block, so it ends with finish()
    // itself.
    clientrun::runLuaChecks(R"(
g_gameConfig.setLastSupportedVersion(1500)
g_game.setClientVersion(860)
check('loadDat', g_things.loadDat('/world'))
local cases = {
  {name = 'a new widget, id 2', first = nil, id = 2, wantId = 0, effect = 'new'},
  {name = 'a new widget, id 65537', first = nil, id = 65537, wantId = 0, effect = 'new'},
  {name = 'a new widget, id -1', first = nil, id = -1, wantId = 0, effect = 'new'},
  {name = 'effect 1 shown, id 2', first = 1, id = 2, wantId = 1, effect = 'same'},
  {name = 'effect 1 shown, id 0', first = 1, id = 0, wantId = 0, effect = 'none'},
}
for _, c in ipairs(cases) do
  local w = UIEffect.create()
  eq(c.name .. ': a new widget shows none', {w:getEffectId(), w:getEffect()}, {0, nil})
  if c.first then w:setEffectId(c.first) end
  local before = w:getEffect()
  w:setEffectId(c.id)
  local effect = w:getEffect()
  eq(c.name .. ': getEffectId', w:getEffectId(), c.wantId)
  if c.effect == 'none' then
    eq(c.name .. ': getEffect', effect, nil)
  elseif c.effect == 'same' then
    check(c.name .. ': the shown effect stays', effect ~= nil and effect == before)
  else
    check(c.name .. ': getEffect answers an effect', effect ~= nil and effect:getClassName() == 'Effect')
  end
  w:destroy()
end
finish()
)",
                            {{"world.dat", attachedEffectThingTypes()}});
}

} // namespace
