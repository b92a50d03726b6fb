// HTTP responses as g_http's request worker receives them: gets, posts and downloads started from
// Lua through g_http's binding to a loopback server of this file, which answers each connection
// the worker makes with the next response of the input, written as it stands (status line,
// headers, chunked, compressed or cut bodies), so that redirects lead from one response to the
// next. Results and progress reach the Lua handlers of g_http as in the client. The service is
// started and stopped for each input, so every input starts from the same state.
//
// Redirect targets come from a table of this file (each response may pick one by its first
// byte): absolute, relative, scheme-relative and query-only forms on the same server, TLS to it,
// a refused port, an invalid port, scheme or host, an empty value. A "Location" the input writes
// itself is spelled out of the header name, so no input makes the worker connect anywhere else.
//
// Besides not crashing or hanging:
// - every operation raises exactly one completion, and no progress after it; progress stays
//   within 0 to 100, and a download's progress carries a speed;
// - an operation cancelled at once completes with "canceled";
// - a download's completion names the path it was given; one without an error text is in the
//   download store with the body whose checksum it reported, one with an error text is not.
//
// Input: byte 0 flags, then the responses, separated by "\n~~~~\n". A response's first byte picks
// its redirect target (1 to 15 from the table, otherwise none), the rest is written as the answer.
//   flags & 3:    0 a get, 1 a post, 2 a download, 3 two gets queued at once
//   flags & 4:    the (first) operation is cancelled at once
//   flags & 8:    the (first) operation is cancelled on its first progress event
//   flags & 16:   the time-out bounds the whole transfer (setEnableTimeOutOnReadWrite)
//   flags & 32:   a custom header and user agent (and a header that is refused)
//   flags & 64:   the server answers before it has read the request
//   flags & 128:  the server resets each connection after its answer instead of closing it
// Threads: the target's own (Lua, g_dispatcher, the loopback server) and the request worker's.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "inputseed.h"
#include "lua/luainterface.h"
#include "util/crypt.h"
#include "web/client/http.h"

namespace {

using Clock = std::chrono::steady_clock;

// Loopback answers in milliseconds; this long without every completion is a fault.
constexpr std::chrono::seconds kEndLimit{20};
// A request whose end does not come (a TLS handshake, a post that announces more than it sends)
// is answered after this long anyway.
constexpr std::chrono::milliseconds kRequestWait{30};
constexpr const char* kSeparator = "\n~~~~\n";
constexpr const char* kDownloadPath = "/fuzz/file.bin";

constexpr const char* kHandlers = R"lua(
local s = {ops = {}}
local function fault(text) if not s.fault then s.fault = text end end
fuzz = {}
function fuzz.reset() s = {ops = {}} end
function fuzz.start(kind, url, path, cancelAtOnce, cancelOnProgress)
  local id
  if kind == 'get' then id = g_http.get(url, 2)
  elseif kind == 'post' then id = g_http.post(url, 'name=value&other=1', 2, false)
  else id = g_http.download(url, path, 2) end
  if id <= 0 then fault('an operation was refused') return end
  s.ops[id] = {kind = kind, done = false, path = path, cancelOnProgress = cancelOnProgress, cancelled = cancelAtOnce}
  if cancelAtOnce then g_http.cancel(id) end
end
local function progress(kind)
  return function(id, url, percent, speed)
    local op = s.ops[id]
    if not op then fault('progress of an operation never started') return end
    if op.kind ~= kind then fault('progress of another kind of operation') end
    if op.done then fault('progress after the completion') end
    if type(percent) ~= 'number' or percent < 0 or percent > 100 then fault('progress out of 0..100') end
    if kind == 'download' and type(speed) ~= 'number' then fault('download progress without a speed') end
    if op.cancelOnProgress then
      op.cancelOnProgress = false
      g_http.cancel(id)
    end
  end
end
local function complete(kind, id, err)
  local op = s.ops[id]
  if not op then fault('a completion of an operation never started') return nil end
  if op.kind ~= kind then fault('a completion of another kind of operation') end
  if op.done then fault('a second completion') end
  if type(err) ~= 'string' then fault('an error text that is not a string') end
  if op.cancelled and err ~= 'canceled' then fault('an operation cancelled at once completed with ' .. tostring(err)) end
  op.done = true
  op.err = err
  return op
end
g_http.onGetProgress = progress('get')
g_http.onPostProgress = progress('post')
g_http.onDownloadProgress = progress('download')
function g_http.onGet(id, url, err, body)
  complete('get', id, err)
  if type(body) ~= 'string' then fault('a body that is not a string') end
end
function g_http.onPost(id, url, err, body)
  complete('post', id, err)
  if type(body) ~= 'string' then fault('a body that is not a string') end
end
function g_http.onDownload(id, url, err, path, checksum)
  local op = complete('download', id, err)
  if op then
    if path ~= op.path then fault('onDownload named another path') end
    op.checksum = checksum
  end
end
function fuzz.done()
  for id, op in pairs(s.ops) do if not op.done then return false end end
  return true
end
-- The download's error text and checksum ("-" while there is none).
function fuzz.downloadError()
  for id, op in pairs(s.ops) do if op.kind == 'download' then return op.err or '-' end end
  return '-'
end
function fuzz.downloadChecksum()
  for id, op in pairs(s.ops) do if op.kind == 'download' then return op.checksum or '-' end end
  return '-'
end
function fuzz.fault() return s.fault or '' end
)lua";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The redirect targets a response may pick; {P} is the server's port, {C} a port nobody listens on.
constexpr const char* kLocations[] = {
    nullptr,
    "http://127.0.0.1:{P}/next",
    "/absolute?x=1",
    "relative/path",
    "//127.0.0.1:{P}/scheme-relative",
    "https://127.0.0.1:{P}/tls",
    "http://127.0.0.1:{C}/refused",
    "http://127.0.0.1:99999/",
    "ftp://127.0.0.1:{P}/",
    "http://[::1",
    "",
    "?only=query",
    "http://user@127.0.0.1:{P}/at",
    "#fragment",
    "HTTP://127.0.0.1:{P}/UPPER",
    "http://127.0.0.1:{P}",
};

