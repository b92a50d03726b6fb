// The real client closed in the middle of a game on the scripted game server: work that keeps
// posting more work (the followed player's step, a script's callback that posts itself again)
// must not hold the close up, and a second signal while a close is under way ends the process.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "loginscript.h"
#include "support/game_map_builder.h"
#include "support/game_world_builders.h"

namespace clientclose_test {

using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::withValue;

constexpr uint32_t kPlayerId = 0x10000001;

// Logs in; once the player stands on the map (the world-time marker after the description),
// runs @ON_GAME@, prints "EXITING" and asks to exit.
const char* const kGameThenExit = R"lua(
g_gameConfig.setLastSupportedVersion(1600)
g_game.setClientVersion(1100)
g_game.setProtocolVersion(1100)
g_game.enableFeature(1)
function g_game.onConnectionError(text) print('CONNECTION ERROR ' .. text) end
function g_game.onChangeWorldTime()
  local player = g_game.getLocalPlayer()
  @ON_GAME@
  print('EXITING')
  io.stdout:flush()
  g_app.exit()
end
g_game.loginWorld('12345', 'secret', 'Velm', '127.0.0.1', @PORT@, 'Aya', 'tok', 'sess', '')
)lua";

// The game's start, then the player (at speed 220) alone on the map, then the marker.
void enterGameOnTheMap(gametest::GameTestServer& s)
{
    gametest::enterGame(s);
    gametest::WorldModel world;
    world.put({100, 100, 7}, gametest::rec::creature(s.profile(), gametest::creatureRecord(kPlayerId, 0, "Aya")));
    s.send({world.mapDescription({100, 100, 7}), gametest::msg::worldTime(10, 0)});
}

// Runs the client against `server` until it exits after kGameThenExit ran `onGame`: the
// process ends within 10 s of the exit, with code 0 and no connection error.
void expectExitOnTime(const gametest::GameTestServer& server, const std::string& onGame)
{
    std::string script = withValue(kGameThenExit, "@ON_GAME@", onGame);
    script = withValue(script, "@PORT@", std::to_string(server.port()));
    const clientrun::ExitRun run = clientrun::runUntilExit(script, std::chrono::seconds(20));
    ASSERT_GE(run.exitMs, 0) << run.run.output;
    EXPECT_TRUE(run.run.exited) << "still running " << run.exitMs << " ms after the exit\n" << run.run.output;
    EXPECT_EQ(run.run.exitCode, 0) << run.run.output;
    ::testing::Test::RecordProperty("exit_ms", static_cast<int>(run.exitMs));
    EXPECT_LT(run.exitMs, 10000) << run.run.output;
    EXPECT_EQ(run.run.output.find("CONNECTION ERROR"), std::string::npos) << run.run.output;
}

// An exit while work posts more work: the process ends within seconds. Before, the followed
// player's step posted its next update while the close ran the queue dry, and the process
// spun for ever at 100 % of a core.
TEST(ClientClose, AnExitEndsWhateverWorkKeepsPostingMoreWork)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        const char* name;
        const char* onGame;
    };
    const Case cases[] = {
        {"the followed player steps",
         "local map = UIMap.create() g_ui.getRootWidget():addChild(map) map:followCreature(player) player:preWalk(1)"},
        {"a step of a player no view follows", "player:preWalk(2)"},
        {"a script's event posts itself again when the close runs it",
         "local function again() g_dispatcher.addEvent(again) end "
         "function g_app.onTerminate() g_dispatcher.addEvent(again) end"},
        {"a script's events double when the close runs them",
         "local function twice() g_dispatcher.addEvent(twice) g_dispatcher.addEvent(twice) end "
         "function g_app.onTerminate() g_dispatcher.addEvent(twice) end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gametest::GameTestServer server({1100, 1100, {1}});
        server.timeout = std::chrono::seconds(120);
        server.run(enterGameOnTheMap);
        expectExitOnTime(server, c.onGame);
    }
}

// A server's burst of floating texts (50,000 words on one tile, then 50,000 on tiles of their
// own) while no map is drawn: nothing polled the text tasks without a map, the texts piled up
// for the whole session, and the exit ran every one of them, each walking all the texts placed
// before it (the process never ended). Now the logic thread runs them when no map does, and
// what waits for it is bound: the close ends as the others do.
TEST(ClientClose, ABurstOfFloatingTextsWithNoMapDrawnDoesNotHoldTheExit)
{
    REQUIRE_DISPLAY();
    gametest::GameTestServer server({1100, 1100, {1}});
    server.timeout = std::chrono::seconds(120);
    server.run([](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        gametest::WorldModel world;
        world.put({100, 100, 7}, gametest::rec::creature(s.profile(), gametest::creatureRecord(kPlayerId, 0, "Aya")));
        s.send({world.mapDescription({100, 100, 7})});
        // A network message each 3,000 texts (42 KB).
        std::vector<gametest::Bytes> texts;
        for (int i = 0; i < 100000; ++i) {
            // 0x84 below the versions that made it the effect removal: position, colour, text.
            gametest::Bytes text{0x84};
            const bool oneTile = i < 50000;
            gametest::putU16(text, uint16_t(oneTile ? 100 : 92 + i % 17));
            gametest::putU16(text, uint16_t(oneTile ? 100 : 94 + i / 17 % 13));
            gametest::putU8(text, 7);
            gametest::putU8(text, 180);
            gametest::putString(text, "hit!");
            texts.push_back(std::move(text));
            if (texts.size() == 3000) {
                s.send(texts);
                texts.clear();
            }
        }
        s.send(texts);
        s.send({gametest::msg::worldTime(10, 0)});
    });
    expectExitOnTime(server, "");
}

} // namespace clientclose_test
