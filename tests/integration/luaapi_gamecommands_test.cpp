// A player's commands end to end: the real client logs in to the scripted game server on
// loopback in both frame layouts, enters the world, reads the first map description, walks a
// step north that the server answers with the move and the new row, and says a line the
// server echoes; the script hears each event in order and the server reads each message.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clientrun.h"
#include "loginscript.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/game_world_builders.h"
#include "support/thingtype_writer.h"

namespace {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;
using gametest::Bytes;
using gametest::MapPos;
using gametest::Profile;

constexpr uint16_t kCommandsGround = 100;
constexpr uint32_t kCommandsPlayerId = 0x10000001;

// The server moves a known creature, named by its id, onto `to`.
Bytes commandsMove(uint32_t id, MapPos to)
{
    // The 0xFFFF stands ahead of the id and no source square is written; the target comes last.
    Bytes out{0x6D};
    gametest::putU16(out, 0xFFFF);
    gametest::putU32(out, id);
    gametest::putPosition(out, to);
    return out;
}

// Server and script take turns: the map description makes the script walk, the 0x65 it sends
// releases the move, the changed position makes it talk, and the 0x96 releases the echo, whose
// onTalk checks the collected events and ends the run. Each expect holds the server back, so the
// order under test does not hang on timing.
TEST(LuaApiGameCommands, AStepAndALineReachTheServerAndComeBack)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        const char* name;
        Profile profile;
    };
    // Each case gets its own server and client run; the message bytes expected at the end are the
    // same for both.
    const Case cases[] = {
        {"checksum frames", Profile{1100, 1203, {1}}},
        {"block frames", Profile{1405, 1405, {63}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile& p = c.profile;
        gametest::CreatureRecord player = gametest::creatureRecord(kCommandsPlayerId, 0, "Aya");
        gametest::WorldModel world;
        // Ground reaches 15 squares to each side of the start at 100,100, so the row revealed by
        // the step north is still inside the filled area.
        world.fill({85, 85, 7}, {115, 115, 7}, gametest::plainItem(kCommandsGround));
        world.put({100, 100, 7}, gametest::rec::creature(p, player));

        gametest::TalkLine echo;
        echo.name = "Aya";
        echo.code = 1; // said aloud
        // The square after the step, since the script talks only once its position has changed.
        echo.position = gametest::WirePosition{100, 99, 7};
        echo.text = "hi";

        gametest::GameTestServer server(p);
        server.timeout = std::chrono::seconds(120);
        server.run([&](gametest::GameTestServer& s) {
            gametest::enterGame(s);
            s.send({world.mapDescription({100, 100, 7})});
            s.expect(0x65);
            // One step north is -1 in y, from 100 to 99; the new row goes out together with the
            // move.
            s.send({commandsMove(kCommandsPlayerId, {100, 99, 7}), world.mapMove({100, 100, 7}, 0, -1)});
            s.expect(0x96);
            s.send({gametest::msg::talk(p, echo)});
        });

        // The script sets walked before it calls walk, so a further map description starts no
        // second step. While walked is still false, the first placing of the player neither
        // records a position nor talks.
        std::string script = R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_crypt.rsaSetPublicKey('@N@', '@E@')
g_game.setClientVersion(860)
check('thing types', g_things.loadDat('/world'))
g_game.setClientVersion(@CLIENT@)
g_game.setProtocolVersion(@PROTOCOL@)
for _, f in ipairs({@FEATURES@}) do g_game.enableFeature(f) end

local seen = {}
local walked = false
function g_game.onMapDescription()
  if walked then return end
  walked = true
  eq('standing before the step', g_game.getLocalPlayer():getPosition(), {x = 100, y = 100, z = 7})
  eq('walk answers', g_game.walk(0), true)
end
function g_game.onWalk(direction) seen[#seen + 1] = 'onWalk ' .. direction end
function g_game.onForceWalk(direction) seen[#seen + 1] = 'onForceWalk ' .. direction end
LocalPlayer.onPositionChange = function(self, new, old)
  if not walked then return end
  seen[#seen + 1] = string.format('onPositionChange %d,%d,%d', new.x, new.y, new.z)
  g_game.talk('hi')
end
function g_game.onTalk(name, level, mode, text, channel, pos)
  seen[#seen + 1] = string.format('onTalk %s %d %d %s', name, level, mode, text)
  eq('events in order', seen, {'onWalk 0', 'onForceWalk 0', 'onPositionChange 100,99,7', 'onTalk Aya 0 1 hi'})
  eq('where the line was said', pos, {x = 100, y = 99, z = 7})
  g_game.forceLogout()
  finish()
end
function g_game.onConnectionError(text, code)
  check('no connection error', false, text)
  finish()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)lua";
        // The port is known only once this case's server exists, so it is filled in here.
        script = withValue(clientrun::withProfile(script, p), "@PORT@", std::to_string(server.port()));
        clientrun::runLuaChecks(script, {{"world.dat", thingfile::groundAndOutfitFile()}}, std::chrono::seconds(180));

        // The server may still be finishing when the client has ended, so its failure text and
        // messages are read after this wait.
        EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, std::chrono::seconds(30)));
        EXPECT_EQ(server.failure(), "");
        const std::vector<Bytes> got = server.clientMessages();
        const auto step = std::find_if(got.begin(), got.end(),
                                       [](const Bytes& m) { return !m.empty() && m[0] == 0x65; });
        ASSERT_NE(step, got.end());
        EXPECT_EQ(*step, Bytes{0x65});
        // The search starts at the step, so a line said before it would not be found.
        const auto said = std::find_if(step, got.end(), [](const Bytes& m) { return !m.empty() && m[0] == 0x96; });
        ASSERT_NE(said, got.end());
        // 0x96, the mode 1, the text length 2 with its low byte first, then the text.
        EXPECT_EQ(*said, (Bytes{0x96, 0x01, 0x02, 0x00, 'h', 'i'}));
    }
}

} // namespace
