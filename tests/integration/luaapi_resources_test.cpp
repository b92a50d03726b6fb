// What scripts see of g_resources, g_modules, g_dispatcher, g_http, g_proxy and the classes
// Module, Event, ScheduledEvent and LoginHttp, checked from init.lua in the real client.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"

// REQUIRE_DISPLAY calls hasDisplay() unqualified.
using clientrun::hasDisplay;

namespace {

// Must match the client's log text exactly: ModulesAndNilObjects counts its occurrences and
// expects 8. A number passed as the object raises a Lua error instead and adds nothing to that
// count.
const std::string kNilWarning = "Lua warning: member function call skipped because the passed object is nil";

} // namespace

// The pairs after the script are files, path then content. They lie in the work folder, so
// packa/a.txt becomes /a.txt once work/packa is a search path. The script adds packa at the back
// and packb at the front, then looks for index 1 and the last index in getSearchPaths, so paths
// the client adds itself may lie between them.
TEST(LuaApiResources, SearchPathsChecksumsAndReads)
{
    REQUIRE_DISPLAY();
    // No list, nil and an empty list mean every file, which is why /init.lua must turn up in all
    // three results. A list narrows the result: 'data' covers its subfolder as well, and keys come
    // back with a leading slash whatever the caller wrote. 'data/one.txt' and '/data/one.txt'
    // therefore share one key, and a missing entry adds no key and raises no error. The checksums
    // depend on the contents 'abc' and 'hello' below.
    clientrun::runLuaChecks(
        R"lua(
local work = g_resources.getWorkDir()
if work:sub(-1) ~= '/' then work = work .. '/' end
check('add back', g_resources.addSearchPath(work .. 'packa', false))
check('add front', g_resources.addSearchPath(work .. 'packb', true))
local paths = g_resources.getSearchPaths()
local ia, ib
for i, p in ipairs(paths) do
  if p:find('packa', 1, true) then ia = i end
  if p:find('packb', 1, true) then ib = i end
end
check('front path first', ib == 1, table.concat(paths, ' | '))
check('back path last', ia == #paths, table.concat(paths, ' | '))
eq('both readable', {g_resources.readFileContents('/a.txt'), g_resources.readFileContents('/b.txt')}, {'A', 'B'})

-- Checksums: the CRC-32 text in lower-case hex.
local all, allNil, allEmpty = g_resources.filesChecksums(), g_resources.filesChecksums(nil), g_resources.filesChecksums({})
for label, sums in pairs({none = all, ['nil'] = allNil, empty = allEmpty}) do
  eq('root one ' .. label, sums['/data/one.txt'], '352441c2')
  eq('root two ' .. label, sums['/data/sub/two.txt'], '3610a686')
  check('root init ' .. label, sums['/init.lua'] ~= nil)
end
eq('data without slash', g_resources.filesChecksums({'data'}),
   {['/data/one.txt'] = '352441c2', ['/data/sub/two.txt'] = '3610a686'})
eq('files, empty and missing entries', g_resources.filesChecksums({'data/one.txt', '', '/missing', '/data/one.txt'}),
   {['/data/one.txt'] = '352441c2'})
local bad = raises('filesChecksums of a number', g_resources.filesChecksums, 5)
check('cast error text', bad:find('C++ call failed', 1, true) ~= nil, bad)

eq('read', g_resources.readFileContents('/data/one.txt'), 'abc')
local missing = raises('read missing file', g_resources.readFileContents, '/data/none.txt')
check('read error text', missing:find('unable to open file', 1, true) ~= nil, missing)
raises('read missing workdir file', g_resources.readFileContentsFromWorkDir, 'data/none.txt')
eq('listDirectoryFiles', g_resources.listDirectoryFiles('/data', true, false, true),
   {'/data/one.txt', '/data/sub/two.txt'})
finish()
)lua",
        {{"data/one.txt", "abc"}, {"data/sub/two.txt", "hello"}, {"packa/a.txt", "A"}, {"packb/b.txt", "B"}});
}

