// The game without a session: the commands that would send something find no protocol and do
// nothing (or end the game), whether native code or a script calls them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/state/gamesessionenv.h"

namespace gameoffline_test {

using Strings = std::vector<std::string>;

class GameOfflineTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        // The script-visible forms of the calls, beside the recorders of the events.
        g_lua.bindSingletonMethod<&Game::forceLogout>("g_game", "forceLogout", &g_game);
        g_lua.bindSingletonMethod<&Game::safeLogout>("g_game", "safeLogout", &g_game);
        g_lua.bindSingletonMethod<&Game::ping>("g_game", "ping", &g_game);
        g_lua.bindSingletonMethod<&Game::cancelLogin>("g_game", "cancelLogin", &g_game);
    }

    static void script(const std::string& code)
    {
        g_lua.loadFunction(code, "offline script");
        g_lua.safeCall();
    }
};

// A game started without a session (nothing to send its fight modes to) can be left by a
// script; every send on the way finds no protocol.
TEST_F(GameOfflineTest, AGameWithoutASessionStartsAndEnds)
{
    g_game.processGameStart();
    EXPECT_TRUE(g_game.isOnline());
    script("g_game.safeLogout() g_game.ping()");
    EXPECT_TRUE(g_game.isOnline());
    script("g_game.forceLogout() g_game.forceLogout() g_game.cancelLogin()");
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_EQ(events(), (Strings{"onGameStart", "onGameEnd"}));
}

} // namespace gameoffline_test