std::string replaced(std::string text, std::string_view key, const std::string& value)
{
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// The answer of one connection: the input's text with no "Location" of its own, and the picked
// redirect target as the header line after the status line.
std::string answerOf(std::string_view piece, uint16_t port, uint16_t closedPort)
{
    if (piece.empty())
        return {};
    const uint8_t pick = uint8_t(piece[0]) % 32;
    std::string text(piece.substr(1));
    const std::string lower = lowered(text);
    for (size_t at = 0; (at = lower.find("location", at)) != std::string::npos; ++at)
        text[at] = 'X';
    if (pick < std::size(kLocations) && kLocations[pick]) {
        const std::string location = replaced(replaced(kLocations[pick], "{P}", std::to_string(port)), "{C}",
                                              std::to_string(closedPort));
        const size_t line = text.find('\n');
        const std::string header = "Location: " + location + "\r\n";
        if (line == std::string::npos)
            text += "\r\n" + header;
        else
            text.insert(line + 1, header);
    }
    return text;
}

void closeWithReset(int fd)
{
    // A reset leaves no TIME_WAIT behind for the next of millions of inputs.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ::close(fd);
}

// One connection of the worker, served without blocking from the target's thread.
struct Exchange
{
    enum State
    {
        Reading,
        Writing,
        Draining,
        Done
    };
    int fd = -1;
    State state = Reading;
    std::string request;
    std::string answer;
    size_t written = 0;
    Clock::time_point since = Clock::now();
};

class Server
{
public:
    Server()
    {
        m_listener = listenOn(true);
        // Bound but not listening: every connection to it is refused.
        m_closed = listenOn(false);
        m_port = portOf(m_listener);
        m_closedPort = portOf(m_closed);
    }

    uint16_t port() const { return m_port; }

    void begin(std::vector<std::string_view> pieces, bool early, bool reset)
    {
        m_pieces = std::move(pieces);
        m_early = early;
        m_reset = reset;
        m_next = 0;
    }

    // One round of serving; true while a connection is still open.
    bool serve()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                break;
            Exchange exchange;
            exchange.fd = fd;
            exchange.answer = m_next < m_pieces.size() ? answerOf(m_pieces[m_next], m_port, m_closedPort)
                                                       : std::string();
            ++m_next;
            if (m_early)
                exchange.state = Exchange::Writing;
            m_exchanges.push_back(std::move(exchange));
        }
        for (Exchange& exchange : m_exchanges)
            step(exchange);
        m_exchanges.erase(std::remove_if(m_exchanges.begin(), m_exchanges.end(),
                                         [](const Exchange& e) { return e.state == Exchange::Done; }),
                          m_exchanges.end());
        return !m_exchanges.empty();
    }

    // Resets whatever is still open (the service has stopped).
    void end()
    {
        for (Exchange& exchange : m_exchanges)
            closeWithReset(exchange.fd);
        m_exchanges.clear();
    }