// The module part is one sequence, and each check needs the state left by the step before. reloady
// is discovered but not loaded; loading dep pulls it in, and probe.lua stores the current module's
// name in reloady's sandbox. While dep stays loaded, reloady can neither reload nor unload;
// dep:unload() lifts that. The descriptor has no autoload key, so isAutoLoad is false although a
// priority of 7 is set.
TEST(LuaApiResources, ModulesAndNilObjects)
{
    REQUIRE_DISPLAY();
    const std::string out = clientrun::runLuaChecks(
        R"lua(
local m = g_modules.discoverModule('/mods/reloady/reloady.lumod')
check('discovered', m ~= nil)
eq('descriptor', {m:getName(), m:getDescription(), m:getAuthor(), m:getWebsite(), m:getVersion(),
                  m:getAutoLoadPriority(), m:isAutoLoad(), m:isSandboxed(), m:isReloadble()},
   {'reloady', 'the probe', 'someone', 'example.invalid', '1.2', 7, false, true, true})
check('only the short spelling', Module.isReloadable == nil)
check('not loaded', not m:isLoaded())
check('unloaded reloadable module can reload', m:canReload())
check('but cannot unload', not m:canUnload())
eq('no current module outside a load', g_modules.getCurrentModule(), nil)

local dep = g_modules.discoverModule('/mods/dep/dep.lumod')
check('dependent loads', dep:load())
check('dependency loaded with it', m:isLoaded())
eq('current module while loading', m:getSandbox().seenCurrent, 'reloady')
check('depended on: no reload', not m:canReload())
check('depended on: no unload', not m:canUnload())
check('dependent can unload', dep:canUnload())
check('sandbox is a table', type(dep:getSandbox()) == 'table')
check('sandbox keeps the module globals apart', seenCurrent == nil)
eq('getModule', g_modules.getModule('dep'):getName(), 'dep')
dep:unload()
check('no dependent left: reload again', m:canReload())

-- Members on a missing object: the warning and the default result, never a crash.
eq('nil getName', Module.getName(nil), '')
eq('nil isLoaded', Module.isLoaded(nil), false)
eq('nil priority', Module.getAutoLoadPriority(nil), 0)
eq('nil sandbox', Module.getSandbox(nil), nil)
-- No argument at all counts as a nil object too.
local okNone, none = pcall(Module.getSandbox)
check('sandbox of no argument', okNone and none == nil, none)
local ev = g_dispatcher.scheduleEvent(function() end, 100000)
eq('sandbox of another class', Module.getSandbox(ev), nil)
ev:cancel()
raises('sandbox of a number', Module.getSandbox, 5)
eq('nil event', Event.isCanceled(nil), false)
local after = {}
for i = 1, 3 do after[i] = i end
eq('stack intact after the nil calls', after, {1, 2, 3})

-- The web client runs: every start takes the next id, whatever becomes of it later; a relay
-- proxy is configured once per host and port, and a port past 65535 is refused, not wrapped.
g_http.setUserAgent('probe/1')
g_http.setEnableTimeOutOnReadWrite(true)
g_http.addCustomHeader('X-Probe', '1')
eq('operation ids', {g_http.get('http://127.0.0.1:9/x', 1), g_http.post('http://127.0.0.1:9/x', 'a=1', 1, false, false),
   g_http.download('http://127.0.0.1:9/x', '/x', 1), g_http.ws('ws://127.0.0.1:9/x', 1)}, {1, 2, 3, 4})
eq('a get is no websocket; close and cancel always answer true',
   {g_http.wsSend(1, 'm'), g_http.wsClose(1), g_http.cancel(1)}, {false, true, true})
local login = LoginHttp.create()
check('login client', login ~= nil)
login:httpLogin('127.0.0.1', '/login', 9, 'a@b.c', 'pw', 4, false, '')
LoginHttp.httpLogin(nil, 'h', '/', 1, '', '', 0, false, '')
for _, n in ipairs({0, -5, 3}) do g_proxy.setMaxActiveProxies(n) end
g_proxy.addProxy('127.0.0.1', 7100, 1)
g_proxy.addProxy('127.0.0.1', 7100, 5)
g_proxy.addProxy('127.0.0.1', 70000, 1)
eq('one proxy, not yet measured', g_proxy.getProxies(), {['127.0.0.1:7100'] = 0})
g_proxy.removeProxy('127.0.0.1', 7100)
eq('removed', g_proxy.getProxies(), {})
g_proxy.addProxy('127.0.0.1', 7101, 1)
g_proxy.clear()
eq('no proxies', g_proxy.getProxies(), {})
eq('no proxy debug info', g_proxy.getProxiesDebugInfo(), {})
eq('no ping', g_proxy.getPing(), 0)
finish()
)lua",
        {{"mods/reloady/reloady.lumod",
          "Module\n  name: reloady\n  description: the probe\n  author: someone\n  website: example.invalid\n"
          "  version: 1.2\n  reloadable: true\n  sandboxed: true\n  autoload-priority: 7\n  scripts: [ probe ]\n"},
         {"mods/reloady/probe.lua", "seenCurrent = g_modules.getCurrentModule():getName()\n"},
         {"mods/dep/dep.lumod", "Module\n  name: dep\n  reloadable: true\n  dependencies: [ reloady ]\n"}});
    // One warning per member call on a missing object (getName, isLoaded, getAutoLoadPriority,
    // getSandbox of nil, of no argument and of an event, Event.isCanceled, LoginHttp.httpLogin).
    EXPECT_EQ(clientrun::countOf(out, kNilWarning), 8u) << out;
    // The message has to carry the port as the script passed it, 70000.
    EXPECT_NE(out.find("g_proxy.addProxy: port 70000 of 127.0.0.1 is outside 1..65535"), std::string::npos) << out;
    // 4464 is 70000 - 65536, the value a 16-bit port would keep, so finding it would mean the
    // number was cut before the range check.
    EXPECT_EQ(out.find("port 4464"), std::string::npos) << out;
}

