// The web login (LoginHttp) as the enter-game screen uses it, on the real binary, against
// loopback HTTP(S) services of this test: the bytes sent, every kind of reply and failure as
// "EnterGame" hears it, what reaches the console, an exit during a login, and hostile replies.

#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "clientrun.h"
#include "loopbackhttp.h"
#include "support/http_streampeer.h"
#include "support/json_nesting.h"
#include "support/tls_fixture.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;
using loopbackhttp::Running;
using loopbackhttp::TrustTestCa;
using namespace std::chrono_literals;

// Put into the script for PASSWORD and into the expected bodies, then searched for in the client's
// output, so it must not be a text that the client could print for another reason. The same holds
// for the token.
const std::string kPassword = "s3cr3t-Pw";
const std::string kToken = "T0ken-Xy";
// The session's keys are out of order on purpose. The script expects '{"a":"é","b":1}' back, which
// shows that the client hands on JSON text with sorted keys and leaves the é unescaped.
const std::string kSuccess = R"({"session":{"b":1,"a":"é"},"playdata":{"worlds":[],"characters":[]}})";

// One request as the service saw it.
struct Seen
{
    std::string method, path, userAgent, contentType, body;
    // Counts the Content-Type headers, because get_header_value returns just one of them and would
    // hide a duplicate.
    size_t contentTypes = 0;
};

// The login service's routes: /echo/<id> keeps the request and logs in; /r/<n> gives reply n;
// /slow answers after 6 s; /delay after 300 ms.
struct Service
{
    struct Reply
    {
        int status;
        std::string body;
    };
    // Const, so the handlers read it without the lock. Some entries sit on an edge: 4294967296 in
    // reply 10 is 2^32, which would become 0, "no error", if cut to 32 bits; 1e300 in reply 5 fits
    // no integer type. In reply 8 the message comes from the HTTP status but the code, 3, from the
    // body. In reply 3 `true` counts as code 1.
    const std::map<int, Reply> replies = {
        {1, {200, kSuccess}},
        {2, {200, R"({"errorCode":3,"errorMessage":"Bad"})"}},
        {3, {200, R"({"errorCode":true})"}},
        {4, {200, R"({"errorCode":"3"})"}},
        {5, {200, R"({"errorCode":1e300})"}},
        {6, {200, "[]"}},
        {7, {200, R"({"session":1,"playdata":[]})"}},
        {8, {401, R"({"errorCode":3})"}},
        {9, {302, ""}},
        {10, {200, R"({"errorCode":4294967296})"}},
        {11, {200, R"({"errorCode":0,"session":"s","playdata":{"characters":[1],"worlds":{"z":1,"a":2}}})"}},
    };
    // Guards `seen` and `requests`. httplib runs handlers on its own threads, and one Service can
    // be attached to several servers at once, so the tests take the lock too before they read.
    std::mutex mutex;
    std::map<std::string, Seen> seen; // by id
    // Counts requests to /echo and /r; /slow and /delay leave it alone.
    int requests = 0;

    // Takes the base class, so plain and TLS servers get the same routes. Handlers that use the
    // members capture `this`, so the Service has to outlive the servers: the tests declare it
    // first, and it is then destroyed last.
    void addRoutes(httplib::Server& server)
    {
        server.Post(R"(/echo/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            ++requests;
            seen[req.matches[1]] = {req.method,
                                    req.path,
                                    req.get_header_value("User-Agent"),
                                    req.get_header_value("Content-Type"),
                                    req.body,
                                    req.get_header_value_count("Content-Type")};
            res.set_content(kSuccess, "application/json");
        });
        server.Post(R"(/r/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The lock covers just the counter and is released before the reply is built.
                std::lock_guard lock(mutex);
                ++requests;
            }
            const Reply& reply = replies.at(std::stoi(req.matches[1]));
            res.status = reply.status;
            // Gives a client that follows redirects somewhere to go. It would then report the
            // outcome of /elsewhere, which has no route here, and not the 302 the script expects.
            if (reply.status == 302)
                res.set_header("Location", "/elsewhere");
            res.set_content(reply.body, "application/json");
        });
        server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Long enough to fail a client that gives up on a quiet connection after 5 s.
            std::this_thread::sleep_for(6s);
            res.set_content(kSuccess, "application/json");
        });
        server.Post("/delay", [](const httplib::Request&, httplib::Response& res) {
            // Keeps the first of two logins on one object busy. If the second ran beside it, /r/1
            // would answer first and the script's order check would fail. The error code 9 tells
            // this reply from a success.
            std::this_thread::sleep_for(300ms);
            res.set_content(R"({"errorCode":9,"errorMessage":"first"})", "application/json");
        });
    }
};

