// What the peers of a script's TCP listener send, as the client receives it: a Server on a port of
// its own for each input, handed to Lua, whose "onAccept" handler puts every accepted connection
// under a Protocol of its own (the framing options from the input) and reads message after
// message, each walked with the message getters the input picks and, when the input says so,
// answered. Peers of this file connect to it over loopback, send their bytes and end (a close,
// or a reset). Besides not crashing or hanging:
// - every acceptNext raises "onAccept" exactly once (by the server's close at the latest), on the
//   server that armed it; an accept that fails hands over a connection that is not connected;
// - every accepted protocol ends with one error once its peer has ended, and raises nothing after
//   it.
//
// Input: byte 0 flags, byte 1 the framing and the script's length, then the script, then the
// peers' bytes (each peer but the last: a 2-byte little-endian length and that many bytes; the
// last peer the rest).
//   flags & 3:    1 to 4 peers
//   flags & 4:    checksums, flags & 8: sequence numbers, flags & 16: XTEA (fixed key)
//   flags & 32:   Lua answers every message with one of its own
//   flags & 64:   one acceptNext more than there are peers (it ends with the server's close)
//   flags & 128:  the peers end with a reset instead of a close
//   byte 1 & 15:  the script's length (each byte picks a getter); byte 1 & 128: client version
//                 1405 (the newer frame layout), else 1100
// Thread: the target's own: Lua, the network poll and the peers' sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "inputseed.h"
#include "loopbackpeer.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/netsettings.h"
#include "web/client/server.h"

