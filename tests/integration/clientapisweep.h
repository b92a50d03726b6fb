#pragma once

// The whole client Lua API called the way a careless or hostile script may call it: every
// function of the client's tables, its globals and every own function of its classes, as the
// manifest (bindings/clientmanifest.h) lists them, with nil, wrong types, missing and surplus
// arguments and hostile values (255, -1, 2^53 + 2, NaN, infinity, {}, a coroutine, a text, a
// boolean, nil) in every position, on live objects and on missing or wrong ones. Each call must
// give a value, a Lua error or the nil-object warning; a crash or a sanitizer report fails the
// run. The sweep is a Lua function so that a test can run it offline or while logged in, with
// the live objects it has at hand.

#include <string>
#include <utility>
#include <vector>

#include "bindings/clientmanifest.h"

namespace clientsweep {

// Left out, each for its effect rather than its arguments: "loginWorld" and "playRecord" start
// a session or a recording (to a host or file named by the sweep's texts), "cancelLogin",
// "forceLogout" and "safeLogout" end the session the online sweep runs in.
inline const std::vector<std::pair<std::string, std::string>> kSweepSkip = {
    {"g_game", "loginWorld"},  {"g_game", "playRecord"}, {"g_game", "cancelLogin"},
    {"g_game", "forceLogout"}, {"g_game", "safeLogout"},
};

// The functions a sweep calls: every one of the manifest but those left out.
inline size_t sweptFunctionCount() { return clientmanifest::listedFunctionCount() - kSweepSkip.size(); }

namespace detail {

inline std::string luaList(const std::vector<std::string>& names)
{
    std::string out = "{";
    for (const std::string& name : names)
        out += " '" + name + "',";
    return out + " }";
}

// The manifest's names as the Lua tables the sweep walks.
inline std::string manifestLua()
{
    std::vector<std::string> tables, classes;
    for (const auto& table : clientmanifest::kClientTables)
        tables.push_back(table.name);
    for (const auto& klass : clientmanifest::kClientClasses)
        classes.push_back(klass.name);
    std::string skip = "local sweepSkip = {";
    for (const auto& [table, name] : kSweepSkip)
        skip += " { '" + table + "', '" + name + "' },";
    return skip + " }\n" + "local clientTables = " + luaList(tables) + "\n" +
           "local clientGlobals = " + luaList(clientmanifest::kClientGlobals) + "\n" +
           "local soundsAddition = " + luaList(clientmanifest::kSoundsAddition) + "\n" +
           "local clientClasses = " + luaList(classes) + "\n";
}

inline const std::string kSweepBody = R"lua(
local skipped = {}
for _, entry in ipairs(sweepSkip) do
  skipped[entry[1]] = skipped[entry[1]] or {}
  skipped[entry[1]][entry[2]] = true
end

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
    local skip = skipped[t] or {}
    for name, f in pairs(_G[t]) do
      if bound(f) and not skip[name] then
        swept = swept + 1
        sweep(f, maxArgs)
      end
    end
  end
  for _, name in ipairs(soundsAddition) do
    swept = swept + 1
    sweep(g_sounds[name], 2)
  end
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

} // namespace detail

// Defines sweepClientApi(objects): objects maps a class name to a live object of that class
// (missing classes are swept with missing objects only). It returns the number of calls made
// and the number of functions swept (sweptFunctionCount() when the registration is the
// manifest's).
inline std::string sweepLua() { return detail::manifestLua() + detail::kSweepBody; }

} // namespace clientsweep