// Every login runs in a single client, which spares a start for each case. The script checks what
// EnterGame hears; the C++ part afterwards checks what the service received and what the client
// printed.
TEST(LuaApiLogin, RequestsRepliesAndFailures)
{
    REQUIRE_DISPLAY();
    clientrun::WorkDir certDir;
    const TlsFixture tls(certDir.dir() / "tls");
    // Stays in scope while the client runs, since the HTTPS logins that should succeed depend on
    // it. The servers with the untrusted and the mis-named certificate must fail in spite of it.
    TrustTestCa trust(tls);

    Service service;
    Running<httplib::Server> http;
    service.addRoutes(http.server);
    Running<httplib::SSLServer> https(tls.serverCert.c_str(), tls.serverKey.c_str());
    service.addRoutes(https.server);
    Running<httplib::SSLServer> wrongName(tls.wrongNameCert.c_str(), tls.wrongNameKey.c_str());
    Running<httplib::SSLServer> untrusted(tls.untrustedCert.c_str(), tls.untrustedKey.c_str());
    // These two get working routes as well, so a client that accepted their certificates would log
    // in and be noticed, where a missing route would still have given a failure.
    for (auto* server : {&wrongName.server, &untrusted.server})
        service.addRoutes(*server);
    // Routes are in place before any server starts, and the ports are read for the script only
    // after that.
    http.start();
    https.start();
    wrongName.start();
    untrusted.start();
    // A status line without a reason phrase, which httplib's server never writes.
    loopbackhttp::RawHttpServer reasonless(
        "HTTP/1.1 503\r\nContent-Type: text/html\r\nContent-Length: 13\r\nConnection: close\r\n\r\n<html></html>");

    // All logins are started before the first wait, so they overlap and replies may come in any
    // order; results are therefore looked up by id. `results` keeps just the last event of an id,
    // while `order` grows with each one, so a login answered twice shows in the final count. That
    // count is 6 for ids 1 to 6, 11 for 101 to 111, and 10 for the rest: 27. A new login has to
    // raise it.
    std::string script = clientrun::kLuaAsync + R"lua(
results, order = {}, {}
EnterGame = {
  loginSuccess = function(id, session, worlds, characters)
    results[id] = {'ok', session, worlds, characters}
    order[#order + 1] = id
  end,
  loginFailed = function(id, message, code)
    results[id] = {'fail', message, code}
    order[#order + 1] = id
  end,
}
-- A login on a fresh object: over HTTPS to localhost, or plain HTTP to 127.0.0.1.
local function login(id, port, path, plain, email, token)
  local o = LoginHttp.create()
  o:httpLogin(plain and '127.0.0.1' or 'localhost', path, port, email or 'e', 'PASSWORD', id, plain, token or '')
  return o
end
local function resultOf(id)
  waitFor(function() return results[id] ~= nil end, 60000)
  return results[id]
end
local function positionOf(id)
  for i, v in ipairs(order) do if v == id then return i end end
end
local OK = {'ok', '{"a":"é","b":1}', '[]', '[]'}
local INVALID = 'Invalid response received from server (expected JSON).'
local NO_HTTPS = 'Failed to connect to server (HTTPS). Check the address and port.'

run(function()
  -- The bytes sent (checked by the test): both schemes, with and without a token.
  login(1, S, '/echo/1', false)
  login(2, S, '/echo/2', false, 'e', 'TOKEN')
  login(3, H, '/echo/3', true, 'e', 'TOKEN')
  login(4, H, '/echo/4', true)
  -- Not valid UTF-8: nothing is sent.
  login(5, H, '/echo/5', true, 'e\255')
  -- A path that would add a header line: nothing is sent either.
  login(6, H, '/echo/6\r\nX-Injected: 1', true)
  -- Replies.
  for n = 1, 11 do login(100 + n, S, '/r/' .. n, false) end
  login(120, REASONLESS, '/r/1', true)
  -- No reply: closed port, untrusted or mis-named certificate.
  login(130, CLOSED, '/r/1', false)
  login(131, CLOSED, '/r/1', true)
  login(132, U, '/r/1', false)
  login(133, W, '/r/1', false)
  -- A reply after 6 s still logs in.
  login(140, S, '/slow', false)
  -- An object dropped and collected at once still answers.
  do login(150, S, '/r/1', false) end
  collectgarbage()
  collectgarbage()
  -- Two logins on one busy object: one event each, in call order.
  local busy = LoginHttp.create()
  busy:httpLogin('localhost', '/delay', S, 'e', 'PASSWORD', 160, false, '')
  busy:httpLogin('localhost', '/r/1', S, 'e', 'PASSWORD', 161, false, '')
  -- Without the flag and the token: HTTPS.
  LoginHttp.create():httpLogin('localhost', '/r/1', S, 'e', 'PASSWORD', 170)

  for id = 1, 4 do eq('login ' .. id, resultOf(id), OK) end
  eq('invalid UTF-8', resultOf(5), {'fail', 'Invalid characters in e-mail, password or token.', -1})
  eq('path breaking the request line', resultOf(6),
     {'fail', 'Failed to connect to server (HTTP). Check the address and port.', -1})
  eq('success', resultOf(101), OK)
  eq('error code and message', resultOf(102), {'fail', 'Bad', 3})
  eq('error code true', resultOf(103), {'fail', 'Authenticator token required.', 1})
  eq('error code text', resultOf(104), {'fail', INVALID, 200})
  eq('error code 1e300', resultOf(105), {'fail', INVALID, 200})
  eq('array', resultOf(106), {'fail', 'Missing session or playdata.', 200})
  eq('playdata not an object', resultOf(107), {'fail', 'Missing characters or worlds.', 200})
  eq('401', resultOf(108), {'fail', 'HTTP 401 - Unauthorized', 3})
  eq('302 not followed', resultOf(109), {'fail', 'HTTP 302 - Found', 302})
  eq('error code beyond 32 bits', resultOf(110), {'fail', INVALID, 200})
  eq('error code 0, texts sorted', resultOf(111), {'ok', '"s"', '{"a":2,"z":1}', '[1]'})
  eq('503 without reason', resultOf(120), {'fail', 'HTTP 503', 503})
  eq('closed port', resultOf(130), {'fail', NO_HTTPS, -1})
  eq('closed port, plain', resultOf(131), {'fail', 'Failed to connect to server (HTTP). Check the address and port.', -1})
  eq('untrusted certificate', resultOf(132), {'fail', NO_HTTPS, -1})
  eq('mis-named certificate', resultOf(133), {'fail', NO_HTTPS, -1})
  eq('after 6 s', resultOf(140), OK)
  eq('dropped object', resultOf(150), OK)
  eq('busy: first', resultOf(160), {'fail', 'first', 9})
  eq('busy: second', resultOf(161), OK)
  check('busy: in order', positionOf(160) < positionOf(161))
  eq('no flag: https', resultOf(170), OK)
  local count = 0
  for _, id in ipairs(order) do count = count + 1 end
  eq('one event per login', count, 27)
end)
)lua";
    script = withValue(script, "PASSWORD", kPassword);
    script = withValue(script, "TOKEN", kToken);
    script = withValue(script, "REASONLESS", std::to_string(reasonless.port));
    // No server of this test listens on this port, so connecting to it should be refused.
    script = withValue(script, "CLOSED", std::to_string(clientrun::freeLoopbackPort()));
    // The one-letter names are replaced together with the commas around them, so the same letter
    // inside a word stays as it is: "login(1, S, '/echo/1'" gets the HTTPS port in place of the S.
    script = withValue(script, ", S,", ", " + std::to_string(https.port) + ",");
    script = withValue(script, ", H,", ", " + std::to_string(http.port) + ",");
    script = withValue(script, ", U,", ", " + std::to_string(untrusted.port) + ",");
    script = withValue(script, ", W,", ", " + std::to_string(wrongName.port) + ",");
    const std::string output = clientrun::runLuaChecks(script);

    // Left open after a comma so that each case can add its own end. The bodies are compared as
    // exact text, so the sorted key order and the lack of spaces are part of the check.
    const std::string plainBody = R"({"email":"e","password":")" + kPassword + R"(","stayloggedin":true,)";
    // A token is sent as "token" on both schemes, but over HTTPS also as "authenticatorToken" (id
    // 2 against id 3). Without a token neither key appears, rather than an empty one.
    const std::map<std::string, std::string> bodies = {
        {"1", plainBody + R"("type":"login"})"},
        {"2", R"({"authenticatorToken":")" + kToken + R"(","email":"e","password":")" + kPassword +
                  R"(","stayloggedin":true,"token":")" + kToken + R"(","type":"login"})"},
        {"3", plainBody + R"("token":")" + kToken + R"(","type":"login"})"},
        {"4", plainBody + R"("type":"login"})"},
    };
    {
        std::lock_guard lock(service.mutex);
        // Four ids, though six logins went to /echo: 5 and 6 must have been stopped in the client.
        // This is an ASSERT because operator[] below would quietly add a blank entry for a missing
        // id.
        ASSERT_EQ(service.seen.size(), bodies.size()) << "the invalid logins must send nothing";
        for (const auto& [id, body] : bodies) {
            SCOPED_TRACE(id);
            const Seen& seen = service.seen[id];
            EXPECT_EQ(seen.method, "POST");
            EXPECT_EQ(seen.path, "/echo/" + id);
            EXPECT_EQ(seen.userAgent, "Mozilla/5.0");
            EXPECT_EQ(seen.contentType, "application/json");
            EXPECT_EQ(seen.contentTypes, 1u);
            EXPECT_EQ(seen.body, body);
        }
    }
    // These lines also show that the output was captured and that the logins were logged, without
    // which the two searches below would pass on no output at all.
    for (const std::string& line :
         {std::string("HTTPS error: Connection"), std::string("HTTPS request returned HTTP 401 Unauthorized"),
          "Logging in over plain HTTP to 127.0.0.1:" + std::to_string(http.port)})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    // The whole output is searched, so this covers failed logins as well as successful ones.
    EXPECT_EQ(output.find(kPassword), std::string::npos) << output;
    EXPECT_EQ(output.find(kToken), std::string::npos) << output;
}

