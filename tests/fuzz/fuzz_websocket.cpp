// Websocket traffic as the client receives it: g_http.ws, called from Lua through its binding,
// connects to a loopback server of this file, which answers the upgrade and then sends the
// input's bytes as raw frames (any opcode, masked or not, fragmented, lengths that lie). The
// client's events reach the Lua handlers of g_http as in the client. Besides not crashing:
// every socket opens at most once and before any message, ends exactly once (a close or an
// error, with their texts), raises nothing after its end nor for another socket, delivers no
// more message bytes than the input's bytes the server sent (extra header lines may hold frames
// after a blank line of their own), and never opens on an answer that does not upgrade.
//
// Input: byte 0 flags, byte 1 a parameter of the answer, then (flag 8) one byte of length and
// that many bytes of extra header lines, then the frames.
//   flags & 7: 0-3 a proper answer, 4 a status other than 101 (102 + byte 1), 5 one required
//              header left out (byte 1 % 3: Upgrade, Connection, Sec-WebSocket-Accept), 6 an
//              accept key with one character changed, 7 the answer is the input's own text (up to
//              and with its first blank line, or all of it).
//   flags & 8:   extra header lines in the answer.
//   flags & 16:  Lua sends every message back (text that is not UTF-8 closes with 1007).
//   flags & 32:  Lua closes the socket after its first message.
//   flags & 64:  Lua closes the socket at once, before it can open.
//   flags & 128: the server stays after the frames and answers the client's close frame; once
//                its frames are out, Lua closes the socket. Otherwise the server ends its side
//                after the frames and waits for the client to end its own.
// Threads: the target's own (g_dispatcher, Lua) and the server's, one per input; the client's
// sockets run on the web I/O thread. One socket and one server per input, on a new port.
//
// An input is done when the web I/O thread has let go of what the socket allocated: libFuzzer
// checks each input for memory it keeps, and inputs that keep memory until a later one make it
// give that check up (the balanced corpus replay of `make test` checks it too). The socket library keeps a connection until
// its timers have run, and when a server sends two close frames the timer of the first close
// answer is never cancelled, so that connection lives on for the close handshake's time-out
// (a second) after its end. The target counts the process's allocations (the sanitizer's
// allocation hooks) and waits, after the socket's end and a full collection of Lua's garbage,
// until the input has freed as much as it allocated or that time-out has passed. The pool of
// strands the I/O library fills as connections come (one of 193 slots at random for each) is
// filled before the first input, by sockets to a port nobody listens on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "inputseed.h"
#include "support/ws_acceptkey.h"
#include "lua/luainterface.h"
#include "web/client/http.h"

// The sanitizer's allocation hooks; absent without a sanitizer, when the target does not wait.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                                                   size_t),
                                                                               void (*free_hook)(const volatile void*));