private:
    static int listenOn(bool listening)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            (listening && ::listen(fd, 16) != 0))
            fail("the loopback server could not listen");
        return fd;
    }
    static uint16_t portOf(int fd)
    {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            fail("the loopback server has no port");
        return ntohs(address.sin_port);
    }

    // Reads what is there; false at the peer's end or an error.
    static bool receive(Exchange& exchange)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(exchange.fd, buffer, sizeof(buffer), 0);
            if (got > 0) {
                if (exchange.request.size() < 256 * 1024)
                    exchange.request.append(buffer, size_t(got));
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
    }

    // The request is complete: its header block, and the body its Content-Length announces.
    static bool requestComplete(const std::string& request)
    {
        const size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        const std::string head = lowered(std::string_view(request).substr(0, end + 2));
        const size_t field = head.find("\r\ncontent-length:");
        if (field == std::string::npos)
            return true;
        const size_t length = size_t(std::strtoul(head.c_str() + field + 17, nullptr, 10));
        return request.size() - (end + 4) >= length;
    }

    void step(Exchange& exchange)
    {
        switch (exchange.state) {
            case Exchange::Reading: {
                const bool open = receive(exchange);
                if (requestComplete(exchange.request) || !open || Clock::now() - exchange.since > kRequestWait)
                    exchange.state = Exchange::Writing;
                break;
            }
            case Exchange::Writing: {
                receive(exchange);
                while (exchange.written < exchange.answer.size()) {
                    const ssize_t sent = ::send(exchange.fd, exchange.answer.data() + exchange.written,
                                                exchange.answer.size() - exchange.written, MSG_NOSIGNAL);
                    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                        return;
                    if (sent <= 0)
                        break; // the worker has given up on this connection
                    exchange.written += size_t(sent);
                }
                if (m_reset) {
                    closeWithReset(exchange.fd);
                    exchange.state = Exchange::Done;
                    return;
                }
                ::shutdown(exchange.fd, SHUT_WR);
                exchange.state = Exchange::Draining;
                break;
            }
            case Exchange::Draining:
                // The worker ends its side once it has read the answer.
                if (!receive(exchange)) {
                    closeWithReset(exchange.fd);
                    exchange.state = Exchange::Done;
                }
                break;
            case Exchange::Done: break;
        }
    }

    int m_listener = -1;
    int m_closed = -1;
    uint16_t m_port = 0;
    uint16_t m_closedPort = 0;
    std::vector<std::string_view> m_pieces;
    bool m_early = false;
    bool m_reset = false;
    size_t m_next = 0;
    std::vector<Exchange> m_exchanges;
};

Server* g_server = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused answers are error lines; only fatal ones would be written.
    g_logger.setLevel(Fw::LogFatal);
    g_dispatcher.init(1);
    g_lua.init();
    registerHttpBindings();
    g_lua.loadChunk(kHandlers, "=fuzz");
    if (g_lua.safeCall(0, 0) != 0)
        fail("the handlers did not load");
    g_server = new Server;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzinput::seedRandom(data, size);
    const uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string_view> pieces;
    for (size_t at = 0;;) {
        const size_t end = rest.find(kSeparator, at);
        pieces.push_back(rest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            break;
        at = end + std::string_view(kSeparator).size();
    }
    g_server->begin(std::move(pieces), (flags & 64) != 0, (flags & 128) != 0);

    g_http.init();
    g_http.setEnableTimeOutOnReadWrite((flags & 16) != 0);
    if (flags & 32) {
        g_http.setUserAgent("fuzz-agent/1.0");
        g_http.addCustomHeader("X-Fuzz", "one");
        g_http.addCustomHeader("user-agent", "replaced-agent");
        g_http.addCustomHeader("X-Bad", "broken\r\nInjected: yes");
    }
    g_lua.callGlobalField("fuzz", "reset");
    const std::string url = "http://127.0.0.1:" + std::to_string(g_server->port()) + "/dir/start?q=1";
    static constexpr const char* kKinds[] = {"get", "post", "download", "get"};
    const int kind = flags & 3;
    const std::string path = kDownloadPath;
    g_lua.callGlobalField("fuzz", "start", std::string(kKinds[kind]), url, path, (flags & 4) != 0, (flags & 8) != 0);
    if (kind == 3)
        g_lua.callGlobalField("fuzz", "start", std::string("get"), url, path, false, false);

    const auto start = Clock::now();
    for (;;) {
        const bool open = g_server->serve();
        g_dispatcher.poll();
        if (!open && g_lua.callGlobalField<bool>("fuzz", "done"))
            break;
        if (Clock::now() - start > kEndLimit)
            fail("the operations did not complete");
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::string fault = g_lua.callGlobalField<std::string>("fuzz", "fault");
    if (fault.empty() && kind == 2) {
        const std::string err = g_lua.callGlobalField<std::string>("fuzz", "downloadError");
        const std::string checksum = g_lua.callGlobalField<std::string>("fuzz", "downloadChecksum");
        const HttpResultPtr stored = g_http.getFile(kDownloadPath);
        if (err.empty() && (!stored || g_crypt.crc32(stored->response, false) != checksum))
            fault = "a download without an error text is not in the store with the body of its checksum";
        if (!err.empty() && stored)
            fault = "a download with an error text is in the store";
    }
    g_http.terminate();
    g_server->end();
    if (!fault.empty())
        fail(fault);
    g_dispatcher.poll();
    return 0;
}
