// The script network classes as Lua modules use them: message building and reading at their
// edges, and whole sessions between a script server and a script protocol, and between a
// script protocol and a loopback server of this test.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "clientrun.h"
#include "support/net_frames.h"
#include "support/net_testserver.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified

using clientrun::freeLoopbackPort;
using clientrun::withValue;

// Each test hands a Lua chunk to clientrun::runLuaChecks and makes most of its checks inside that
// chunk, while the C++ side picks ports, fills them into the text with withValue and, in the last
// test, plays the peer. The first test stays in memory and opens no connection. The next two let
// scripts hold both ends over loopback, so they show that the two ends agree with each other. The
// last one compares raw bytes with frames built in C++, which would also reveal a mistake that
// both script ends share.
TEST(LuaApiNet, MessagesAndProtocolStateAtTheirEdges)
{
    REQUIRE_DISPLAY();
    // Written bytes start at position 8, so the 65536-byte buffer takes 65528 of them, and even an
    // empty string fails in a full message because its two-byte length needs room. The 23 bytes of
    // the long message are 2 + 2 + 1 + 4 + 8 + 4 + 2. Size and write position move separately:
    // after setBuffer('abc') and setMessageSize(1), writing 'z' at 8 raises the size from 1 to 2
    // and brings the old 'b' back into view. On the reading side '\5\0abc' promises five
    // characters and holds three, so getString fails.
    clientrun::runLuaChecks(R"(
local function failure(name, f, ...)
  return raises(name, f, ...)
end
local function says(name, message, text)
  check(name, message:find('C++ call failed: ' .. text, 1, true) ~= nil, message)
end

-- Protocol
local p = Protocol.create()
eq('new key', p:getXteaKey(), {0, 0, 0, 0})
eq('new not connected', p:isConnected(), false)
eq('new not connecting', p:isConnecting(), false)
eq('new no connection', p:getConnection(), nil)
p:setXteaKey(1, 2, 3, 4)
eq('key set', p:getXteaKey(), {1, 2, 3, 4})
p:setXteaKey(0xFFFFFFFF, 0x80000000, 0, 7)
eq('key words are unsigned', p:getXteaKey(), {4294967295, 2147483648, 0, 7})
p:generateXteaKey()
eq('generated key has four words', #p:getXteaKey(), 4)
p:disconnect()
eq('disconnect without connection', p:isConnected(), false)

-- OutputMessage
local out = OutputMessage.create()
eq('out write pos', out:getWritePos(), 8)
eq('out size', out:getMessageSize(), 0)
out:addU16(0x1234)
eq('out u16 bytes', out:getBuffer(), '\52\18')
eq('out u16 size', out:getMessageSize(), 2)
out:addPaddingBytes(0, 0xAA)
out:addPaddingBytes(-1, 0xAA)
eq('padding of 0 or less', {out:getBuffer(), out:getWritePos()}, {'\52\18', 10})
out:addPaddingBytes(2, 0xAA)
out:addU8(0xFF)
out:addU32(0x01020304)
out:addU64(0x0001020304050607)
out:addString('hi')
out:addBytes('\0z')
eq('out all fields', out:getBuffer(),
   '\52\18\170\170\255\4\3\2\1\7\6\5\4\3\2\1\0\2\0hi\0z')
eq('out size follows', out:getMessageSize(), 23)
out:reset()
eq('reset', {out:getBuffer(), out:getWritePos(), out:getMessageSize()}, {'', 8, 0})
out:setBuffer('abc')
eq('out setBuffer', {out:getBuffer(), out:getWritePos()}, {'abc', 11})
out:setMessageSize(1)
eq('setMessageSize only', {out:getBuffer(), out:getWritePos()}, {'a', 11})
out:setWritePos(8)
out:addU8(0x7A)
eq('setWritePos overwrites', out:getBuffer(), 'zb')

says('addString too long', failure('addString too long', function() out:addString(string.rep('x', 65537)) end),
     'string length > 65536')
local full = OutputMessage.create()
full:addBytes(string.rep('x', 65536 - 8))
eq('full to the last byte', full:getMessageSize(), 65528)
says('addU8 past the end', failure('addU8 past the end', function() full:addU8(1) end),
     'OutputMessage max buffer size reached')
says('addString past the end', failure('addString past the end', function() full:addString('') end),
     'OutputMessage max buffer size reached')
eq('failed adds write nothing', full:getMessageSize(), 65528)
says('encryptRsa small', failure('encryptRsa small', function() out:encryptRsa() end),
     'insufficient bytes in buffer to encrypt')

-- InputMessage
local inp = InputMessage.create()
eq('in empty', {inp:getMessageSize(), inp:getReadSize(), inp:eof()}, {0, 0, true})
local bytes = '\7\6\5\4\3\2\1\0\1\52\18\4\3\2\1\2\0hi'
inp:setBuffer(bytes)
eq('in round trip', inp:getBuffer(), bytes)
eq('in size', inp:getMessageSize(), #bytes)
eq('peekU8', inp:peekU8(), 7)
eq('peekU16', inp:peekU16(), 0x0607)
eq('peekU32', inp:peekU32(), 0x04050607)
eq('peekU32 again', inp:peekU32(), 0x04050607)
eq('peekU64', inp:peekU64(), 0x0001020304050607)
eq('peeks leave the read size', inp:getReadSize(), 0)
eq('getU64', inp:getU64(), 0x0001020304050607)
eq('getU8', inp:getU8(), 1)
eq('getU16', inp:getU16(), 0x1234)
eq('getU32', inp:getU32(), 0x01020304)
eq('getU32 adds 4', inp:getReadSize(), 8 + 1 + 2 + 4)
eq('getString', inp:getString(), 'hi')
eq('read to the end', {inp:getUnreadSize(), inp:eof()}, {0, true})
says('getU8 past the end', failure('getU8 past the end', function() inp:getU8() end), 'InputMessage eof reached')
says('peekU64 past the end', failure('peekU64 past the end', function() inp:peekU64() end), 'InputMessage eof reached')

inp:setBuffer('\5\0abc')
says('getString longer than the message', failure('getString short', function() inp:getString() end),
     'InputMessage eof reached')
says('decryptRsa past the end', failure('decryptRsa short', function() inp:decryptRsa(64) end),
     'InputMessage eof reached')
inp:setBuffer('abcde')
says('skip past the end', failure('skip past the end', function() inp:skipBytes(1000) end), 'InputMessage eof reached')
eq('skipping past the end consumes nothing', {inp:eof(), inp:getUnreadSize()}, {false, 5})
inp:skipBytes(5)
says('read after skipping to the end', failure('read after skip', function() inp:getU8() end), 'InputMessage eof reached')
says('setBuffer too long', failure('setBuffer too long', function() inp:setBuffer(string.rep('x', 65537)) end),
     'InputMessage max buffer size reached')
finish()
)");
}

// A script server accepts a script protocol's connection; a second protocol takes the accepted
// connection; both sides exchange checksummed, XTEA-encrypted messages; the peer's close
// reaches the server side; a disconnected protocol connects again; a closed server reports
// the failed accept; the client quits cleanly while another server still waits.
TEST(LuaApiNet, ScriptServerAndScriptProtocolExchangeEncryptedMessages)
{
    REQUIRE_DISPLAY();
    // The number has to be fixed before the script starts, because Server.create and both connect
    // calls must name the same port.
    const int port = freeLoopbackPort();
    // Server.create takes 0 as well, as the next test shows, but a client could not then connect
    // by that number, so the test ends here.
    ASSERT_NE(port, 0);
    const std::string output = clientrun::runLuaChecks(withValue(R"(
local PORT = @PORT@
local KEY = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210}
local function secure(p)
  p:enableChecksum()
  p:setXteaKey(KEY[1], KEY[2], KEY[3], KEY[4])
  p:enableXteaEncryption()
end

server = Server.create(PORT)
check('server made', server ~= nil)
eq('server open', server:isOpen(), true)
eq('busy port gives nil', Server.create(PORT), nil)

client = Protocol.create()
secure(client)
local stage = 'exchange'
local connects, accepts = 0, 0
local reconnect -- runs once both ends of the second session are up

function server.onAccept(self, conn, text, code)
  accepts = accepts + 1
  if stage == 'closed' then
    check('accept after close fails', code ~= 0, code)
    eq('accept after close text', type(text), 'string')
    eq('server closed', server:isOpen(), false)
    -- The client may quit while a server still waits for a connection.
    lingering = Server.create(0)
    lingering:acceptNext()
    finish()
    return
  end
  eq('accept ' .. accepts .. ' code', code, 0)
  eq('accept ' .. accepts .. ' peer', conn:getIp(), 0x0100007F)
  if stage == 'exchange' then
    serverSide = Protocol.create()
    serverSide:setConnection(conn)
    check('server side connected', serverSide:isConnected() and serverSide:getConnection() ~= nil)
    secure(serverSide)
    function serverSide.onRecv(self, msg)
      eq('request op', msg:getU8(), 0x10)
      eq('request u16', msg:getU16(), 0xBEEF)
      eq('request u32', msg:getU32(), 0xDEADBEEF)
      eq('request u64', msg:getU64(), 0x0001020304050607)
      eq('request text', msg:getString(), 'hello')
      local bytes = {}
      for i = 1, 3 do bytes[i] = msg:getU8() end
      eq('request bytes', bytes, {0, 1, 2})
      eq('request ends', msg:eof(), true)
      local reply = OutputMessage.create()
      reply:addU8(0x20)
      reply:addString('world')
      reply:addU32(accepts)
      self:send(reply)
      eq('send resets the message', {reply:getMessageSize(), reply:getWritePos()}, {0, 8})
      self:recv()
    end
    function serverSide.onError(self, text, code)
      check('peer close reaches the server side', stage == 'peer closed' and code ~= 0, text)
      stage = 'reconnect'
      server:acceptNext()
      client:connect('127.0.0.1', PORT)
    end
    serverSide:recv()
  else
    second = Protocol.create()
    second:setConnection(conn)
    reconnect()
  end
end

function client.onConnect(self)
  connects = connects + 1
  if stage == 'reconnect' then
    reconnect()
    return
  end
  local out = OutputMessage.create()
  out:addU8(0x10)
  out:addU16(0xBEEF)
  out:addU32(0xDEADBEEF)
  out:addU64(0x0001020304050607)
  out:addString('hello')
  out:addBytes('\0\1\2')
  self:send(out)
  self:recv()
end

function client.onRecv(self, msg)
  eq('reply op', msg:getU8(), 0x20)
  eq('reply text', msg:getString(), 'world')
  eq('reply u32', msg:getU32(), 1)
  eq('reply ends', msg:eof(), true)
  stage = 'peer closed'
  self:disconnect()
  eq('client disconnected', self:isConnected(), false)
end

function client.onError(self, text, code)
  check('client error', false, text)
  finish()
end

reconnect = function()
  if connects < 2 or accepts < 2 then return end
  eq('second session up', {client:isConnected(), second:isConnected()}, {true, true})
  eq('first server side ended', {serverSide:isConnected(), serverSide:getConnection()}, {false, nil})
  client:disconnect()
  second:disconnect()
  stage = 'closed'
  server:close()
  server:acceptNext()
end

server:acceptNext()
client:connect('127.0.0.1', PORT)
)",
                                                                 "@PORT@", std::to_string(port)));
    // The script sees just nil from the second Server.create on the busy port, so the reason is
    // looked for in the client's output.
    EXPECT_NE(output.find("Failed to initialize server: "), std::string::npos);
}

