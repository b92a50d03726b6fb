// The steps of a game login as the modules guide gives them, each left out or wrong in turn,
// on the real client against scripted game servers: what the log shows and which event a
// module hears (or which error its call raises) for each.

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "loginscript.h"
#include "support/boundport.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;
namespace msg = gametest::msg;

// The handlers note every answer; loginTo logs in to a port and waits for the answer it wants.
const std::string LoginToScript = R"lua(
local heard = {}
local function note(text) heard[#heard + 1] = text end
g_game.onConnectionError = function(message, code) note('connection error ' .. code .. ' ' .. message) end
g_game.onLoginError = function(message) note('login error ' .. message) g_game.cancelLogin() end
g_game.onLogin = function() note('login') end
g_game.onGameStart = function() note('game start') end

-- Logs in to a port and waits until an answer starting with `want` came.
local function loginTo(port, want)
  heard = {}
  g_game.loginWorld('acc', 'pw', 'Velmora', '127.0.0.1', port, 'Aya', '', '', '')
  waitFor(function()
    for _, text in ipairs(heard) do
      if text:sub(1, #want) == want then return true end
    end
    return false
  end, 30000)
  local all = table.concat(heard, '; ')
  g_game.forceLogout()
  g_game.cancelLogin()
  waitFor(function() return not g_game.isLogging() and not g_game.isOnline() end, 10000)
  return all
end
)lua";

// Runs a script (with the coroutine steps) in the real client once the ports are put in for their
// names; returns the client's output.
std::string runWithPorts(std::string script, std::initializer_list<std::pair<const char*, uint16_t>> ports)
{
    for (const auto& [name, port] : ports)
        script = withValue(script, name, std::to_string(port));
    return clientrun::runLuaChecks(clientrun::kLuaAsync + script, {}, std::chrono::seconds(240));
}

// Each case logs in once and waits for the event it expects.
const std::string StepsScript = LoginToScript + R"lua(
local function versions(features)
  g_gameConfig.setLastSupportedVersion(1100)
  g_game.setClientVersion(1100) -- a new version clears every feature; the same one keeps them
  g_game.setProtocolVersion(1100)
  for feature = 0, 137 do g_game.disableFeature(feature) end
  for _, feature in ipairs(features) do g_game.enableFeature(feature) end
end

run(function()
  -- A client version above 740 that was not allowed first.
  g_gameConfig.setLastSupportedVersion(740)
  local message = raises('version not allowed', g_game.setClientVersion, 1100)
  check('its text', message:find('Client version 1100 not supported', 1, true) ~= nil, message)

  -- No protocol version.
  g_gameConfig.setLastSupportedVersion(1100)
  g_game.setClientVersion(1100)
  g_game.setProtocolVersion(0)
  message = raises('no protocol version', g_game.loginWorld, 'acc', 'pw', 'Velmora', '127.0.0.1', @REFUSED@,
                   'Aya', '', '', '')
  check('its text', message:find('Must set a valid game protocol version before logging.', 1, true) ~= nil, message)

  -- Nothing listens at the port.
  versions({1})
  local all = loginTo(@REFUSED@, 'connection error')
  check('refused: the connection error', all:find('connection error 111 Connection refused', 1, true) ~= nil, all)

  -- Feature 63 without the server's key: nothing is sent.
  versions({63})
  all = loginTo(@NOKEY@, 'connection error')
  check('no key: connection error 74', all:find('connection error 74', 1, true) ~= nil, all)

  -- The server refuses the account.
  versions({1})
  all = loginTo(@REFUSE@, 'login error')
  eq('refused account', all, 'login error Account disabled')

  -- The server speaks feature 36 (the speed formula in its login answer) and the client not:
  -- the rest of the answer reads as a message of opcode 0x01, which ends the login.
  versions({1})
  all = loginTo(@WRONGFEATURES@, 'login error')
  eq('wrong features', all, "login; login error Could not read the server's message (opcode 0x01) before the game " ..
                            "began: the game features set for this protocol may not match the server's.")

  -- Another key than the server's: it cannot read the login and closes the connection.
  g_crypt.rsaSetPublicKey('@N@', '3')
  versions({63})
  all = loginTo(@WRONGKEY@, 'login error')
  eq('wrong key', all, 'login error The server closed the connection before the game began')

  -- Every step: the versions, the features, the key; the game starts.
  g_crypt.rsaSetPublicKey('@N@', '@E@')
  versions({1, 2, 3, 62, 63, 64, 65})
  all = loginTo(@PORT@, 'game start')
  eq('every step', all, 'login; game start')
end)
)lua";