namespace {

using Clock = std::chrono::steady_clock;

// A peer ends in milliseconds; this long without every protocol's end is a fault.
constexpr std::chrono::seconds kEndLimit{10};
// How long the peers get to be accepted before the server closes.
constexpr std::chrono::milliseconds kAcceptLimit{200};

constexpr const char* kHandlers = R"lua(
local s = {}
local inputs = 0
local function fault(text) if not s.fault then s.fault = text end end
local getters = {'getU8', 'getU16', 'getU32', 'getU64', 'getString', 'peekU8', 'peekU16', 'peekU32',
                 'peekU64', 'getUnreadSize', 'getReadSize', 'getMessageSize', 'eof'}
fuzz = {}
function fuzz.begin(server, accepts, checksum, sequence, xtea, answer, script)
  inputs = inputs + 1
  s = {input = inputs, asked = accepts, events = 0, accepted = 0, open = 0, protocols = {}}
  server.input = inputs
  function server.onAccept(self, connection, text, code)
    s.events = s.events + 1
    if self.input ~= s.input then fault('onAccept on another server') end
    if s.events > s.asked then fault('more onAccept events than acceptNext calls') end
    if type(text) ~= 'string' or type(code) ~= 'number' then fault('onAccept arguments') end
    if code ~= 0 then
      if connection:getIp() ~= 0 then fault('a failed accept handed over a connected connection') end
      return
    end
    s.accepted = s.accepted + 1
    local protocol = Protocol.create()
    local entry = {ended = false}
    s.protocols[#s.protocols + 1] = protocol
    s.open = s.open + 1
    if checksum then protocol:enableChecksum() end
    if sequence then protocol:enabledSequencedPackets() end
    if xtea then
      protocol:setXteaKey(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)
      protocol:enableXteaEncryption()
    end
    function protocol.onRecv(self, message)
      if entry.ended then fault('a message after the end') return end
      for i = 1, #script do
        pcall(message[getters[script:byte(i) % #getters + 1]], message)
      end
      if answer then
        local out = OutputMessage.create()
        out:addU8(0x1E)
        out:addString('answer')
        self:send(out)
      end
      self:recv()
    end
    function protocol.onError(self, text, code)
      if entry.ended then fault('a second error') return end
      if type(text) ~= 'string' or code == 0 then fault('error arguments') end
      entry.ended = true
      s.open = s.open - 1
      self:disconnect()
    end
    protocol:setConnection(connection)
    protocol:recv()
  end
  for i = 1, accepts do server:acceptNext() end
end
function fuzz.accepted() return s.accepted end
function fuzz.done() return s.events == s.asked and s.open == 0 end
function fuzz.fault() return s.fault or '' end
function fuzz.finish() s = {} end
)lua";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// One peer: a blocking loopback socket that sends its bytes and ends.
struct Peer
{
    int fd = -1;
    std::string_view bytes;
};

void closeWithReset(int fd)
{
    // A reset leaves no TIME_WAIT behind for the next of millions of inputs.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(fd);
}

int connectTo(uint16_t port)
{
    int error = 0;
    const int fd = fuzzinput::connectLoopback(port, error);
    if (fd < 0)
        fail("a peer could not connect to the listener: " + fuzzinput::errorText(error));
    return fd;
}

void sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return; // the client may have reset the connection already
        bytes.remove_prefix(size_t(sent));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Bad frames are expected here; their lines only slow the run.
    g_logger.setLevel(Fw::LogFatal);
    g_lua.init();
    registerNetworkClasses();
    g_lua.loadChunk(kHandlers, "=fuzz");
    if (g_lua.safeCall(0, 0) != 0)
        fail("the handlers did not load");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzzinput::seedRandom(data, size);
    const uint8_t flags = data[0];
    const size_t scriptLength = data[1] & 15;
    g_netSettings.setClientVersion((data[1] & 128) ? 1405 : 1100);
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if (rest.size() < scriptLength)
        return 0;
    const std::string script(rest.substr(0, scriptLength));
    rest.remove_prefix(scriptLength);

    std::vector<Peer> peers(size_t(flags & 3) + 1);
    for (size_t i = 0; i < peers.size(); ++i) {
        if (i + 1 < peers.size() && rest.size() >= 2) {
            const size_t length = std::min<size_t>(uint8_t(rest[0]) | uint8_t(rest[1]) << 8, rest.size() - 2);
            peers[i].bytes = rest.substr(2, length);
            rest.remove_prefix(2 + length);
        } else if (i + 1 == peers.size()) {
            peers[i].bytes = rest;
        }
    }
    const int accepts = int(peers.size()) + ((flags & 64) ? 1 : 0);

    ServerPtr server = Server::create(0);
    if (!server)
        fail("the listener could not be made");
    g_lua.callGlobalField("fuzz", "begin", server, accepts, (flags & 4) != 0, (flags & 8) != 0, (flags & 16) != 0,
                          (flags & 32) != 0, script);
    for (Peer& peer : peers) {
        peer.fd = connectTo(server->getPort());
        sendAll(peer.fd, peer.bytes);
        if (flags & 128) {
            closeWithReset(peer.fd);
            peer.fd = -1;
        } else {
            ::shutdown(peer.fd, SHUT_WR);
        }
    }

    const auto start = Clock::now();
    bool closed = false;
    for (;;) {
        Connection::poll();
        if (g_lua.callGlobalField<bool>("fuzz", "done"))
            break;
        // Once every peer is accepted, the accept no peer answers ends with the close (a peer
        // that reset its connection in the backlog may never be accepted).
        if (!closed && (g_lua.callGlobalField<int>("fuzz", "accepted") >= int(peers.size()) ||
                        Clock::now() - start > kAcceptLimit)) {
            server->close();
            closed = true;
        }
        if (Clock::now() - start > kEndLimit)
            fail("the listener's protocols did not end");
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const std::string fault = g_lua.callGlobalField<std::string>("fuzz", "fault");
    if (!fault.empty())
        fail(fault);
    if (!closed)
        server->close();
    for (Peer& peer : peers)
        if (peer.fd >= 0)
            closeWithReset(peer.fd);
    g_lua.callGlobalField("fuzz", "finish");
    server.reset();
    g_lua.collectGarbage();
    for (int i = 0; i < 3; ++i)
        Connection::poll();
    return 0;
}
