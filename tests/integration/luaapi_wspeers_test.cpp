// Websocket peers that try to pile work on the client, against the real binary through g_http:
// a peer of this file answers the upgrade by hand and then, by the path the script asked for,
// floods pings, reads nothing, floods messages or sends frames past the message size.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clientrun.h"
#include "loopbackhttp.h"
#include "support/ws_acceptkey.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;

// A server frame (unmasked) of one opcode.
std::string serverFrame(uint8_t opcode, const std::string& payload, bool fin = true, uint64_t length = UINT64_MAX)
{
    if (length == UINT64_MAX)
        length = payload.size();
    std::string frame(1, static_cast<char>((fin ? 0x80 : 0) | opcode));
    if (length < 126) {
        frame += static_cast<char>(length);
    } else if (length < 65536) {
        frame += static_cast<char>(126);
        frame += static_cast<char>(length >> 8);
        frame += static_cast<char>(length & 0xff);
    } else {
        frame += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((length >> shift) & 0xff);
    }
    return frame + payload;
}

// The peer: every connection on a thread of its own, its behaviour chosen by the path of the
// upgrade request. The listener's small receive buffer, which accepted sockets inherit, makes
// a peer that reads nothing stop taking the client's bytes after a few kilobytes.
//   /pings-then-read  200,000 pings and a text "done" without reading, then reads the client's
//                     frames up to its text "done", counts the pongs before it, sends "counted"
//   /pings-no-read    200,000 pings, then reads nothing
//   /no-read          reads nothing
//   /burst:N          N text messages "1" .. "N", then a close frame 1000
//   /flood:N:S        N text messages numbered from 1 (padded with dots to S bytes when S > 0)
//   /length63         a frame header announcing 2^63-1 bytes
//   /big              a 64 MiB text message
//   /fragments        an unfinished text message of 64 KiB fragments, 48 MiB in all
class HostilePeer
{
public:
    HostilePeer()
    {
        m_listener = loopbackhttp::listenOnLoopback(m_port);
        const int small = 4096;
        setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        m_acceptor = std::thread([this] { acceptAll(); });
    }
    ~HostilePeer()
    {
        m_stop = true;
        m_acceptor.join();
        for (std::thread& t : m_connections)
            t.join();
        close(m_listener);
    }
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    int port() const { return m_port; }
    // The pongs a /pings-then-read connection read before the client's "done"; -1 before.
    int64_t pongsBeforeDone() const { return m_pongs.load(); }

private:
    void acceptAll()
    {
        while (!m_stop) {
            pollfd entry{m_listener, POLLIN, 0};
            if (poll(&entry, 1, 50) != 1)
                continue;
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            const timeval timeout{0, 100000}; // sends wake up to look at m_stop
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
            m_connections.emplace_back([this, fd] {
                serve(fd);
                close(fd);
            });
        }
    }