namespace {

using Clock = std::chrono::steady_clock;

// Work of one input stays small: a few thousand frames at most.
constexpr size_t kMaxFrameBytes = 64 * 1024;
// A socket whose peer is gone ends in milliseconds; this long without its end is a fault.
constexpr std::chrono::seconds kEndLimit{10};
// How long a staying server's client gets to end by itself before Lua closes it.
constexpr std::chrono::milliseconds kLuaCloseAfter{20};

// Records each event of the current socket and what breaks the rules above; `fuzz.*` is called
// by the target, the g_http handlers by the client.
constexpr const char* kHandlers = R"lua(
local s = {id = -1, ended = true}
local function fault(text) if not s.fault then s.fault = text end end
local function current(id, name)
  if id ~= s.id then fault(name .. ' of another socket (' .. tostring(id) .. ')') return false end
  if s.ended then fault(name .. ' after the end') return false end
  return true
end
fuzz = {}
function fuzz.open(url, echo, closeAfterFirst, closeAtOnce, mustNotOpen, sentBytes)
  s = {ended = false, opened = false, messages = 0, bytes = 0, echo = echo, closeAfterFirst = closeAfterFirst,
       mustNotOpen = mustNotOpen, sentBytes = sentBytes}
  s.id = g_http.ws(url, 1)
  if s.id <= 0 then fault('ws refused a loopback url') s.ended = true end
  if closeAtOnce then g_http.wsClose(s.id) end
end
function fuzz.close() if not s.ended then g_http.wsClose(s.id) end end
function fuzz.ended() return s.ended end
function fuzz.fault() return s.fault or '' end
function g_http.onWsOpen(id, text)
  if not current(id, 'onWsOpen') then return end
  if s.opened then fault('a second open') end
  if text ~= 'code::websocket_open' then fault('open text ' .. tostring(text)) end
  if s.mustNotOpen then fault('opened on an answer that does not upgrade') end
  s.opened = true
end
function g_http.onWsMessage(id, message)
  if not current(id, 'onWsMessage') then return end
  if not s.opened then fault('a message before the open') end
  if type(message) ~= 'string' then fault('a message that is not a string') return end
  s.messages = s.messages + 1
  s.bytes = s.bytes + #message
  if s.bytes > s.sentBytes then fault('more message bytes than the server sent') end
  if s.echo then g_http.wsSend(id, message) end
  if s.closeAfterFirst and s.messages == 1 then g_http.wsClose(id) end
end
function g_http.onWsError(id, text)
  if not current(id, 'onWsError') then return end
  if type(text) ~= 'string' or text:sub(1, 18) ~= 'close_code::error ' then fault('error text ' .. tostring(text)) end
  s.ended = true
end
function g_http.onWsClose(id, text)
  if not current(id, 'onWsClose') then return end
  -- A close the client sent for a breach of the protocol names its code and reason.
  if text ~= 'close_code::normal' and not (type(text) == 'string' and text:match('^close_code::1%d%d%d .')) then
    fault('close text ' .. tostring(text))
  end
  s.ended = true
end
)lua";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Sec-WebSocket-Accept for a key.
std::string acceptKeyOf(const std::string& key)
{
    std::string accept = wstest::acceptKeyOf(key);
    if (accept.empty())
        fail("SHA-1 failed");
    return accept;
}

