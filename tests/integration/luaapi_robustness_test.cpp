// Every function of the framework's core tables and classes called with wrong, missing,
// surplus, huge and hostile arguments, on live objects and on missing ones: each call either
// works or ends in a Lua error that the script catches; the client never crashes and the
// sanitizers report nothing (the runner fails on any report).

#include <gtest/gtest.h>

#include "clientrun.h"

// Three sweeps share try(), which counts calls and errors: functions of the global tables, free
// functions, then class members. A free function gets one call for each of the 16 argument lists,
// 14 * 16 = 224 in all. A member gets 16 * (5 + 1) = 96: five kinds of self, plus one call with no
// argument. Functions added to a listed table or class are picked up by pairs, so one with lasting
// effects must go into skip.
TEST(LuaApiRobustness, WrongCallsEndInLuaErrorsNeverInACrash)
{
    REQUIRE_DISPLAY();
    // unpack(args, 1, 9) passes nine values every time, filled up with nil, so short lists also
    // test surplus arguments. The list of selves holds false and not nil, because nil would end
    // ipairs early; try(f) covers the missing object. In objects a nil value leaves no key, so a
    // class takes part only if its object exists. The last check needs failed > 0 as well, which
    // shows that bad arguments are rejected and not just swallowed.
    clientrun::runLuaChecks(R"lua(
-- Functions whose real effect would end the run or touch the machine outside the work folder.
local skip = { exit = true, restart = true, fatal = true, spawnProcess = true, killProcess = true,
  openUrl = true, openDir = true, removeFile = true, deleteFile = true, updateExecutable = true,
  updateFiles = true, setLogFile = true, copyFile = true, ensureModuleLoaded = true, doScreenshot = true,
  doMapScreenshot = true, setupUserWriteDir = true, setWriteDir = true, unloadModules = true,
  reloadModules = true, saveSettings = true, save = true, makeDir = true, writeFileContents = true,
  writeFileContentsToWorkDir = true, setLevel = true, setOnLog = true, connect = true, acceptNext = true }
local hostile = { {}, {nil}, {1}, {-1}, {'x'}, {{}}, {true}, {1e300}, {0/0}, {'', ''},
  {1, 2, 3, 4, 5, 6, 7, 8, 9}, {function() end}, {string.rep('a', 70000)}, {-2^40, 2^63},
  {'-2147483648 -2147483648 0 0'}, {{x = -2^31, y = 2^31, width = -2^40, height = 2^63}} }
local calls, failed = 0, 0
local function try(f, ...)
  calls = calls + 1
  if not pcall(f, ...) then failed = failed + 1 end
end

local tables = { 'g_platform', 'g_app', 'g_crypt', 'g_clock', 'g_configs', 'g_logger', 'g_http', 'g_modules',
  'g_dispatcher', 'g_resources', 'g_stats', 'g_proxy' }
for _, t in ipairs(tables) do
  for name, f in pairs(_G[t]) do
    if not skip[name] then
      for _, args in ipairs(hostile) do try(f, unpack(args, 1, 9)) end
    end
  end
end

local globals = { 'invalidateEventCache', 'torect', 'topoint', 'tocolor', 'tosize', 'recttostring', 'pointtostring',
  'colortostring', 'sizetostring', 'iptostring', 'stringtoip', 'listSubnetAddresses', 'ucwords', 'regexMatch' }
for _, g in ipairs(globals) do
  for _, args in ipairs(hostile) do try(_G[g], unpack(args, 1, 9)) end
end

local objects = { Config = g_configs.create('robust.cfg'), Event = g_dispatcher.addEvent(function() end),
  ScheduledEvent = g_dispatcher.scheduleEvent(function() end, 100000), LoginHttp = LoginHttp.create(),
  Server = Server.create(0), Protocol = Protocol.create(), InputMessage = InputMessage.create(),
  OutputMessage = OutputMessage.create(), Module = g_modules.getModules()[1] }
for class, object in pairs(objects) do
  for name, f in pairs(_G[class]) do
    if type(f) == 'function' and not skip[name] and name ~= 'create' then
      for _, args in ipairs(hostile) do
        for _, self in ipairs({ object, false, 5, {}, Protocol.create() }) do try(f, self, unpack(args, 1, 9)) end
        try(f)
      end
    end
  end
end
pcall(objects.Server.close, objects.Server)

check('every call returned to the script', calls > 4000 and failed > 0, calls .. ' calls, ' .. failed .. ' errors')
finish()
)lua",
                            {{"modules/probe/probe.lumod", "Module\n  name: probe\n  reloadable: true\n"}});
}
