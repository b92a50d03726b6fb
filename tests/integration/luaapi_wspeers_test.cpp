// Websocket peers that try to pile work on the client, against the real binary through g_http
// (the peer: tests/support/ws_hostilepeer.h).

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"
#include "support/ws_hostilepeer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;

// The websocket events by operation id: each {name, text, messages raised before it}.
const std::string kEvents = clientrun::kLuaAsync + R"lua(
base = 'ws://127.0.0.1:PORT'
events = {}
received = {}
local function log(name)
  return function(id, text)
    local list = events[id] or {}
    events[id] = list
    list[#list + 1] = {name, text, received[id] or 0}
  end
end
g_http.onWsOpen = log('onWsOpen')
g_http.onWsError = log('onWsError')
g_http.onWsClose = log('onWsClose')
function has(id, name, text)
  for _, e in ipairs(events[id] or {}) do
    if e[1] == name and (text == nil or e[2] == text) then return true end
  end
  return false
end
function opened(id) return function() return has(id, 'onWsOpen') end end
function ended(id) return function() return has(id, 'onWsError') or has(id, 'onWsClose') end end
function last(id) local list = events[id] or {}; return list[#list] end
)lua";

} // namespace

// Without the bounds: each of the peer's pings left a pong queued for a peer that reads none
// (some 120 MB a second), and what a module sent to such a peer waited without end. A peer
// that reads slowly is no such peer.
TEST(LuaApiWsPeers, APeerThatReadsNothingCannotPileUpWhatTheClientSends)
{
    REQUIRE_DISPLAY();
    WsHostilePeer peer;
    std::string script = kEvents + R"lua(
g_http.onWsMessage = function(id, text)
  received[id] = (received[id] or 0) + 1
  log('onWsMessage')(id, text)
  if text == 'done' then g_http.wsSend(id, 'done') end
end
run(function()
  local a = g_http.ws(base .. '/pings-then-read', 0)
  check('the peer counted the pongs', waitFor(function() return has(a, 'onWsMessage', 'counted') end, 60000))
  g_http.wsClose(a)

  local chunk = string.rep('a', 4 * 1024 * 1024)
  local stalled = g_http.ws(base .. '/pings:200000', 0)
  local full = g_http.ws(base .. '/no-read', 0)
  -- 14 MiB at under a megabyte a second: one frame, still being written once the stall's 10 s
  -- have passed (the kernel's buffers take 4 MB of it at most).
  local slow = g_http.ws(base .. '/slow-read:14680064', 0)
  check('all open', waitFor(function() return opened(stalled)() and opened(full)() and opened(slow)() end, 10000))
  -- 12 MiB stay below the backlog bound; 24 MiB pass it.
  for _ = 1, 3 do g_http.wsSend(stalled, chunk) end
  for _ = 1, 6 do g_http.wsSend(full, chunk) end
  g_http.wsSend(slow, string.rep('s', 14 * 1024 * 1024))
  check('the backlog ends its socket', waitFor(ended(full), 30000))
  eq('backlog error', last(full) and last(full)[2], 'close_code::error more than 16 MiB waited to be sent')
  check('the stall ends its socket', waitFor(ended(stalled), 60000))
  eq('stall error', last(stalled) and last(stalled)[2],
     'close_code::error the peer read nothing for 10 s while frames waited to be sent')
  waitFor(function() return has(slow, 'onWsMessage', 'read') or ended(slow)() end, 120000)
  check('a slow reader takes it all and keeps its socket', has(slow, 'onWsMessage', 'read') and not ended(slow)(),
        last(slow) and last(slow)[2])
end)
)lua";
    script = withValue(script, "PORT", std::to_string(peer.port()));
    clientrun::runLuaChecks(script);
    // One pong answers every ping that came while it waited: a few dozen pongs, one a read,
    // where each of the 200,000 pings had its own.
    EXPECT_GE(peer.pongsBeforeDone(), 1);
    EXPECT_LE(peer.pongsBeforeDone(), 20000);
}

// Without the batches, every message was an event of its own and a pass ran every event
// posted since the last: millions reached Lua in seconds, a pass took up to two seconds, and
// what waited unread had no bound. The script's handler stalls at the first message of a flood
// (until the socket is gone, or a minute) as a module that falls behind.
TEST(LuaApiWsPeers, FloodedMessagesReachLuaInBatchesInOrderWithinTheUnreadBound)
{
    REQUIRE_DISPLAY();
    WsHostilePeer peer;
    std::string script = kEvents + R"lua(
-- A cycle event of no delay runs once a pass, after the pass's other events.
local pass, lastPass, thisPass, mostInAPass = 0, -1, 0, 0
g_dispatcher.cycleEvent(function() pass = pass + 1 end, 0)
local stallAtFirst, outOfOrder = {}, {}
g_http.onWsMessage = function(id, text)
  if pass ~= lastPass then lastPass, thisPass = pass, 0 end
  thisPass = thisPass + 1
  if thisPass > mostInAPass then mostInAPass = thisPass end
  local n = (received[id] or 0) + 1
  received[id] = n
  if not outOfOrder[id] and tonumber(text:match('^%d+')) ~= n then outOfOrder[id] = n .. ': ' .. text:sub(1, 16) end
  if n == 1 and stallAtFirst[id] then
    local start = g_clock.realMillis()
    while g_http.wsSend(id, '') and g_clock.realMillis() - start < 60000 do
      local t = g_clock.realMillis()
      while g_clock.realMillis() - t < 20 do end
    end
  end
end
run(function()
  local burst = g_http.ws(base .. '/burst:50000', 0)
  check('burst ends', waitFor(ended(burst), 60000))
  eq('burst: every message, then the close', {received[burst], outOfOrder[burst], last(burst)},
     {50000, nil, {'onWsClose', 'close_code::normal', 50000}})

  local unread = 'close_code::error more than 100000 messages or 64 MiB waited unread'
  for _, row in ipairs({{'/flood:300000:0', 100000}, {'/flood:12000:8192', 8192}}) do
    local id = g_http.ws(base .. row[1], 0)
    stallAtFirst[id] = true
    check(row[1] .. ' ends', waitFor(ended(id), 90000))
    eq(row[1] .. ': what was taken, then the error', {received[id], outOfOrder[id], last(id)},
       {row[2], nil, {'onWsError', unread, row[2]}})
  end
  check('at most 256 messages a pass', mostInAPass <= 256, mostInAPass)
end)
)lua";
    script = withValue(script, "PORT", std::to_string(peer.port()));
    clientrun::runLuaChecks(script);
}

// Bounds the socket library keeps: a length past any message, a message past 32 MiB, and
// fragments that never finish end the socket instead of growing it, and the close says why:
// the code and reason the client sent (it read "close_code::normal", as a peer's own close).
TEST(LuaApiWsPeers, OversizedMessagesEndTheSocket)
{
    REQUIRE_DISPLAY();
    WsHostilePeer peer;
    std::string script = kEvents + R"lua(
g_http.onWsMessage = function(id) received[id] = (received[id] or 0) + 1 end
run(function()
  for _, path in ipairs({'/length63', '/big', '/fragments'}) do
    local id = g_http.ws(base .. path, 0)
    check(path .. ' ends', waitFor(ended(id), 60000))
    eq(path .. ': no message', received[id], nil)
    eq(path .. ': the close the client sent', last(id), {'onWsClose', 'close_code::1009 A message was too large', 0})
  end
end)
)lua";
    script = withValue(script, "PORT", std::to_string(peer.port()));
    clientrun::runLuaChecks(script);
}
