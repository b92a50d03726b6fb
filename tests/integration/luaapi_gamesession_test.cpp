// The real client logs in to a scripted game server on loopback: the login packet it sends,
// the session events its scripts see, and the game start it answers; and the local player a
// packet replay leaves behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "clientrun.h"
#include "support/game_testserver.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;
namespace msg = gametest::msg;

TEST(LuaApiGameSession, LoginToGameStartAgainstAScriptedServer)
{
    REQUIRE_DISPLAY();
    gametest::GameTestServer server({1100, 1100, {1}});
    server.timeout = std::chrono::seconds(60);
    server.run([](gametest::GameTestServer& s) {
        s.login();
        s.send({msg::login(s.profile(), 0x10000001, 75), msg::loginAdvice("welcome")});
        s.send({{0x9A}, msg::bugReport(true)});
        s.expect(0xA0);
    });

    clientrun::runLuaChecks(withValue(R"(
local seen = {}
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1100)
g_game.enableFeature(1)
function g_game.onLogin() seen[#seen + 1] = 'login' end
function g_game.onLoginAdvice(text) seen[#seen + 1] = 'advice ' .. text end
function g_game.onGameStart()
  seen[#seen + 1] = 'start'
  eq('events in order', table.concat(seen, ', '), 'login, advice welcome, start')
  eq('online', g_game.isOnline(), true)
  eq('player id', g_game.getLocalPlayer():getId(), 0x10000001)
  eq('character', g_game.getCharacterName(), 'Aya')
  eq('beat', g_game.getServerBeat(), 75)
  finish()
end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)",
                                      "@PORT@", std::to_string(server.port())),
                            {}, std::chrono::seconds(120));

    EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.failure(), "");
    const auto login = server.loginPacket();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->os, 10); // the code of this build's system name, "linux"
    EXPECT_EQ(login->protocolVersion, 1100);
    EXPECT_EQ(login->accountNumber, 12345u);
    EXPECT_EQ(login->characterName, "Aya");
    EXPECT_EQ(login->password, "secret");
}

// The server closes the connection in order: before the game began and without an answer to
// the login, the scripts hear "onLoginError" saying so; after an answer or once the game has
// started they hear what they always heard. Before, a login the server closed raised nothing,
// and a login screen waited for ever.
TEST(LuaApiGameSession, AServerThatClosesTheLoginIsHeard)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        const char* name;
        std::function<void(gametest::GameTestServer&)> script;
        std::string heard;
    };
    const std::string closed = "login error: The server closed the connection before the game began";
    const Case cases[] = {
        {"at once after accepting",
         [](gametest::GameTestServer& s) {
             s.raw().waitAccepted();
             s.close();
         },
         closed},
        {"after reading the login packet",
         [](gametest::GameTestServer& s) {
             s.login();
             s.close();
         },
         closed},
        {"after accepting the login",
         [](gametest::GameTestServer& s) {
             s.login();
             s.send({msg::login(s.profile(), 0x10000001, 75)});
             s.close();
         },
         "login; " + closed},
        {"after its own login error",
         [](gametest::GameTestServer& s) {
             s.login();
             s.send({msg::loginError("not today")});
             s.close();
         },
         "login error: not today"},
        {"once the game has started",
         [](gametest::GameTestServer& s) {
             gametest::enterGame(s);
             s.close();
         },
         "login; start; end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gametest::GameTestServer server({1100, 1100, {1}});
        server.timeout = std::chrono::seconds(60);
        server.run(c.script);

        clientrun::runLuaChecks(withValue(withValue(clientrun::kLuaAsync + R"(
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1100)
g_game.enableFeature(1)
local heard = {}
function g_game.onLogin() heard[#heard + 1] = 'login' end
function g_game.onLoginError(text) heard[#heard + 1] = 'login error: ' .. text end
function g_game.onConnectionError(text) heard[#heard + 1] = 'connection error: ' .. text end
function g_game.onGameStart() heard[#heard + 1] = 'start' end
function g_game.onGameEnd() heard[#heard + 1] = 'end' end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
run(function()
  check('the session ends', waitFor(function() return not g_game.isLogging() and not g_game.isOnline() end, 30000))
  sleepFor(300) -- whatever else would come
  eq('heard', table.concat(heard, '; '), '@HEARD@')
end)
)",
                                                    "@PORT@", std::to_string(server.port())),
                                          "@HEARD@", c.heard),
                                {}, std::chrono::seconds(120));

        EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
        EXPECT_EQ(server.failure(), "");
    }
}

// A recording line of one server message, its bytes as hexadecimal digits.
std::string recordedMessage(const gametest::Bytes& bytes)
{
    std::string line = "< 0 ";
    for (const uint8_t b : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", b);
        line += digits;
    }
    return line + "\n";
}

// Each replay makes a new local player. One that ends before its game started (nothing
// recorded, a refused login) leaves that player in place; one that started the game takes it
// away once the game-end handlers ran, which still see it.
TEST(LuaApiGameSession, AReplayKeepsItsPlayerUntilAGameEnds)
{
    REQUIRE_DISPLAY();
    clientrun::runLuaChecks(clientrun::kLuaAsync + R"(
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1100)
local heard, playerAtEnd = {}, nil
function g_game.onLoginError(text) heard[#heard + 1] = 'login error: ' .. text end
function g_game.onGameStart() heard[#heard + 1] = 'start' end
function g_game.onGameEnd()
  heard[#heard + 1] = 'end'
  playerAtEnd = g_game.getLocalPlayer()
end
local cases = {
  {file = 'nothing.rec', heard = '', kept = true},
  {file = 'refused.rec', heard = 'login error: not today', kept = true},
  {file = 'game.rec', heard = 'start; end', kept = false},
}
eq('no player before the first replay', g_game.getLocalPlayer(), nil)
run(function()
  local previous = nil
  for _, c in ipairs(cases) do
    heard, playerAtEnd = {}, nil
    g_game.playRecord(c.file)
    local player = g_game.getLocalPlayer()
    check(c.file .. ': a new player', player ~= nil and player ~= previous)
    check(c.file .. ': the replay ends', waitFor(function() return g_game.getProtocolGame() == nil end, 30000))
    eq(c.file .. ': heard', table.concat(heard, '; '), c.heard)
    eq(c.file .. ': not online', g_game.isOnline(), false)
    if c.kept then
      check(c.file .. ': the player is kept', g_game.getLocalPlayer() == player)
    else
      check(c.file .. ': the game-end handlers saw the player', playerAtEnd == player)
      eq(c.file .. ': no player after the game end', g_game.getLocalPlayer(), nil)
    end
    previous = player
  end
end)
)",
                            {{"records/nothing.rec", ""},
                             {"records/refused.rec", recordedMessage(msg::loginError("not today"))},
                             {"records/game.rec", recordedMessage({0x0F})}},
                            std::chrono::seconds(120));
}

} // namespace