    bool sendAll(int fd, const std::string& bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            if (m_stop)
                return false;
            const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n > 0)
                at += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
        }
        return true;
    }

    // What arrives next, appended to `in`; false once the connection ended or the peer stops.
    bool receive(int fd, std::string& in)
    {
        while (!m_stop) {
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 50) != 1)
                continue;
            char buffer[65536];
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            in.append(buffer, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    void idle()
    {
        while (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Sends `count` messages, each made by `make(n)` for n from 1, in writes of about 64 KiB.
    template<typename Make>
    bool sendMessages(int fd, int count, Make make)
    {
        std::string chunk;
        for (int n = 1; n <= count; ++n) {
            chunk += make(n);
            if (chunk.size() >= 65536 || n == count) {
                if (!sendAll(fd, chunk))
                    return false;
                chunk.clear();
            }
        }
        return true;
    }

    bool sendPings(int fd, int count)
    {
        return sendMessages(fd, count, [](int) { return serverFrame(0x9, {}); });
    }

    // Reads the client's (masked) frames up to its text "done"; the pongs before it.
    int64_t countPongsUntilDone(int fd)
    {
        std::string in;
        int64_t pongs = 0;
        for (;;) {
            size_t at = 0;
            while (in.size() - at >= 2) {
                const uint8_t opcode = static_cast<uint8_t>(in[at]) & 0x0f;
                uint64_t length = static_cast<uint8_t>(in[at + 1]) & 0x7f;
                size_t header = 2;
                if (length == 126 || length == 127) {
                    const size_t bytes = length == 126 ? 2 : 8;
                    if (in.size() - at < 2 + bytes)
                        break;
                    length = 0;
                    for (size_t i = 0; i < bytes; ++i)
                        length = length << 8 | static_cast<uint8_t>(in[at + 2 + i]);
                    header += bytes;
                }
                header += 4; // the mask key: client frames are masked
                if (in.size() - at < header + length)
                    break;
                if (opcode == 0xA)
                    ++pongs;
                if (opcode == 0x1) {
                    std::string text = in.substr(at + header, length);
                    for (size_t i = 0; i < text.size(); ++i)
                        text[i] = static_cast<char>(text[i] ^ in[at + header - 4 + i % 4]);
                    if (text == "done")
                        return pongs;
                }
                at += header + length;
            }
            in.erase(0, at);
            if (!receive(fd, in))
                return -1;
        }
    }

    void serve(int fd)
    {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            if (!receive(fd, request))
                return;
        }
        const size_t pathStart = request.find(' ') + 1;
        const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
        const std::string name = "Sec-WebSocket-Key: ";
        const size_t at = request.find(name);
        if (at == std::string::npos)
            return;
        const std::string key = request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
        if (!sendAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " +
                             wstest::acceptKeyOf(key) + "\r\n\r\n"))
            return;

        if (path == "/pings-then-read") {
            if (!sendPings(fd, 200000) || !sendAll(fd, serverFrame(0x1, "done")))
                return;
            m_pongs = countPongsUntilDone(fd);
            sendAll(fd, serverFrame(0x1, "counted"));
            std::string ignored;
            while (receive(fd, ignored))
                ignored.clear();
        } else if (path == "/pings-no-read") {
            if (sendPings(fd, 200000))
                idle();
        } else if (path == "/no-read") {
            idle();
        } else if (path.rfind("/burst:", 0) == 0) {
            const int count = std::stoi(path.substr(7));
            if (!sendMessages(fd, count, [](int n) { return serverFrame(0x1, std::to_string(n)); }))
                return;
            sendAll(fd, serverFrame(0x8, std::string("\x03\xe8", 2)));
            std::string ignored;
            while (receive(fd, ignored))
                ignored.clear();
        } else if (path.rfind("/flood:", 0) == 0) {
            const size_t colon = path.find(':', 7);
            const int count = std::stoi(path.substr(7, colon - 7));
            const size_t size = std::stoul(path.substr(colon + 1));
            if (!sendMessages(fd, count, [size](int n) {
                    std::string text = std::to_string(n);
                    if (text.size() < size)
                        text.resize(size, '.');
                    return serverFrame(0x1, text);
                }))
                return;
            std::string ignored;
            while (receive(fd, ignored))
                ignored.clear();
        } else if (path == "/length63") {
            sendAll(fd, serverFrame(0x1, {}, true, (uint64_t(1) << 63) - 1));
            idle();
        } else if (path == "/big") {
            constexpr uint64_t kSize = 64u * 1024 * 1024;
            if (!sendAll(fd, serverFrame(0x1, {}, true, kSize)))
                return;
            const std::string slice(65536, 'b');
            for (uint64_t sent = 0; sent < kSize; sent += slice.size()) {
                if (!sendAll(fd, slice))
                    return;
            }
            idle();
        } else if (path == "/fragments") {
            const std::string slice(65536, 'f');
            if (!sendAll(fd, serverFrame(0x1, slice, false)))
                return;
            for (int i = 1; i < 48 * 16; ++i) {
                if (!sendAll(fd, serverFrame(0x0, slice, false)))
                    return;
            }
            idle();
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_pongs{-1};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections; // the acceptor's until it has ended
};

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
// (some 120 MB a second), and what a module sent to such a peer waited without end.
TEST(LuaApiWsPeers, APeerThatReadsNothingCannotPileUpWhatTheClientSends)
{
    REQUIRE_DISPLAY();
    HostilePeer peer;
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
  local stalled = g_http.ws(base .. '/pings-no-read', 0)
  local full = g_http.ws(base .. '/no-read', 0)
  check('both open', waitFor(function() return opened(stalled)() and opened(full)() end, 10000))
  -- 12 MiB stay below the backlog bound; 24 MiB pass it.
  for _ = 1, 3 do g_http.wsSend(stalled, chunk) end
  for _ = 1, 6 do g_http.wsSend(full, chunk) end
  check('the backlog ends its socket', waitFor(ended(full), 30000))
  eq('backlog error', last(full) and last(full)[2], 'close_code::error more than 16 MiB waited to be sent')
  check('the stall ends its socket', waitFor(ended(stalled), 60000))
  eq('stall error', last(stalled) and last(stalled)[2],
     'close_code::error the peer read nothing for 10 s while frames waited to be sent')
end)
)lua";
    script = withValue(script, "PORT", std::to_string(peer.port()));
    clientrun::runLuaChecks(script);
    // A pong answers the pings that came while it waited: one per 200,000 pings was one per
    // ping, a few dozen are one per read.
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
    HostilePeer peer;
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
// fragments that never finish end the socket instead of growing it.
TEST(LuaApiWsPeers, OversizedMessagesEndTheSocket)
{
    REQUIRE_DISPLAY();
    HostilePeer peer;
    std::string script = kEvents + R"lua(
g_http.onWsMessage = function(id) received[id] = (received[id] or 0) + 1 end
run(function()
  for _, path in ipairs({'/length63', '/big', '/fragments'}) do
    local id = g_http.ws(base .. path, 0)
    check(path .. ' ends', waitFor(ended(id), 60000))
    eq(path .. ': no message', received[id], nil)
  end
end)
)lua";
    script = withValue(script, "PORT", std::to_string(peer.port()));
    clientrun::runLuaChecks(script);
}
