// g_http as Lua modules use it, on the real binary, against loopback HTTP(S) and websocket
// servers of this test (certificates made by the test, trusted through SSL_CERT_FILE).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <zlib.h>

#include "clientrun.h"
#include "loopbackhttp.h"
#include "support/http_streampeer.h"
#include "support/tls_fixture.h"
#include "support/ws_testserver.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using namespace std::chrono_literals;

using clientrun::withValue;
using loopbackhttp::Running;
using loopbackhttp::TrustTestCa;
// A loopback port nothing listens on.
const auto closedLoopbackPort = clientrun::freeLoopbackPort;

// The g_http results by operation id.
const std::string kAsync = clientrun::kLuaAsync + R"lua(
results = {}
local function keep(name) return function(id, ...) results[id] = {name, ...} end end
for _, name in ipairs({'onGet', 'onPost', 'onDownload'}) do g_http[name] = keep(name) end
function resultOf(id, ms)
  waitFor(function() return results[id] ~= nil end, ms or 15000)
  return results[id] or {}
end
)lua";

// The handlers below give the script answers it can compare exactly, and the script's one-letter
// hosts and ports are replaced with the real ones before the client runs. Requests are matched to
// results by id: a call returns an id, the callbacks file their arguments under it, and resultOf
// waits for that entry. In an entry, index 3 is the error and index 4 the body, or the path for a
// download, whose checksum is at index 5.
TEST(LuaApiHttp, RequestsResultsAndErrors)
{
    REQUIRE_DISPLAY();
    clientrun::WorkDir certDir;
    // The certificates are written below certDir, which is declared first and so is destroyed
    // after the fixture that uses it.
    const TlsFixture tls(certDir.dir() / "tls");
    TrustTestCa trust(tls);

    // Set by handlers on server threads and read by the test thread, hence atomic. They are
    // declared before the server so that they outlive the handlers that hold references to them.
    std::atomic<bool> insecureReached{false};
    std::atomic<bool> queuedReached{false};
    Running<httplib::Server> http;
    auto& s = http.server;
    s.Get("/zero", [](const httplib::Request&, httplib::Response& res) {
        // The explicit length keeps the zero byte; built from the pointer alone, the string would
        // end after "a".
        res.set_content(std::string("a\0b", 3), "application/octet-stream");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // An error status with a body: the script expects both, the status as the error and the page
    // as the text.
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("the page", "text/plain");
    });
    s.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    // Returns the request's headers and body in one string, so a single comparison covers all of
    // them. The script sets a Content-Type of its own beforehand, and the expected text shows that
    // the type belonging to the post wins while X-Custom passes through.
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Accept") + "|" + req.get_header_value("Connection") + "|" +
                            req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Custom") + "|" +
                            req.body,
                        "text/plain");
    });
    // Counts down one redirect at a time: /r/5 takes five and lands on /r/0, while /r/6 needs a
    // sixth, which the client must refuse.
    s.Get(R"(/r/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        if (left == 0)
            res.set_content("landed", "text/plain");
        else
            res.set_redirect("/r/" + std::to_string(left - 1));
    });
    // Reached only if the client follows the redirect from https to plain http. The flag records
    // that even if the client then reports an error.
    s.Get("/insecure", [&](const httplib::Request&, httplib::Response& res) {
        insecureReached = true;
        res.set_content("leaked", "text/plain");
    });
    s.Get("/queued", [&](const httplib::Request&, httplib::Response& res) {
        queuedReached = true;
        res.set_content("sent", "text/plain");
    });
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content("PK zip bytes", "x/y"); });
    s.Get("/withheld", [](const httplib::Request&, httplib::Response& res) {
        // Sleeping before anything is set keeps the headers back too. The script cancels about 200
        // ms in and demands its answer within 1500 ms, well inside these 3 s.
        std::this_thread::sleep_for(3s);
        res.set_content("late", "text/plain");
    });
    // 1048576 bytes in slices of 32768 make 32 calls, so the body takes at least 320 ms. That is
    // long enough for several progress reports, and the script allows elapsed / 100 + 2 of them,
    // for example 6 in 400 ms.
    s.Get("/mib", [](const httplib::Request&, httplib::Response& res) {
        const size_t total = 1024 * 1024, slice = 32 * 1024;
        res.set_content_provider(total, "application/octet-stream",
                                 [slice](size_t offset, size_t length, httplib::DataSink& sink) {
                                     std::this_thread::sleep_for(10ms);
                                     // length is what remains of the body, so the smaller of the
                                     // two never writes past the announced total.
                                     const std::string bytes(std::min(slice, length), 'x');
                                     sink.write(bytes.data(), bytes.size());
                                     (void)offset;
                                     // True asks for the next call; false would abort the
                                     // response.
                                     return true;
                                 });
    });
    s.Get("/pause", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // offset is the number of bytes written so far: 0 on the first call and 6 on the
            // second, which is how the two halves are told apart.
            if (offset == 0) {
                sink.write("first ", 6);
                return true;
            }
            std::this_thread::sleep_for(6s);
            sink.write("second", 6);
            // A chunked body has no announced length, so done() is what ends it; without it the
            // provider would be called again.
            sink.done();
            return true;
        });
    });

    Running<httplib::SSLServer> https(tls.serverCert.c_str(), tls.serverKey.c_str());
    https.server.Get("/secure",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    // The port is already known here, although the server starts serving further down.
    const std::string insecureTarget = "http://127.0.0.1:" + std::to_string(http.port) + "/insecure";
    https.server.Get("/down",
                     [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(insecureTarget); });
    // Two servers whose certificates must both be refused, one for its name and one for its
    // issuer. They share one handler, so only the certificate can make the difference.
    Running<httplib::SSLServer> wrongName(tls.wrongNameCert.c_str(), tls.wrongNameKey.c_str());
    Running<httplib::SSLServer> untrusted(tls.untrustedCert.c_str(), tls.untrustedKey.c_str());
    for (auto* server : {&wrongName.server, &untrusted.server})
        server->Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    // Every handler is registered before its server starts, because registration is not
    // synchronised with the threads that serve requests.
    http.start();
    https.start();
    wrongName.start();
    untrusted.start();

    // Order matters in this script. The refused post comes first and must use up no id, since the
    // next request expects 1. The default user agent is read before addCustomHeader, whose headers
    // apply to the requests after it. The failed download reuses the path of the good one, to show
    // that the stored bytes survive while the checksum is that of the error page. The read and
    // write time-out is switched on last, as it would otherwise cover the earlier slow requests
    // too.
    std::string script = kAsync + R"lua(
eq('empty post refused', g_http.post('http://H/echo', '', 1, false, false), -1)
run(function()
  local id = g_http.get('http://H/zero', 1)
  eq('first id', id, 1)
  eq('zero bytes kept', resultOf(id), {'onGet', 'http://H/zero', '', 'a\0b'})
  eq('204', resultOf(g_http.get('http://H/empty')), {'onGet', 'http://H/empty', '', ''})
  eq('404', resultOf(g_http.get('http://H/missing')), {'onGet', 'http://H/missing', 'http_status::404', 'the page'})
  eq('closed port', resultOf(g_http.get('http://127.0.0.1:CLOSED/x'))[3], 'Connection')
  eq('not http', resultOf(g_http.get('ftp://H/x'))[3], 'InvalidURL')
  eq('https', resultOf(g_http.get('https://localhost:S/secure'))[4], 'secret')
  eq('mis-named certificate', resultOf(g_http.get('https://localhost:W/x'))[3], 'SSLServerVerification')
  eq('untrusted certificate', resultOf(g_http.get('https://localhost:U/x'))[3], 'SSLServerVerification')

  eq('default user agent', resultOf(g_http.get('http://H/headers'))[4],
     'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36')
  g_http.addCustomHeader('user-agent', 'mine/2')
  g_http.addCustomHeader('Content-Type', 'text/wrong')
  g_http.addCustomHeader('X-Custom', 'c')
  eq('custom user agent', resultOf(g_http.get('http://H/headers'))[4], 'mine/2')
  eq('form post', resultOf(g_http.post('http://H/echo', 'a=1&b', 0, false, false))[4],
     '*/*|close|application/x-www-form-urlencoded|c|a=1&b')
  eq('json post', resultOf(g_http.post('http://H/echo', '{"k":1}', 0, true, false))[4],
     '*/*|close|application/json|c|{"k":1}')

  eq('5 redirects', resultOf(g_http.get('http://H/r/5'))[4], 'landed')
  eq('6 redirects', resultOf(g_http.get('http://H/r/6'))[3], 'ExceedRedirectCount')
  eq('https to http', resultOf(g_http.get('https://localhost:S/down'))[3], 'InsecureRedirect')

  -- Downloads into the store.
  eq('download', resultOf(g_http.download('http://H/file', '/maps/a.zip')),
     {'onDownload', 'http://H/file', '', '/maps/a.zip', g_crypt.crc32('PK zip bytes', false)})
  eq('stored', g_resources.readFileContents('/downloads/maps/a.zip'), 'PK zip bytes')
  local failed = resultOf(g_http.download('http://H/missing', '/maps/a.zip'))
  eq('failed download', {failed[3], failed[5]}, {'http_status::404', g_crypt.crc32('the page', false)})
  eq('earlier bytes kept', g_resources.readFileContents('/downloads/maps/a.zip'), 'PK zip bytes')
  eq('empty checksum', resultOf(g_http.download('http://H/empty', '/e'))[5], '0')

  -- Cancel while the server withholds its headers.
  local progressAfter = false
  g_http.onGetProgress = function(id) if results[id] then progressAfter = true end end
  local slow = g_http.get('http://H/withheld', 5)
  local queued = g_http.get('http://H/queued', 5)
  g_http.cancel(queued)
  sleepFor(200)
  local asked = g_clock.realMillis()
  eq('cancel', g_http.cancel(slow), true)
  eq('canceled', resultOf(slow)[3], 'canceled')
  -- The server withholds its headers for 3 s: an answer well before proves the transfer stopped.
  check('canceled at once', g_clock.realMillis() - asked < 1500, g_clock.realMillis() - asked)
  eq('queued and cancelled: never sent', resultOf(queued)[3], 'canceled')
  eq('cancel of a finished id', g_http.cancel(slow), true)
  eq('cancel of no id', g_http.cancel(9999), true)

  -- Progress: 1 MiB in slices.
  local reports = {}
  g_http.onGetProgress = function(id, url, p)
    if results[id] then progressAfter = true end
    reports[#reports + 1] = {p, g_clock.realMillis()}
  end
  local big = g_http.get('http://H/mib', 5)
  local bigStart = g_clock.realMillis()
  eq('mib size', #resultOf(big)[4], 1048576)
  local elapsed = g_clock.realMillis() - bigStart
  sleepFor(300)
  -- 32 slices 10 ms apart: several reports, but never more than one per 100 ms.
  check('progress reported', #reports >= 2, #reports)
  check('throttled', #reports <= elapsed / 100 + 2, #reports .. ' in ' .. elapsed .. ' ms')
  for i = 2, #reports do check('progress non-decreasing', reports[i][1] >= reports[i - 1][1]) end
  check('no progress after the result', not progressAfter)
  g_http.onGetProgress = nil

  -- A pausing body: waited for with the switch off, a time-out with it on.
  eq('pause, switch off', resultOf(g_http.get('http://H/pause', 1))[4], 'first second')
  g_http.setEnableTimeOutOnReadWrite(true)
  local started = g_clock.realMillis()
  local timed = resultOf(g_http.get('http://H/pause', 1))
  check('pause, switch on: failed', timed[3] ~= '', timed[3])
  -- The body pauses 6 s: failing well before proves the 1-s time-out bounds the transfer.
  check('pause, switch on: timed out', g_clock.realMillis() - started < 3500, g_clock.realMillis() - started)
end)
)lua";
    // The port is asked for after the four servers hold theirs, so it cannot be one of them.
    script = withValue(script, "CLOSED", std::to_string(closedLoopbackPort()));
    script = withValue(script, "H/", "127.0.0.1:" + std::to_string(http.port) + "/");
    // The colon and slash belong to the placeholder: a bare S would also match inside words such
    // as SSLServerVerification.
    script = withValue(script, ":S/", ":" + std::to_string(https.port) + "/");
    script = withValue(script, ":W/", ":" + std::to_string(wrongName.port) + "/");
    script = withValue(script, ":U/", ":" + std::to_string(untrusted.port) + "/");
    clientrun::runLuaChecks(script);
    // The script sees only what the client reports. These flags show from the server's side that
    // neither request arrived.
    EXPECT_FALSE(insecureReached.load());
    EXPECT_FALSE(queuedReached.load());
}

// What a web server's answer may bring in, at the client's real bounds: a peer of this test
// answers with endless bodies, an endless header line and a decompression bomb, and with bodies
// just within the bounds. The endless answers end after 192 MiB of filler, so a client without
// its bounds runs into their end rather than the machine's.
TEST(LuaApiHttp, AnswersPastTheirBoundsEndWithAnError)
{
    REQUIRE_DISPLAY();
    constexpr uint64_t kMiB = 1 << 20;
    // Three times the 64 MiB bound of a get. The closing check allows less than half of it, 96
    // MiB, which leaves room above the bound for data already sent into socket buffers when the
    // client hangs up.
    constexpr uint64_t kEndless = 192 * kMiB;
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string pattern = "0123456789abcdef";
    // Computes the checksum of the repeated pattern piece by piece, without building the body in
    // memory. It adds whole patterns of 16 bytes, so the size must be a multiple of 16; both sizes
    // used here are. The result is lowercase hex without leading zeros, the form the script
    // compares with.
    const auto crcOfPattern = [&pattern](uint64_t size) {
        // Called with a null buffer, zlib's crc32 returns the starting value for a running
        // checksum.
        uLong crc = crc32(0, nullptr, 0);
        for (uint64_t at = 0; at < size; at += pattern.size())
            crc = crc32(crc, reinterpret_cast<const Bytef*>(pattern.data()), uInt(pattern.size()));
        char text[16];
        snprintf(text, sizeof(text), "%lx", crc);
        return std::string(text);
    };
    // Its announced length is small and lies far within the bound, so only counting the bytes
    // after decompression can stop it.
    const std::string bomb = support::gzipOfZeros(1024 * kMiB); // about 1 MB
    // Sixteen bytes more than a get may bring in, and still a whole number of patterns.
    const uint64_t downloadSize = 64 * kMiB + 16;
    // An entry holds the fixed start of the answer, then a filler and the number of filler bytes
    // to send. The chunk size 4000 is hexadecimal for the 16384 bytes that follow it. The endless
    // header line has no line end at all, and the four-terabyte answer announces far more than it
    // would ever send. The bomb needs no filler, as its body is part of the fixed start. The last
    // three sit at 64 MiB, one byte above, and 16 bytes above.
    support::StreamingHttpPeer peer({
        {"/endless-chunked",
         {ok + "Transfer-Encoding: chunked\r\n\r\n", "4000\r\n" + std::string(16384, 'c') + "\r\n", kEndless}},
        {"/four-terabytes", {ok + "Content-Length: 4398046511104\r\n\r\n", "x", kEndless}},
        {"/endless-header-line", {ok + "X-Long: ", "a", kEndless}},
        {"/gzip-bomb",
         {ok + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n\r\n" + bomb}},
        {"/at-bound", {ok + "Content-Length: " + std::to_string(64 * kMiB) + "\r\n\r\n", pattern, 64 * kMiB}},
        {"/past-bound", {ok + "Content-Length: " + std::to_string(64 * kMiB + 1) + "\r\n\r\n", "x", 64 * kMiB + 1}},
        {"/download", {ok + "Content-Length: " + std::to_string(downloadSize) + "\r\n\r\n", pattern, downloadSize}},
    });

    // ended() replaces the body by its length, so a failed comparison does not print 64 MiB. After
    // the body at the bound has been checked, the script drops its references and collects, to
    // free that memory before the next large answer. A get and a post must stop at 64 MiB, while a
    // download passes that size and has a bound of 1 GiB.
    std::string script = kAsync + R"lua(
local function get(path) return resultOf(g_http.get('http://H/' .. path, 5), 120000) end
-- The end event without its body, which is checked apart.
local function ended(r) return {r[1], r[2], r[3], #(r[4] or '')} end
run(function()
  local body = "the answer's body exceeded 64 MiB"
  eq('endless chunked body', ended(get('endless-chunked')), {'onGet', 'http://H/endless-chunked', body, 0})
  eq('4 TB announced', ended(get('four-terabytes')), {'onGet', 'http://H/four-terabytes', body, 0})
  eq('endless header line', ended(get('endless-header-line')),
     {'onGet', 'http://H/endless-header-line', "the answer's headers exceeded 64 KiB", 0})
  eq('decompression bomb', ended(get('gzip-bomb')), {'onGet', 'http://H/gzip-bomb', body, 0})

  local whole = get('at-bound')
  eq('at the bound', ended(whole), {'onGet', 'http://H/at-bound', '', 67108864})
  eq('at the bound: its bytes', g_crypt.crc32(whole[4] or '', false), 'CRC')
  whole = nil
  results = {}
  collectgarbage()
  eq('a byte past the bound', get('past-bound')[3], body)

  eq('a post is bounded', resultOf(g_http.post('http://H/four-terabytes', 'x', 5, false, false), 120000)[3], body)
  local download = resultOf(g_http.download('http://H/download', '/big.bin', 5), 120000)
  eq('a download may pass the bound of a get', {download[3], download[5]}, {'', 'DOWNLOAD_CRC'})
  eq('a download is bounded', resultOf(g_http.download('http://H/four-terabytes', '/x.bin', 5), 120000)[3],
     "the answer's body exceeded 1 GiB")
end)
)lua";
    script = withValue(script, "H/", "127.0.0.1:" + std::to_string(peer.port()) + "/");
    // Must come before the next line: CRC is also the end of DOWNLOAD_CRC, and replacing the
    // shorter one first would spoil the longer.
    script = withValue(script, "DOWNLOAD_CRC", crcOfPattern(downloadSize));
    script = withValue(script, "CRC", crcOfPattern(64 * kMiB));
    clientrun::runLuaChecks(script);
    // The client hung up on the endless answers rather than reading them to their end.
    for (const char* path : {"/endless-chunked", "/four-terabytes", "/endless-header-line"})
        EXPECT_LT(peer.fillerSent(path), kEndless / 2) << path;
}

// Events are logged with their socket's id and read back per socket, so several connections can be
// checked one after another without mixing. The plain server echoes text, except for 'ping', which
// raises no message, and 'close4001', which makes it close the socket.
TEST(LuaApiHttp, WebSockets)
{
    REQUIRE_DISPLAY();
    clientrun::WorkDir certDir;
    const TlsFixture tls(certDir.dir() / "tls");
    TrustTestCa trust(tls);
    // The servers for the plain and the two encrypted cases are separate, so the closes recorded
    // by the plain one come only from the sockets opened on its port.
    const auto plain = WsTestServer::start();
    const auto secure = WsTestServer::start(tls.serverCert.string(), tls.serverKey.string());
    const auto wrongName = WsTestServer::start(tls.wrongNameCert.string(), tls.wrongNameKey.string());

    // Five texts are sent on the first socket but 'ping' comes back as no message, so the open and
    // four echoes make five events, and the server's close is the sixth. The refused connection
    // must raise exactly one event, an error with some text after its prefix. An unusable address
    // still gets an id and reports its failure as an event. Sending reports false once a socket
    // has ended, right after wsClose, and for an id that belongs to a post.
    std::string script = kAsync + R"lua(
local events = {}
local function log(name) return function(id, text) events[#events + 1] = {id, name, text} end end
for _, name in ipairs({'onWsOpen', 'onWsMessage', 'onWsError', 'onWsClose'}) do g_http[name] = log(name) end
local function eventsOf(id)
  local out = {}
  for _, e in ipairs(events) do if e[1] == id then out[#out + 1] = {e[2], e[3]} end end
  return out
end
local function ended(id)
  return function()
    for _, e in ipairs(events) do if e[1] == id and (e[2] == 'onWsClose' or e[2] == 'onWsError') then return true end end
    return false
  end
end
local function opened(id)
  return function() for _, e in ipairs(events) do if e[1] == id and e[2] ~= 'onWsMessage' then return true end end end
end
run(function()
  local a = g_http.ws('ws://127.0.0.1:P/', 0)
  check('opened', waitFor(opened(a), 5000))
  for _, m in ipairs({'text', '', 'a\0b', 'ping', 'last'}) do eq('send ' .. m, g_http.wsSend(a, m), true) end
  waitFor(function() return #eventsOf(a) >= 5 end, 5000)
  eq('messages in order, ping raises nothing', eventsOf(a), {{'onWsOpen', 'code::websocket_open'},
     {'onWsMessage', 'text'}, {'onWsMessage', ''}, {'onWsMessage', 'a\0b'}, {'onWsMessage', 'last'}})
  g_http.wsSend(a, 'close4001')
  check('server close', waitFor(ended(a), 5000))
  eq('server close reads normal', eventsOf(a)[6], {'onWsClose', 'close_code::normal'})
  eq('send after close', g_http.wsSend(a, 'x'), false)

  -- Text that is not UTF-8 makes the client close the socket itself, and the close says so.
  local u = g_http.ws('ws://127.0.0.1:P/', 0)
  waitFor(opened(u), 5000)
  g_http.wsSend(u, 'not \255 UTF-8')
  check('text that is not UTF-8 ends the socket', waitFor(ended(u), 5000))
  eq('the close the client sent', eventsOf(u)[2], {'onWsClose', 'close_code::1007 Invalid frame payload data'})

  local b = g_http.ws('ws://127.0.0.1:P/', 0)
  waitFor(opened(b), 5000)
  eq('wsClose', g_http.wsClose(b), true)
  check('closed', waitFor(ended(b), 5000))
  eq('close event', eventsOf(b)[2], {'onWsClose', 'close_code::normal'})
  eq('send after wsClose', g_http.wsSend(b, 'x'), false)
  eq('wsClose of no id', g_http.wsClose(9999), true)

  local refused = g_http.ws('ws://127.0.0.1:CLOSED/', 1)
  check('refused ends', waitFor(ended(refused), 5000))
  local r = eventsOf(refused)
  check('refused: one error, no open', #r == 1 and r[1][1] == 'onWsError' and r[1][2]:find('close_code::error ', 1, true) == 1
        and #r[1][2] > #'close_code::error ', r[1] and r[1][2])

  local bad = g_http.ws('not a url', 1)
  check('bad url gets an id', bad > 0)
  check('bad url ends', waitFor(ended(bad), 5000))
  eq('bad url error', eventsOf(bad)[1][1], 'onWsError')

  local p = g_http.post('http://127.0.0.1:CLOSED/', 'x', 1, false, false)
  eq('wsSend on a post id', g_http.wsSend(p, 'x'), false)

  local s = g_http.ws('wss://localhost:T/', 0)
  check('wss opened', waitFor(opened(s), 5000))
  g_http.wsSend(s, 'over tls')
  waitFor(function() return #eventsOf(s) >= 2 end, 5000)
  eq('wss echo', eventsOf(s), {{'onWsOpen', 'code::websocket_open'}, {'onWsMessage', 'over tls'}})
  g_http.wsClose(s)
  waitFor(ended(s), 5000)

  local w = g_http.ws('wss://localhost:W/', 0)
  check('wrong host ends', waitFor(ended(w), 5000))
  eq('wrong host: error', eventsOf(w)[1][1], 'onWsError')
end)
)lua";
    script = withValue(script, ":P/", ":" + std::to_string(plain->port()) + "/");
    script = withValue(script, ":T/", ":" + std::to_string(secure->port()) + "/");
    script = withValue(script, ":W/", ":" + std::to_string(wrongName->port()) + "/");
    script = withValue(script, "CLOSED", std::to_string(closedLoopbackPort()));
    clientrun::runLuaChecks(script);
    // The client closed b with the normal closure; a was closed by the server.
    const auto closes = plain->clientCloses();
    // back() on an empty vector is undefined, so an empty list has to end the test here.
    ASSERT_FALSE(closes.empty());
    // The socket that sent invalid UTF-8 was closed on the same server before b was opened, so the
    // last entry is b's.
    EXPECT_EQ(closes.back(), (std::pair<int, std::string>(1000, "Normal closure")));
}

// The exit closes both websockets with their closing handshake and ends a request in progress
// rather than waiting for it: the request's server holds it unanswered, so it could end only by
// its transfer time-out (1800 s) or by the client, and the client ends on its own, the request
// never having raised its end, and hangs up on the server. Each step is waited for as it
// happens, not timed: the exit's time depends on the machine's load.
TEST(LuaApiHttp, ExitClosesWebSocketsAndDoesNotWaitForRequests)
{
    REQUIRE_DISPLAY();
    const auto first = WsTestServer::start();
    const auto second = WsTestServer::start();
    clientrun::WorkDir work;
    // The script cannot see the server's state, so it polls for this file to learn that the
    // request has arrived. It lies in the run's own directory and goes into the script as a path.
    const std::string marker = (work.dir() / "asked").string();
    loopbackhttp::HoldingServer holding(marker);
    // Exit is called only when both sockets are open and the marker file exists, so all three
    // connections are in use at that moment. ev is declared before it is assigned because the
    // function refers to it: in a single local statement the name inside would mean a global.
    // Cancelling the event keeps a later tick from exiting a second time, and the flush pushes
    // each line out before the process ends.
    std::string script = R"lua(
local open = 0
g_http.onWsOpen = function() open = open + 1 end
g_http.onGet = function(id, url, err) print('REQUEST ENDED ' .. err) io.stdout:flush() end
g_http.ws('ws://127.0.0.1:A/', 0)
g_http.ws('ws://127.0.0.1:B/', 0)
g_http.get('http://127.0.0.1:Q/never', 30)
local ev
ev = g_dispatcher.cycleEvent(function()
  local asked = io.open('@MARKER@')
  if open < 2 or not asked then return end
  asked:close()
  ev:cancel()
  print('EXITING')
  io.stdout:flush()
  g_app.exit()
end, 10)
)lua";
    script = withValue(script, ":A/", ":" + std::to_string(first->port()) + "/");
    script = withValue(script, ":B/", ":" + std::to_string(second->port()) + "/");
    script = withValue(script, ":Q/", ":" + std::to_string(holding.port) + "/");
    script = withValue(script, "@MARKER@", marker);
    work.write("init.lua", script);
    const clientrun::RunResult r = clientrun::runClient(work.dir(), {work.userDirArg()});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.output;
    // Stops here if the script never reached its exit, since the next comparison needs a real
    // position for EXITING.
    ASSERT_NE(r.output.find("EXITING"), std::string::npos) << r.output;
    // find returns npos, the largest value, when the text is absent. The comparison therefore
    // holds if the request never reported an end, or did so only after the exit began.
    EXPECT_GT(r.output.find("REQUEST ENDED"), r.output.find("EXITING")) << "the request ended first: " << r.output;
    EXPECT_TRUE(holding.asked.load());
    // The hang-up may reach the server after the client process is gone, so it is waited for
    // before the flag is read.
    holding.waitForHangUp();
    EXPECT_TRUE(holding.hungUp.load());
    // Each server must have recorded exactly one close, with code 1000; a dropped connection
    // without a closing handshake would not match. The wait of up to 60 s gives a slow machine
    // time to record it.
    for (const auto* server : {first.get(), second.get()})
        EXPECT_EQ(server->clientClosesOnce(1, 60s),
                  (std::vector<std::pair<int, std::string>>{{1000, "Normal closure"}}));
}

} // namespace