// A "cacert.pem" in the working directory adds no trust: a login to a server signed by the CA
// in that file fails like one to an unknown server.
TEST(LuaApiLogin, CertificateFileInTheWorkingDirectoryAddsNoTrust)
{
    REQUIRE_DISPLAY();
    clientrun::WorkDir certDir;
    // No TrustTestCa follows here, unlike in the test above: the CA file in the working directory
    // is the only thing that could make this certificate acceptable.
    const TlsFixture tls(certDir.dir() / "tls");
    Service service;
    Running<httplib::SSLServer> https(tls.serverCert.c_str(), tls.serverKey.c_str());
    service.addRoutes(https.server);
    https.start();
    const std::string script = withValue(clientrun::kLuaAsync + R"lua(
local result
EnterGame = { loginFailed = function(id, message, code) result = {id, message, code} end,
              loginSuccess = function(id) result = {id} end }
LoginHttp.create():httpLogin('localhost', '/r/1', S, 'e', 'p', 7, false, '')
run(function()
  waitFor(function() return result ~= nil end, 60000)
  eq('not trusted', result, {7, 'Failed to connect to server (HTTPS). Check the address and port.', -1})
end)
)lua",
                                         "S,", std::to_string(https.port) + ",");
    // Places the CA that signed the server's certificate in the client's working directory under
    // the name the client must ignore.
    clientrun::runLuaChecks(script, {{"cacert.pem", clientrun::readFile(tls.caFile)}});
    std::lock_guard lock(service.mutex);
    // The failure alone is not enough: the count shows that the request, with the password in it,
    // was not sent before the login was given up.
    EXPECT_EQ(service.requests, 0);
}