TEST(LuaApiLoginSteps, EachStepLeftOutShowsItsLogLineAndEvent)
{
    REQUIRE_DISPLAY();
    // A port nothing listens at, held for the whole test.
    const nettest::BoundPort refused;
    ASSERT_NE(refused.port(), 0);
    const uint16_t refusedPort = refused.port();

    gametest::GameTestServer noKey({1100, 1100, {63}});
    noKey.run([](gametest::GameTestServer&) {});

    gametest::GameTestServer refuse({1100, 1100, {1}});
    refuse.timeout = std::chrono::seconds(120);
    refuse.run([](gametest::GameTestServer& s) {
        s.login();
        s.send({msg::loginError("Account disabled")});
    });

    // The server's login answer carries the speed formula of feature 36; then the game starts.
    gametest::GameTestServer wrongFeatures({1100, 1100, {1, 36}});
    wrongFeatures.timeout = std::chrono::seconds(120);
    wrongFeatures.run([](gametest::GameTestServer& s) {
        s.login();
        s.send({msg::login(s.profile(), 0x10000001, 75)});
        s.send({{0x9A}, msg::bugReport(true)});
    });

    // The login block does not decrypt with the server's key: the server closes the connection.
    gametest::GameTestServer wrongKey({1100, 1100, {63}});
    wrongKey.timeout = std::chrono::seconds(120);
    wrongKey.run([](gametest::GameTestServer& s) {
        try {
            s.login();
        } catch (const std::exception&) {
            // the block's first byte is not 0, as expected
        }
        s.close();
    });

    const gametest::Profile every{1100, 1100, {1, 2, 3, 62, 63, 64, 65}};
    gametest::GameTestServer server(every);
    server.timeout = std::chrono::seconds(120);
    server.run([](gametest::GameTestServer& s) {
        s.send({msg::challenge(s.profile(), 1234567, 89)});
        gametest::enterGame(s);
    });

    const std::string output = runWithPorts(clientrun::withProfile(StepsScript, every),
                                            {{"@REFUSED@", refusedPort},
                                             {"@NOKEY@", noKey.port()},
                                             {"@REFUSE@", refuse.port()},
                                             {"@WRONGFEATURES@", wrongFeatures.port()},
                                             {"@WRONGKEY@", wrongKey.port()},
                                             {"@PORT@", server.port()}});

    // What the log shows for the steps left out.
    EXPECT_NE(output.find("The login block does not fit the RSA key"), std::string::npos) << output;
    EXPECT_NE(output.find("Unhandled opcode 0x01 (1)"), std::string::npos) << "a wrong feature set leaves no trace\n"
                                                                           << output;

    // The full login sent the account block the server could decrypt, with the challenge.
    const auto login = server.loginPacket();
    ASSERT_TRUE(login.has_value()) << server.failure();
    EXPECT_EQ(login->accountName, "acc");
    EXPECT_EQ(login->password, "pw");
    EXPECT_EQ(login->characterName, "Aya");
    EXPECT_EQ(login->challengeTimestamp, 1234567u);
    EXPECT_EQ(login->challengeRandom, 89);
    EXPECT_EQ(login->clientVersion, 1100u);
    EXPECT_EQ(login->os, 10);
    EXPECT_EQ(server.failure(), "");
    EXPECT_EQ(refuse.failure(), "");
}

// The plain way into the game for a profile: the challenge (feature 3), the login answer, and the
// pending login's enter-game message (feature 35) or the first opcode above 50.
void loginIntoTheGame(gametest::GameTestServer& s)
{
    if (s.profile().has(3))
        s.send({msg::challenge(s.profile(), 1234567, 89)});
    s.login();
    s.send({msg::login(s.profile(), 0x10000001, 75)});
    if (s.profile().has(35)) {
        s.send({msg::pendingGame()});
        s.expect(0x0F);
        s.send({msg::enterGame(), msg::bugReport(true)});
    } else {
        s.send({{0x9A}, msg::bugReport(true)});
    }
    s.expect(0xA0);
}

