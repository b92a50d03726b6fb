// The protocol object's own events in the real client against a scripted game server:
// "onOpcode" taking an opcode (the native handler then never sees it) or declining it after
// reading (the native handler reads from the restored position), and "onExtendedOpcode",
// which the extended opcodes 0 and 2 never reach.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"
#include "support/game_testserver.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;
namespace msg = gametest::msg;

TEST(LuaApiOpcodeEvents, OnOpcodeTakesOrDeclinesAndExtendedOpcodesSkipZeroAndTwo)
{
    REQUIRE_DISPLAY();
    gametest::GameTestServer server({1100, 1100, {1}});
    server.timeout = std::chrono::seconds(60);
    server.run([](gametest::GameTestServer& s) {
        s.login();
        s.send({msg::login(s.profile(), 0x10000001, 75)});
        s.send({{0x9A}});
        s.send({msg::extendedOpcode(0, "on"), msg::extendedOpcode(2, "pong"), msg::extendedOpcode(9, "payload")});
        // One message: taken by Lua, declined after a read, declined with false, then the end.
        s.send(
            {msg::loginAdvice("one"), msg::loginAdvice("two"), msg::loginAdvice("three"), msg::serverError(3, "end")});
    });

    clientrun::runLuaChecks(withValue(R"(
local seen = {}
local answers = { 'take', 'peek', 'decline' }
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1100)
g_game.enableFeature(1)
function ProtocolGame.onOpcode(self, opcode, msg)
  if opcode ~= 0x15 then return end
  local answer = table.remove(answers, 1)
  if answer == 'take' then
    -- Taken: Lua reads the payload itself.
    seen[#seen + 1] = 'lua ' .. msg:getString()
    return true
  elseif answer == 'peek' then
    msg:getU16()
    return nil
  end
  return false
end
function ProtocolGame.onExtendedOpcode(self, opcode, buffer)
  seen[#seen + 1] = 'extended ' .. opcode .. ' ' .. buffer
end
function g_game.onLoginAdvice(text) seen[#seen + 1] = 'advice ' .. text end
function g_game.onServerError(code, text)
  eq('events in order', table.concat(seen, ', '), 'extended 9 payload, lua one, advice two, advice three')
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
}

} // namespace