// Exit during logins to a service that never answers: over plain HTTP the request waits for a
// reply, over HTTPS the handshake for the server's first bytes. Neither holds the exit up.
TEST(LuaApiLogin, ExitDoesNotWaitForALogin)
{
    REQUIRE_DISPLAY();
    loopbackhttp::SilentServer silent;
    // The half second lets both logins connect and start waiting before the exit. EnterGame has no
    // handlers, as no answer is expected. The marker is flushed because output to a pipe is
    // buffered and could otherwise appear late.
    std::string script = R"lua(
EnterGame = {}
LoginHttp.create():httpLogin('127.0.0.1', '/login', Q, 'e', 'p', 1, true, '')
LoginHttp.create():httpLogin('127.0.0.1', '/login', Q, 'e', 'p', 2, false, '')
g_dispatcher.scheduleEvent(function()
  print('EXITING')
  io.stdout:flush()
  g_app.exit()
end, 500)
)lua";
    // Fills in both logins: the plain and the HTTPS one go to the same silent port.
    script = withValue(script, "Q,", std::to_string(silent.port) + ",");
    const auto [r, exitMs] = clientrun::runUntilExit(script);
    // A crash, an error code or a client that had to be stopped fails here, before the time is
    // looked at.
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.output;
    // A negative time would pass the upper bound below, so it is ruled out first.
    ASSERT_GE(exitMs, 0) << r.output;
    // Both logins wait up to 300 s; the client ends in the time its own shut-down takes (over
    // a second for a sanitizer build on a busy machine).
    RecordProperty("exit_ms", static_cast<int>(exitMs));
    // Generous for a slow machine, yet far below the 300 s that a client waiting for its logins
    // would need.
    EXPECT_LT(exitMs, 10000) << r.output;
}