// Each case logs in, waits for what it expects, and then logs in to a server of its own features
// that lets it in.
const std::string UnreadableScript = R"lua(
local heard = {}
local function note(text) heard[#heard + 1] = text end
g_game.onLogin = function() note('login') end
g_game.onGameStart = function() note('game start') end
g_game.onLoginAdvice = function(text) note('advice ' .. text) end
g_game.onConnectionError = function(message, code) note('connection error ' .. code .. ' ' .. message) end
g_game.onLoginError = function(message)
  note('login error ' .. message)
  note('logging ' .. tostring(g_game.isLogging()))
end

local function versions(features)
  g_gameConfig.setLastSupportedVersion(1100)
  g_game.setClientVersion(1100)
  g_game.setProtocolVersion(1100)
  for feature = 0, 137 do g_game.disableFeature(feature) end
  for _, feature in ipairs(features) do g_game.enableFeature(feature) end
end

local function heardOne(prefix)
  for _, text in ipairs(heard) do
    if text:sub(1, #prefix) == prefix then return true end
  end
  return false
end

local function unreadable(what)
  return 'login error Could not read ' .. what .. " before the game began: the game features set for this " ..
         "protocol may not match the server's."
end

local cases = {
  {name = 'a message of the pending login burst', features = {1, 35}, port = @BURST@, next = @BURSTNEXT@,
   want = 'login error', heard = 'login; ' .. unreadable("the server's message (opcode 0xA4)") .. '; logging false'},
  {name = 'a size word the features do not expect', features = {1, 3}, port = @SIZED@, next = @SIZEDNEXT@,
   want = 'login error', heard = unreadable("the server's message (opcode 0x06)") .. '; logging false'},
  {name = 'no size word where the features expect one', features = {1, 3, 61}, port = @UNSIZED@,
   next = @UNSIZEDNEXT@, want = 'login error',
   heard = unreadable("the size of the server's first message (which starts with 0x1F)") .. '; logging false'},
  {name = 'after the game began', features = {1}, port = @STARTED@, want = 'advice',
   heard = 'login; game start; advice still here', online = true},
}

g_crypt.rsaSetPublicKey('@N@', '@E@')
run(function()
  for _, c in ipairs(cases) do
    heard = {}
    versions(c.features)
    g_game.loginWorld('acc', 'pw', 'Velmora', '127.0.0.1', c.port, 'Aya', '', '', '')
    check(c.name .. ': heard', waitFor(function() return heardOne(c.want) end, 30000), table.concat(heard, '; '))
    eq(c.name .. ': what', table.concat(heard, '; '), c.heard)
    eq(c.name .. ': online', g_game.isOnline(), c.online == true)
    if c.online then
      g_game.forceLogout()
    else
      eq(c.name .. ': logging', g_game.isLogging(), false)
      -- (A login that did not end leaves the next cases their own.)
      if g_game.isLogging() then g_game.cancelLogin() end
      -- A new login at once, to a server of the same features.
      heard = {}
      g_game.loginWorld('acc', 'pw', 'Velmora', '127.0.0.1', c.next, 'Aya', '', '', '')
      check(c.name .. ': in the game after', waitFor(function() return g_game.isOnline() end, 30000),
            table.concat(heard, '; '))
      g_game.forceLogout()
    end
    check(c.name .. ': ended', waitFor(function() return not g_game.isLogging() and not g_game.isOnline() end, 10000))
  end
end)
)lua";

// A message the client cannot read before the game began ends the login at once: the connection
// is closed, "onLoginError" names the message (its handlers find the session ended) and a new
// login goes in. Before, with the pending login, the failure took the enter-game message after it
// along and the session stayed logging for ever; a first message with a size word the features
// do not expect was an unhandled opcode and the login waited for the server to give up; one
// without the size word they expect ended in a bare connection error. After the game began, such
// a message is logged and the game goes on.
TEST(LuaApiLoginSteps, AMessageTheClientCannotReadBeforeTheGameEndsTheLogin)
{
    REQUIRE_DISPLAY();
    const gametest::Profile pending{1100, 1100, {1, 35}};
    const gametest::Profile challenge{1100, 1100, {1, 3}};
    const gametest::Profile sized{1100, 1100, {1, 3, 61}};
    const gametest::Profile plain{1100, 1100, {1}};
    // A spell cooldown without its duration, as a server of other features may send it.
    const auto cutCooldown = [](const gametest::Profile& profile) {
        gametest::Bytes cooldown = msg::spellCooldown(profile, 10, 1000);
        cooldown.resize(cooldown.size() - 4);
        return cooldown;
    };

    gametest::GameTestServer burst(pending);
    burst.timeout = std::chrono::seconds(120);
    burst.run([&](gametest::GameTestServer& s) {
        s.login();
        s.send({msg::login(s.profile(), 0x10000001, 75)});
        s.send({msg::pendingGame()});
        s.expect(0x0F);
        s.send({cutCooldown(s.profile()), msg::enterGame(), msg::bugReport(true)});
        s.waitForClientClose();
    });
    // The server's first message carries the size word of feature 61, which the client lacks,
    // and the other way round.
    gametest::GameTestServer withSize(sized), withoutSize(challenge);
    for (gametest::GameTestServer* server : {&withSize, &withoutSize}) {
        server->timeout = std::chrono::seconds(120);
        server->run([](gametest::GameTestServer& s) {
            s.send({msg::challenge(s.profile(), 1234567, 89)});
            s.waitForClientClose();
        });
    }
    gametest::GameTestServer started(plain);
    started.timeout = std::chrono::seconds(120);
    started.run([&](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        s.send({cutCooldown(s.profile())});
        s.send({msg::loginAdvice("still here")});
        s.waitForClientClose();
    });
    // Where the client goes next, with the features of each failed login.
    gametest::GameTestServer burstNext(pending), sizedNext(challenge), unsizedNext(sized);
    for (gametest::GameTestServer* server : {&burstNext, &sizedNext, &unsizedNext}) {
        server->timeout = std::chrono::seconds(120);
        server->run(loginIntoTheGame);
    }

    const std::string output = runWithPorts(clientrun::withProfile(UnreadableScript, plain),
                                            {{"@BURST@", burst.port()},
                                             {"@SIZED@", withSize.port()},
                                             {"@UNSIZED@", withoutSize.port()},
                                             {"@STARTED@", started.port()},
                                             {"@BURSTNEXT@", burstNext.port()},
                                             {"@SIZEDNEXT@", sizedNext.port()},
                                             {"@UNSIZEDNEXT@", unsizedNext.port()}});

    // The log keeps its lines of each message.
    EXPECT_NE(output.find("last opcode: 0xA4 (164)"), std::string::npos) << output;
    EXPECT_NE(output.find("Unhandled opcode 0x06 (6)"), std::string::npos) << output;
    EXPECT_NE(output.find("invalid message size"), std::string::npos) << output;
    for (const gametest::GameTestServer* server :
         {&burst, &withSize, &withoutSize, &started, &burstNext, &sizedNext, &unsizedNext}) {
        EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server->done(); }, std::chrono::seconds(30)));
        EXPECT_EQ(server->failure(), "") << server->port();
    }
}

