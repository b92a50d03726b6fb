// The steps of a game login as the modules guide gives them, each left out or wrong in turn,
// on the real client against scripted game servers: what the log shows and which event a
// module hears (or which error its call raises) for each.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "loginscript.h"
#include "support/boundport.h"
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

  -- The server speaks feature 36 (the speed formula in its login answer) and the client not.
  versions({1})
  all = loginTo(@WRONGFEATURES@, 'game start')
  check('wrong features: the login still answered', all:find('login', 1, true) ~= nil, all)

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

    std::string script = clientrun::withProfile(StepsScript, every);
    for (const auto& [name, port] : {std::pair{"@REFUSED@", refusedPort},
                                     {"@NOKEY@", noKey.port()},
                                     {"@REFUSE@", refuse.port()},
                                     {"@WRONGFEATURES@", wrongFeatures.port()},
                                     {"@WRONGKEY@", wrongKey.port()},
                                     {"@PORT@", server.port()}})
        script = withValue(script, name, std::to_string(port));
    const std::string output = clientrun::runLuaChecks(clientrun::kLuaAsync + script, {}, std::chrono::seconds(240));

    // What the log shows for the steps left out.
    EXPECT_NE(output.find("The login block does not fit the RSA key"), std::string::npos) << output;
    EXPECT_TRUE(output.find("Unhandled opcode") != std::string::npos ||
                output.find("parse message exception") != std::string::npos)
        << "a wrong feature set leaves no trace\n"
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