// The listener's edges as a script sees them: several accepts, the backlog, a close with an
// accept pending, a second close, a server without a handler, and a server the script dropped
// while its accept waits.
TEST(LuaApiNet, ScriptServerEdges)
{
    REQUIRE_DISPLAY();
    // Three distinct ports that were free a moment ago.
    std::vector<int> ports;
    // The same number can come back from two calls, so the loop runs until three different ones
    // are collected instead of calling three times.
    while (ports.size() < 3) {
        const int port = freeLoopbackPort();
        // A 0 would otherwise be stored like a port, and Server.create would listen on some other
        // number than the one the clients dial.
        ASSERT_NE(port, 0);
        // Shared numbers would let the connections of one part of the script reach the server of
        // another and upset the event counts.
        if (std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    }
    // kLuaAsync goes first because the chunk relies on helpers such as run, waitFor and sleepFor.
    // Client c connects while no accept is pending, so the count stays at 2 until the next
    // acceptNext takes it from the backlog. The aborted accept still passes a connection object,
    // whose getIp() is 0. Variable d ends by itself: with no handler to keep the accepted
    // connection, its read fails. The local dropped is out of scope before both collections run,
    // so got becoming 0 shows that a pending accept keeps the server and its handler alive.
    std::string script = clientrun::kLuaAsync + R"(
local function client(port)
  local p = Protocol.create()
  p.ended = false
  function p.onConnect(self) self:recv() end
  function p.onError(self) self.ended = true end
  p:connect('127.0.0.1', port)
  return p
end
run(function()
  local any = Server.create(0)
  check('port 0 listens', any ~= nil)
  eq('open before any accept', any:isOpen(), true)
  any:close()

  local server = Server.create(PORT1)
  server.name = 'server'
  local events = {}
  function server.onAccept(self, conn, text, code) events[#events + 1] = {self.name, conn, text, code} end
  server:acceptNext()
  server:acceptNext()
  local a, b = client(PORT1), client(PORT1)
  check('two accepts', waitFor(function() return #events == 2 end, 5000), #events)
  eq('two successes', {events[1][1], events[1][4], events[2][1], events[2][4]}, {'server', 0, 'server', 0})
  check('own connections', events[1][2] ~= nil and events[2][2] ~= nil and events[1][2] ~= events[2][2])
  eq('success text', type(events[1][3]), 'string')

  local c = client(PORT1)
  sleepFor(200)
  eq('a client waits in the backlog', #events, 2)
  server:acceptNext()
  check('backlog client accepted', waitFor(function() return #events == 3 end, 5000))
  eq('backlog code', events[3][4], 0)

  server:acceptNext()
  server:close()
  eq('closed', server:isOpen(), false)
  check('pending accept ends', waitFor(function() return #events == 4 end, 5000))
  check('aborted', events[4][4] ~= 0 and events[4][3] ~= '', events[4][3])
  eq('not connected', events[4][2]:getIp(), 0)
  raises('second close', function() server:close() end)

  local quiet = Server.create(PORT2)
  quiet:acceptNext()
  local d = client(PORT2)
  check('no handler: accepted and released', waitFor(function() return d.ended end, 5000))
  eq('no handler: still open', quiet:isOpen(), true)

  local got
  do
    local dropped = Server.create(PORT3)
    function dropped.onAccept(self, conn, text, code) got = code end
    dropped:acceptNext()
  end
  collectgarbage()
  collectgarbage()
  local e = client(PORT3)
  check('dropped server answers', waitFor(function() return got ~= nil end, 5000))
  eq('dropped server code', got, 0)
  -- A protocol waiting on a read is held by its connection until it disconnects.
  for _, p in ipairs({a, b, c, e}) do p:disconnect() end
end)
)";
    // The marks are replaced as plain text, so none of them may be the beginning of another, as
    // PORT1 would be of PORT10.
    script = withValue(script, "PORT1", std::to_string(ports[0]));
    script = withValue(script, "PORT2", std::to_string(ports[1]));
    script = withValue(script, "PORT3", std::to_string(ports[2]));
    clientrun::runLuaChecks(script);
}

// One row pairs the Lua calls that configure the script's protocol with the options that make
// buildFrame produce the same framing; the two must be changed together.
struct SessionCase
{
    // The name is pasted between single quotes in Lua source, so it must not contain a quote or a
    // backslash. It also travels in the request and in the reply, and it is the key in
    // sessionsByName, so it has to be unique.
    std::string name;
    std::string setup; // Lua statements on the protocol `p`
    // In the rows below, the second value goes with enableChecksum, the third with
    // enabledSequencedPackets and the fourth with enableXteaEncryption.
    nettest::FrameOptions options;
};

// A script protocol against loopback servers of this test: the server checks the exact
// bytes of the script's frames against frames it builds itself and answers with a frame
// the script reads back.
TEST(LuaApiNet, ScriptProtocolFramesMatchAnIndependentServer)
{
    REQUIRE_DISPLAY();
    // These four words are repeated in setKey; if the two differ, the encrypted sessions cannot
    // match.
    const nettest::Key key{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    // The trailing space keeps this statement apart from the one appended after it.
    const std::string setKey = "p:setXteaKey(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210) ";
    // The client runs at its default client version 0: the layout below 1405, and no
    // world-name line on connect.
    const std::vector<SessionCase> cases = {
        {"checksum", "p:enableChecksum() " + setKey + "p:enableXteaEncryption()", {0, true, false, true, key}},
        {"sequence", "p:enabledSequencedPackets() " + setKey + "p:enableXteaEncryption()", {0, false, true, true, key}},
        {"plain", "", {0, false, false, false, {}}},
    };

    // What the script sends on each session, and what the server answers.
    const auto request = [](const std::string& name, uint8_t index) {
        // These are the script's addU8, addU16, addU32 and addU64 values written lowest byte
        // first: 0x0B0C becomes 0C 0B, and 0x0D0E0F10 becomes 10 0F 0E 0D.
        nettest::Bytes body = {0x0A, 0x0C, 0x0B, 0x10, 0x0F, 0x0E, 0x0D, 7, 6, 5, 4, 3, 2, 1, 0};
        // A string is a two-byte length followed by its characters, with no terminator: "plain"
        // starts with 05 00.
        nettest::appendLe16(body, uint16_t(name.size()));
        body.insert(body.end(), name.begin(), name.end());
        // The index, 1 or 2, is the one difference between the two bodies of a session, so swapped
        // or repeated frames show up in the comparison.
        body.push_back(index);
        return body;
    };
    // The fields and their order must follow p.onRecv in the script, which also checks that
    // nothing is left over. For "plain" the body has 1 + 2 + 9 + 4 = 16 bytes.
    const auto reply = [](const std::string& name) {
        nettest::Bytes body = {0x21};
        const std::string text = "ack " + name;
        nettest::appendLe16(body, uint16_t(text.size()));
        body.insert(body.end(), text.begin(), text.end());
        nettest::appendLe32(body, 0xCAFEBABE);
        return body;
    };

    // The entries of servers and expected share their index with cases. Holding pointers lets each
    // server keep its address while the vector grows.
    std::vector<std::unique_ptr<nettest::NetTestServer>> servers;
    std::vector<nettest::Bytes> expected;
    std::string sessions;
    for (const SessionCase& c : cases) {
        servers.push_back(std::make_unique<nettest::NetTestServer>());
        // The last argument counts the frames of a session from 0, so the second request is built
        // with 1.
        nettest::Bytes frames = nettest::buildFrame(request(c.name, 1), c.options, 0);
        const nettest::Bytes second = nettest::buildFrame(request(c.name, 2), c.options, 1);
        // TCP keeps no frame borders, so both frames are joined and later compared as one run of
        // bytes, however the reads were split.
        frames.insert(frames.end(), second.begin(), second.end());
        expected.push_back(frames);
        // This yields lines such as session('plain', 40001, function(p)  end); an empty setup
        // gives an empty function, which leaves the protocol at its defaults.
        sessions += "session('" + c.name + "', " + std::to_string(servers.back()->port()) + ", function(p) " + c.setup +
                    " end)\n";
    }

    // Each server answers once the script's two frames are in, whatever their bytes.
    std::atomic<bool> stop{false};
    // runLuaChecks keeps this thread busy until the script is over, so the replies need a thread
    // of their own. It uses the locals above by reference and must be joined before they go out of
    // scope.
    std::thread responder([&] {
        // The condition below is evaluated again and again; these flags limit each server to one
        // reply.
        std::vector<bool> answered(cases.size(), false);
        nettest::pollUntil([] {},
                           [&] {
                               bool all = true;
                               for (size_t i = 0; i < cases.size(); ++i) {
                                   // Only the length is compared, so a frame with wrong bytes
                                   // still gets its reply; the session can end, and the mismatch
                                   // is reported by the comparison at the end.
                                   if (!answered[i] && servers[i]->received().size() >= expected[i].size()) {
                                       servers[i]->send(nettest::buildFrame(reply(cases[i].name), cases[i].options, 5));
                                       answered[i] = true;
                                   }
                                   all = all && answered[i];
                               }
                               // The stop flag ends the wait early when the script finishes
                               // without having sent every frame.
                               return all || stop.load();
                           },
                           std::chrono::seconds(60));
    });

    // The sessions run side by side, and the variable open counts them down from 3; both onRecv
    // and onError call closed(), so a failed session does not keep finish() from being reached.
    // Each setup runs before connect, which puts checksum, sequence and encryption settings in
    // place before the first send. The generated session calls are appended after the chunk
    // because session must be defined when they run.
    clientrun::runLuaChecks(withValue(R"(
local open = @COUNT@
local function closed()
  open = open - 1
  if open == 0 then finish() end
end
sessionsByName = {}
function session(name, port, setup)
  local p = Protocol.create()
  setup(p)
  function p.onConnect(self)
    for index = 1, 2 do
      local out = OutputMessage.create()
      out:addU8(0x0A)
      out:addU16(0x0B0C)
      out:addU32(0x0D0E0F10)
      out:addU64(0x0001020304050607)
      out:addString(name)
      out:addU8(index)
      self:send(out)
    end
    self:recv()
  end
  function p.onRecv(self, msg)
    eq(name .. ' reply op', msg:getU8(), 0x21)
    eq(name .. ' reply text', msg:getString(), 'ack ' .. name)
    eq(name .. ' reply u32', msg:getU32(), 0xCAFEBABE)
    eq(name .. ' reply ends', msg:eof(), true)
    self:disconnect()
    closed()
  end
  function p.onError(self, text, code)
    check(name .. ' error', false, text)
    closed()
  end
  p:connect('127.0.0.1', port)
  sessionsByName[name] = p
end
)" + sessions,
                                      "@COUNT@", std::to_string(cases.size())));

    // The flag is set before the join; otherwise, after a failed session, the join would wait for
    // the poll's time limit.
    stop = true;
    // A std::thread that is destroyed while still joinable terminates the whole program.
    responder.join();
    // The comparison is an EXPECT, so one bad case does not hide the others. Whole streams are
    // compared, which means extra bytes after the second frame fail as well.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(servers[i]->received(), expected[i]);
    }
}

} // namespace