// A hostile login service: replies nested 100,000 deep (about 200 KB) and a 64 MB session,
// announced or chunked. Each fails its login, and the client goes on and exits cleanly.
struct HostileService
{
    // Two bytes per level make about 200 KB, well under the 4 MiB size limit, so it is the limit
    // of 512 levels that has to refuse this reply.
    const std::string deepSession = R"({"session":)" + jsontest::nestedArrays(100000) +
                                    R"(,"playdata":{"worlds":[],"characters":[]}})";
    // Here the session is a plain 1 and the depth sits in the characters, so checking the session
    // alone would not be enough.
    const std::string deepCharacters = R"({"session":1,"playdata":{"worlds":[],"characters":)" +
                                       jsontest::nestedObjects(100000) + "}}";
    // 64 MiB of filler, 16 times the accepted size, inside otherwise valid JSON: size is the only
    // reason to refuse it.
    const std::string hugeSession = R"({"session":")" + std::string(64 << 20, 's') +
                                    R"(","playdata":{"worlds":[],"characters":[]}})";
    // Path of the marker file; when empty, no file is written. Handlers read it without a lock, so
    // it has to be set before the server starts.
    std::string sentMarker;

    void addRoutes(httplib::Server& server)
    {
        server.Post("/deep/session", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(deepSession, "application/json");
        });
        server.Post("/deep/characters", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(deepCharacters, "application/json");
        });
        // Announced; `sentMarker`, when set, is created once the server is done with the reply
        // (all sent, or the client hung up).
        server.Post("/huge", [this](const httplib::Request&, httplib::Response& res) {
            // The size given here becomes the Content-Length, so the client can refuse the reply
            // before reading the body. httplib calls the provider again with a higher offset until
            // everything is written.
            res.set_content_provider(
                hugeSession.size(), "application/json",
                [this](size_t offset, size_t length, httplib::DataSink& sink) {
                    // At most 64 KiB per call. A failed write returns false, which ends the reply
                    // once the client has hung up.
                    return sink.write(hugeSession.data() + offset, std::min<size_t>(64 << 10, length));
                },
                [this](bool) {
                    // The callback's success flag is ignored, because a finished and a broken-off
                    // reply both mean that the server has no more to send. The temporary stream
                    // closes at the end of the statement.
                    if (!sentMarker.empty())
                        std::ofstream(sentMarker) << "sent";
                });
        });
        // Without a length: the client learns the size only as the bytes arrive.
        server.Post("/huge/chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [this](size_t offset, httplib::DataSink& sink) {
                // The last piece is whatever remains, which keeps the read inside the string.
                const size_t piece = std::min<size_t>(64 << 10, hugeSession.size() - offset);
                if (!sink.write(hugeSession.data() + offset, piece))
                    return false;
                // With no length announced, done() is what ends the reply; without it the provider
                // would be called again with nothing left to send.
                if (offset + piece == hugeSession.size())
                    sink.done();
                return true;
            });
        });
    }
};