// The value of a header in a request's header block, or "" (names without regard to case).
std::string headerValue(const std::string& block, const std::string& name)
{
    size_t at = 0;
    while ((at = block.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (block.size() - at < name.size() + 1)
            break;
        bool same = block[at + name.size()] == ':';
        for (size_t i = 0; same && i < name.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(block[at + i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (!same)
            continue;
        size_t begin = at + name.size() + 1;
        while (begin < block.size() && block[begin] == ' ')
            ++begin;
        const size_t end = block.find("\r\n", begin);
        return block.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    return {};
}

// What the server of one input does, read from the input before it starts.
struct Script
{
    uint8_t flags = 0;
    uint8_t parameter = 0;
    std::string extraHeaders;
    std::string ownAnswer; // the answer form 7's text
    std::string frames;

    int form() const { return flags & 7; }
    // Forms that cannot upgrade whatever the extra headers say; a header left out may be among
    // them.
    bool cannotUpgrade() const
    {
        return form() == 4 || form() == 6 || form() == 7 || (form() == 5 && extraHeaders.empty());
    }
    bool stays() const { return (flags & 128) != 0; }
};

class Server
{
public:
    explicit Server(const Script& script) : m_script(script)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            fail("the loopback server could not listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~Server()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return m_port; }
    bool framesSent() const { return m_framesSent.load(); }
    bool done() const { return m_done.load(); }
    // Asks the server to give up waiting (the client has ended).
    void stop() { m_stop = true; }

private:
    // Waits for `events` on the descriptor in short slices until the stop flag; false on stop.
    bool waitFor(int fd, short events)
    {
        while (!m_stop.load()) {
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, 5);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    bool sendAll(const std::string& bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            if (!waitFor(m_peer, POLLOUT))
                return false;
            const ssize_t sent = ::send(m_peer, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            at += static_cast<size_t>(sent);
        }
        return true;
    }

    // Appends what the peer sent to m_received; false at its end or on an error.
    bool receive()
    {
        char buffer[4096];
        const ssize_t got = ::recv(m_peer, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            return true;
        if (got <= 0)
            return false;
        if (m_received.size() < 256 * 1024)
            m_received.append(buffer, static_cast<size_t>(got));
        return true;
    }

    std::string answer(const std::string& key) const
    {
        if (m_script.form() == 7)
            return m_script.ownAnswer;
        std::string accept = acceptKeyOf(key);
        if (m_script.form() == 6 && !accept.empty())
            accept[m_script.parameter % accept.size()] ^= 0x01;
        const int missing = m_script.form() == 5 ? m_script.parameter % 3 : -1;
        std::string text = m_script.form() == 4 ? "HTTP/1.1 " + std::to_string(102 + m_script.parameter) + " Other\r\n"
                                                : std::string("HTTP/1.1 101 Switching Protocols\r\n");
        if (missing != 0)
            text += "Upgrade: websocket\r\n";
        if (missing != 1)
            text += "Connection: Upgrade\r\n";
        if (missing != 2)
            text += "Sec-WebSocket-Accept: " + accept + "\r\n";
        text += m_script.extraHeaders;
        return text + "\r\n";
    }

    // True once a whole close frame of the client is in m_received (client frames are masked:
    // 2 bytes, the extended length, 4 bytes of mask, the payload).
    bool clientSentClose() const
    {
        size_t at = 0;
        while (m_received.size() - at >= 2) {
            const uint8_t opcode = static_cast<uint8_t>(m_received[at]) & 0x0F;
            const uint8_t lengthCode = static_cast<uint8_t>(m_received[at + 1]) & 0x7F;
            const bool masked = (static_cast<uint8_t>(m_received[at + 1]) & 0x80) != 0;
            size_t header = 2 + (lengthCode == 126 ? 2 : lengthCode == 127 ? 8 : 0) + (masked ? 4 : 0);
            if (m_received.size() - at < header)
                return false;
            uint64_t length = lengthCode;
            if (lengthCode >= 126) {
                length = 0;
                for (size_t i = 0; i < (lengthCode == 126 ? 2u : 8u); ++i)
                    length = length << 8 | static_cast<uint8_t>(m_received[at + 2 + i]);
            }
            if (length > m_received.size() - at - header)
                return false;
            if (opcode == 0x8)
                return true;
            at += header + static_cast<size_t>(length);
        }
        return false;
    }

    void run()
    {
        if (waitFor(m_listener, POLLIN))
            m_peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_peer >= 0) {
            const int on = 1;
            ::setsockopt(m_peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            serve();
            // Both sides are done (or the client gave up): a reset leaves no TIME_WAIT behind
            // for the next of millions of inputs.
            const linger reset{1, 0};
            ::setsockopt(m_peer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            ::close(m_peer);
        }
        m_framesSent = true;
        m_done = true;
    }

    void serve()
    {
        // The upgrade request, up to its blank line.
        size_t end = std::string::npos;
        while ((end = m_received.find("\r\n\r\n")) == std::string::npos) {
            if (m_received.size() > 16 * 1024 || !waitFor(m_peer, POLLIN) || !receive())
                return;
        }
        const std::string request = m_received.substr(0, end + 2);
        m_received.erase(0, end + 4);
        if (!sendAll(answer(headerValue(request, "Sec-WebSocket-Key"))) || !sendAll(m_script.frames))
            return;
        if (m_script.stays()) {
            m_framesSent = true;
            // Until the client's close frame, which gets one back, or the client's end.
            while (!clientSentClose()) {
                if (!waitFor(m_peer, POLLIN) || !receive())
                    return;
            }
            if (!sendAll(std::string("\x88\x02\x03\xE8", 4)))
                return;
        }
        ::shutdown(m_peer, SHUT_WR);
        m_framesSent = true;
        // The client ends its side once it has read everything.
        while (waitFor(m_peer, POLLIN) && receive()) {
        }
    }

    const Script& m_script;
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
    std::string m_received; // server thread only
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_framesSent{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

bool luaEnded() { return g_lua.callGlobalField<bool>("fuzz", "ended"); }

// Allocations less frees since the start, on every thread.
std::atomic<int64_t> g_liveAllocations{0};
bool g_counting = false;

void countMalloc(const volatile void*, size_t) { g_liveAllocations.fetch_add(1, std::memory_order_relaxed); }
void countFree(const volatile void* pointer)
{
    if (pointer)
        g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
}

// The longest a connection outlives its socket: the close handshake's time-out, and a little.
constexpr std::chrono::milliseconds kReleaseLimit{1200};
// Sockets that fill the strand pool: nearly every one of its 193 slots is taken after these.
constexpr int kPoolSockets = 1500;

// Waits until the allocations are back at `before` (the web I/O thread has released the
// socket's connection) or the limit has passed; the dispatcher runs meanwhile.
void awaitRelease(int64_t before)
{
    if (!g_counting)
        return;
    const auto until = Clock::now() + kReleaseLimit;
    while (g_liveAllocations.load(std::memory_order_relaxed) > before && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        g_dispatcher.poll();
    }
}

} // namespace

namespace {

// Sockets to a port that was free a moment ago: each ends in an error at once.
void fillStrandPool()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("no loopback port to fill the strand pool with");
    ::close(probe);
    const std::string url = "ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    for (int i = 0; i < kPoolSockets; ++i) {
        g_lua.callGlobalField("fuzz", "open", url, false, false, false, true, int64_t(0));
        const auto start = Clock::now();
        while (!luaEnded() && Clock::now() - start < kEndLimit) {
            g_dispatcher.poll();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    g_lua.collectGarbage();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_dispatcher.init(1);
    g_lua.init();
    registerHttpBindings();
    g_lua.loadChunk(kHandlers, "=fuzz");
    if (g_lua.safeCall(0, 0) != 0)
        fail("the handlers did not load");
    g_http.init();
    // The web I/O thread must be gone before the statics it uses are destroyed (at exit it
    // still ran a socket's last handlers against the destroyed error categories).
    std::atexit([] { g_http.terminate(); });
    if (__sanitizer_install_malloc_and_free_hooks &&
        __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree) != 0) {
        fillStrandPool();
        g_counting = true;
    }
    return 0;
}

namespace {

// One input, from the script to the socket's end and the check of its events.
void runInput(const uint8_t* data, size_t size)
{
    Script script;
    script.flags = data[0];
    script.parameter = data[1];
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if ((script.flags & 8) && !rest.empty()) {
        const size_t length = std::min<size_t>(static_cast<uint8_t>(rest[0]), rest.size() - 1);
        script.extraHeaders = rest.substr(1, length);
        rest.erase(0, 1 + length);
    }
    if (script.form() == 7) {
        const size_t blank = rest.find("\r\n\r\n");
        const size_t cut = blank == std::string::npos ? rest.size() : blank + 4;
        script.ownAnswer = rest.substr(0, cut);
        rest.erase(0, cut);
    }
    script.frames = rest.substr(0, kMaxFrameBytes);

    const auto server = std::make_unique<Server>(script);
    g_lua.callGlobalField(
        "fuzz", "open", "ws://127.0.0.1:" + std::to_string(server->port()) + "/", (script.flags & 16) != 0,
        (script.flags & 32) != 0, (script.flags & 64) != 0, script.cannotUpgrade(),
        static_cast<int64_t>(script.extraHeaders.size() + script.ownAnswer.size() + script.frames.size()));

    const auto start = Clock::now();
    std::optional<Clock::time_point> framesAt;
    bool closeAsked = false;
    for (;;) {
        g_dispatcher.poll();
        const bool ended = luaEnded();
        if (ended)
            server->stop();
        if (ended && server->done())
            break;
        const auto now = Clock::now();
        if (!framesAt && server->framesSent())
            framesAt = now;
        if (!ended && script.stays() && !closeAsked && framesAt && now - *framesAt > kLuaCloseAfter) {
            g_lua.callGlobalField("fuzz", "close");
            closeAsked = true;
        }
        if (now - start > kEndLimit)
            fail("the socket did not end");
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const std::string fault = g_lua.callGlobalField<std::string>("fuzz", "fault");
    if (!fault.empty())
        fail(fault);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int64_t allocatedBefore = g_liveAllocations.load(std::memory_order_relaxed);
    fuzzinput::seedRandom(data, size);
    // Its objects are gone when it returns; what the socket left is Lua's garbage and the
    // connection the I/O thread may still hold.
    runInput(data, size);
    g_lua.collectGarbage();
    awaitRelease(allocatedBefore);
    return 0;
}
