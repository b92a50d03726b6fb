#pragma once

// The whole client Lua API called the way a careless or hostile script may call it: every
// function of the client's tables, its five globals and every own function of its 28 classes,
// with nil, wrong types, missing and surplus arguments and hostile values (255, -1, 2^53 + 2,
// NaN, infinity, {}, a coroutine, a text, a boolean, nil) in every position, on live objects
// and on missing or wrong ones. Each call must give a value, a Lua error or the nil-object
// warning; a crash or a sanitizer report fails the run. The sweep is a Lua function so that a
// test can run it offline or while logged in, with the live objects it has at hand.

#include <string>

namespace clientsweep {

// Defines sweepClientApi(objects): objects maps a class name to a live object of that class
// (missing classes are swept with missing objects only). Returns the number of calls made.
inline const std::string kSweepLua = R"lua(
-- Left out, each for its effect rather than its arguments: "loginWorld" and "playRecord" start
-- a session or a recording (to a host or file named by the sweep's texts), "cancelLogin",
-- "forceLogout" and "safeLogout" end the session the online sweep runs in.
local sweepSkip = {
  g_game = { loginWorld = true, playRecord = true, cancelLogin = true, forceLogout = true, safeLogout = true },
}
local clientTables = { 'g_things', 'g_sprites', 'g_spriteAppearances', 'g_map', 'g_minimap', 'g_satelliteMap',
  'g_game', 'g_gameConfig', 'g_client', 'g_attachedEffects', 'g_paperdolls' }
local clientGlobals = { 'setDrawViewportEdge', 'isDrawingViewportEdge', 'getOutfitColor', 'getAngleFromPos',
  'getDirectionFromPos' }
local clientClasses = { 'ProtocolGame', 'Container', 'AttachableObject', 'Thing', 'Creature', 'ThingType', 'Item',
  'Effect', 'Missile', 'AttachedEffect', 'Paperdoll', 'StaticText', 'AnimatedText', 'Player', 'Npc', 'Monster',
  'LocalPlayer', 'Tile', 'UIItem', 'UIEffect', 'UIMissile', 'UISprite', 'UICreature', 'UIMap', 'UIMinimap',
  'UIProgressRect', 'UIGraph', 'UIMapAnchorLayout' }

local NIL = {}
-- The tables are positions, and one shaped as a rect, size, outfit and colour at once.
local hostile = { NIL, 255, -1, 2^53 + 2, 0/0, 1/0, {}, coroutine.create(function() end), 'x', true,
  { x = 2^53 + 2, y = -1, z = 255 }, { x = 100, y = 100, z = 7 },
  { x = -2^31, y = 2^31, z = -1, width = 2^53 + 2, height = -1, type = 2^53 + 2, head = 255, body = -1,
    legs = 0/0, feet = 1/0, addons = -1, r = 300, g = -1, b = 0/0, a = 2^53 } }
local fillers = { 1, 'a', { x = 100, y = 100, z = 7 } }
local maxArgs = 6

function sweepClientApi(objects)
  local calls = 0
  local function call(f, args, n)
    calls = calls + 1
    pcall(f, unpack(args, 1, n))
  end
  -- Every hostile value in every position p of 1..n, the other positions filled alike.
  local function sweep(f, n, first)
    for _, filler in ipairs(fillers) do
      for p = first and 2 or 1, n do
        for _, h in ipairs(hostile) do
          local args = {}
          for i = 1, n do args[i] = filler end
          if first then args[1] = first end
          if h == NIL then args[p] = nil else args[p] = h end
          call(f, args, n)
        end
      end
      call(f, {}, 0)
      if first then call(f, { first }, 1) end
      call(f, { first or filler, filler, filler, filler, filler, filler, filler, filler, filler }, 9)
    end
  end

  -- Bound functions only: the tables also hold the event handlers scripts put there.
  local function bound(f) return type(f) == 'function' and debug.getinfo(f, 'S').what == 'C' end
  local swept = 0
  for _, t in ipairs(clientTables) do
    local skip = sweepSkip[t] or {}
    for name, f in pairs(_G[t]) do
      if bound(f) and not skip[name] then
        swept = swept + 1
        sweep(f, maxArgs)
      end
    end
  end
  swept = swept + 1
  sweep(g_sounds.getDebugSnapshot, 2)
  for _, g in ipairs(clientGlobals) do
    swept = swept + 1
    sweep(_G[g], 3)
  end

  local strangers = { Creature.create(), UIWidget.create(), 5, 'x', {}, true }
  for _, class in ipairs(clientClasses) do
    local object = objects[class]
    for name, f in pairs(_G[class]) do
      if bound(f) and not name:find('^__') then
        swept = swept + 1
        if name == 'create' then
          sweep(f, 3)
        else
          -- Missing and wrong objects, with and without arguments.
          call(f, {}, 0)
          call(f, { nil, 1, 1, 1 }, 4)
          for _, s in ipairs(strangers) do
            call(f, { s }, 1)
            call(f, { s, 1, 'a' }, 3)
          end
          if object then sweep(f, maxArgs + 1, object) end
        end
      end
    end
  end
  return calls, swept
end
)lua";

} // namespace clientsweep