// Callbacks append their tag to ran, which is sorted before the comparison, so the test fixes
// which callbacks ran and how often, not their order. 'now' and 'early' were executed by hand and
// must appear once each: a second run from the queue would add a duplicate. finish() sits in the
// last scheduled callback, since the checks there need the dispatcher to have run.
TEST(LuaApiResources, DispatcherEventsFromLua)
{
    REQUIRE_DISPLAY();
    // cycle is declared before the assignment so that the callback can reach it, and firstDue is a
    // global for the same reason. The first run moves the due time from firstDue to firstDue + 10;
    // the second cancels, so it moves no further. The last callback comes 30 ms after that second
    // run, which puts remainingTicks at -30 or below.
    const std::string out = clientrun::runLuaChecks(R"lua(
local ran = {}
local function mark(tag) return function() ran[#ran + 1] = tag end end

local canceled = g_dispatcher.addEvent(mark('canceled'))
canceled:cancel()
check('canceled', canceled:isCanceled())
check('canceled not executed', not canceled:isExecuted())

-- execute is virtual: on a scheduled event it counts a cycle.
local now = g_dispatcher.addEvent(mark('now'))
now:execute()
check('executed by hand', now:isExecuted())
local early = g_dispatcher.scheduleEvent(mark('early'), 100000)
early:execute()
eq('scheduled executed by hand', {early:cyclesExecuted(), early:maxCycles()}, {1, 1})
early:cancel()

g_dispatcher.addEvent(function() error('boom-from-callback') end)
g_dispatcher.addEventEx('NamedEvent', mark('addEventEx'))
eq('deferEvent gives nothing', select('#', g_dispatcher.deferEvent(mark('deferEvent'))), 0)
g_dispatcher.deferEventEx('NamedDefer', mark('deferEventEx'))
g_dispatcher.scheduleEventEx('NamedScheduled', mark('scheduleEventEx'), 1)
local named = g_dispatcher.cycleEventEx('NamedCycle', function() end, 5)
named:cancel()

local cycle
local runs = 0
cycle = g_dispatcher.cycleEvent(function()
  runs = runs + 1
  if runs < 2 then return end
  cycle:cancel()
  g_dispatcher.scheduleEvent(function()
    eq('cycles executed', cycle:cyclesExecuted(), 2)
    eq('delay and limit', {cycle:delay(), cycle:maxCycles()}, {10, 0})
    eq('due time moved on once', cycle:ticks(), firstDue + 10)
    check('overdue', cycle:remainingTicks() <= -30, cycle:remainingTicks())
    check('cancel sticks', cycle:isCanceled() and not cycle:nextCycle())
    table.sort(ran)
    eq('callbacks that ran', ran, {'addEventEx', 'deferEvent', 'deferEventEx', 'early', 'now', 'scheduleEventEx'})
    check('canceled never executed', not canceled:isExecuted())
    finish()
  end, 30)
end, 10)
firstDue = cycle:ticks()
local left = cycle:remainingTicks()
check('due within the delay', left > 0 and left <= 10, left)
check('scheduled event class', getmetatable(cycle) == ScheduledEvent_mt)
)lua");
    // The failing callback is reported once and the dispatcher goes on (the checks above ran
    // later).
    const size_t failed = out.find("Lua exception");
    // ASSERT stops the test here because the next search starts from this offset.
    ASSERT_NE(failed, std::string::npos) << out;
    // Searching from the offset ties the callback's own message to the exception report, not to
    // some earlier output.
    EXPECT_NE(out.find("boom-from-callback", failed), std::string::npos) << out;
    // The message counts only where a traceback follows it directly, so a repeated report would
    // give 2.
    EXPECT_EQ(clientrun::countOf(out, "boom-from-callback\nstack traceback:"), 1u) << out;
}