// One client process logs in to two servers of different keys, one after the other: the key
// set for the second is the one its login block is encrypted with (the first key's numbers,
// cached by the key object after the first login, once stayed in use and the second server
// could not read the block).
const std::string TwoKeysScript = LoginToScript + R"lua(
run(function()
  g_gameConfig.setLastSupportedVersion(1100)
  g_game.setClientVersion(1100)
  g_game.setProtocolVersion(1100)
  for _, feature in ipairs({1, 2, 63}) do g_game.enableFeature(feature) end
  for _, server in ipairs({{'first', @PORT1@, '@N1@', '@E1@'}, {'second', @PORT2@, '@N2@', '@E2@'}}) do
    g_crypt.rsaSetPublicKey(server[3], server[4])
    eq(server[1] .. ' server', loginTo(server[2], 'game start'), 'login; game start')
  end
end)
)lua";

TEST(LuaApiLoginSteps, ASecondServersKeyTakesEffect)
{
    REQUIRE_DISPLAY();
    const gametest::Profile profile{1100, 1100, {1, 2, 63}};
    gametest::GameTestServer first(profile), second(profile);
    second.rsaKey = 1;
    for (gametest::GameTestServer* server : {&first, &second}) {
        server->timeout = std::chrono::seconds(120);
        server->run([](gametest::GameTestServer& s) {
            try {
                s.login();
            } catch (const std::exception&) {
                s.close(); // the client hears of it at once
                throw;
            }
            s.send({msg::login(s.profile(), 0x10000001, 75)});
            s.send({{0x9A}, msg::bugReport(true)});
        });
    }

    std::string script = TwoKeysScript;
    for (const size_t index : {size_t(0), size_t(1)}) {
        const auto& key = gametest::rsaTestKey(index);
        const std::string n = std::to_string(index + 1);
        script = withValue(script, "@N" + n + "@", key.n);
        script = withValue(script, "@E" + n + "@", key.e);
    }
    script = withValue(script, "@PORT1@", std::to_string(first.port()));
    script = withValue(script, "@PORT2@", std::to_string(second.port()));
    clientrun::runLuaChecks(clientrun::kLuaAsync + script, {}, std::chrono::seconds(240));
    EXPECT_EQ(first.failure(), "");
    EXPECT_EQ(second.failure(), "");
    const auto login = second.loginPacket();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->accountName, "acc");
    EXPECT_EQ(login->password, "pw");
}

} // namespace