// Bodies that are refused still carry status 200, since their head was read; heads that are
// refused give -1, as if there had been no reply.
TEST(LuaApiLogin, HostileRepliesFailTheLogin)
{
    REQUIRE_DISPLAY();
    HostileService service;
    Running<httplib::Server> http;
    service.addRoutes(http.server);
    http.start();
    // Heads the library would take in without end, or choke on: the client hangs up on them
    // (the endless line stops after 192 MiB, so a client without the bound runs into its end).
    constexpr uint64_t kEndless = 192 << 20;
    // A separate peer that sends these heads as written. The first follows its opening with up to
    // 192 MiB of "a" and no line end; the second is finite, and its 32 KiB status line is refused
    // for its length alone.
    support::StreamingHttpPeer heads({
        {"/endless-header-line", {"HTTP/1.1 200 OK\r\nX-Long: ", "a", kEndless}},
        {"/long-status-line", {"HTTP/1.1 200 " + std::string(32 * 1024, 'O') + "\r\n\r\n"}},
    });
    // The ids 1 to 4 are positions in `paths`, so the expected messages must keep the same order;
    // 5 and 6 are the two heads. A success records just the session's length, which keeps a 64 MB
    // text out of a failed comparison.
    std::string script = clientrun::kLuaAsync + R"lua(
local results = {}
EnterGame = {
  loginSuccess = function(id, session) results[id] = {'ok', #session} end,
  loginFailed = function(id, message, code) results[id] = {'fail', message, code} end,
}
local paths = {'/deep/session', '/deep/characters', '/huge', '/huge/chunked'}
for id, path in ipairs(paths) do
  LoginHttp.create():httpLogin('127.0.0.1', path, @PORT@, 'e', 'p', id, true, '')
end
LoginHttp.create():httpLogin('127.0.0.1', '/endless-header-line', @HEADS@, 'e', 'p', 5, true, '')
LoginHttp.create():httpLogin('127.0.0.1', '/long-status-line', @HEADS@, 'e', 'p', 6, true, '')
local TOO_DEEP = 'Invalid response received from server (JSON nested deeper than 512 levels).'
local TOO_LARGE = 'Invalid response received from server (larger than 4 MiB).'
local NO_REPLY = 'Failed to connect to server (HTTP). Check the address and port.'
run(function()
  for id, want in ipairs({TOO_DEEP, TOO_DEEP, TOO_LARGE, TOO_LARGE}) do
    waitFor(function() return results[id] ~= nil end, 120000)
    eq(paths[id], results[id], {'fail', want, 200})
  end
  for id = 5, 6 do waitFor(function() return results[id] ~= nil end, 120000) end
  eq('endless header line', results[5], {'fail', NO_REPLY, -1})
  eq('long status line', results[6], {'fail', NO_REPLY, -1})
end)
)lua";
    script = withValue(script, "@PORT@", std::to_string(http.port));
    script = withValue(script, "@HEADS@", std::to_string(heads.port()));
    clientrun::runLuaChecks(script);
    // Read after the client has run. A client that hung up early leaves most of the filler unsent;
    // half, 96 MiB, leaves ample room for bytes that were sent but sat unread in socket buffers.
    EXPECT_LT(heads.fillerSent("/endless-header-line"), kEndless / 2);
}

// An exit once a 64 MB reply has come in, and while a chunked one still comes, does not wait
// for either to be read.
TEST(LuaApiLogin, ExitDoesNotWaitForAHugeReply)
{
    REQUIRE_DISPLAY();
    // Declared before the service and the server, so the directory is still there if a handler
    // writes the marker while they shut down.
    clientrun::WorkDir markerDir;
    HostileService service;
    // Set before start(), as the handler threads read it.
    service.sentMarker = (markerDir.dir() / "sent").string();
    Running<httplib::Server> http;
    service.addRoutes(http.server);
    http.start();
    // The script looks for the marker every 10 ms and cancels that event when it finds it, so the
    // exit is scheduled once. The chunked login uses its own object and so does not queue behind
    // the announced one.
    std::string script = R"lua(
EnterGame = {}
LoginHttp.create():httpLogin('127.0.0.1', '/huge/chunked', @PORT@, 'e', 'p', 2, true, '')
LoginHttp.create():httpLogin('127.0.0.1', '/huge', @PORT@, 'e', 'p', 1, true, '')
-- Once the server is done, the announced reply is in the client's hands (at most a socket
-- buffer behind, read within the half second).
local waiting
waiting = g_dispatcher.cycleEvent(function()
  local sent = io.open('@MARKER@')
  if not sent then return end
  sent:close()
  waiting:cancel()
  g_dispatcher.scheduleEvent(function()
    print('EXITING')
    io.stdout:flush()
    g_app.exit()
  end, 500)
end, 10)
)lua";
    script = withValue(script, "@PORT@", std::to_string(http.port));
    script = withValue(script, "@MARKER@", service.sentMarker);
    const auto [r, exitMs] = clientrun::runUntilExit(script);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.output;
    ASSERT_GE(exitMs, 0) << r.output;
    RecordProperty("exit_ms", static_cast<int>(exitMs));
    // The same bound as for the silent service: parsing or draining the replies must not delay the
    // exit.
    EXPECT_LT(exitMs, 10000) << r.output;
}

} // namespace
