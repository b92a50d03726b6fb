#pragma once

// A table of g_game commands run from Lua against the scripted game server on loopback. A row
// is the Lua text of a call, the versions and features it runs with, the message body the
// server must receive and what the call may log and raise. Each row runs four times:
//   online  - logged in, the local player alive: the body arrives, the log line and the g_game
//             events are the row's;
//   offline - no session at all: nothing is logged, raised or thrown;
//   dead    - logged in but the local player dead: nothing arrives, is logged, raised or thrown;
//   connection down - online, but the session's connection closed on the client's side
//             without the game hearing of it: nothing is logged, raised or thrown.
// Rows of one version pair share one session; the features are set afresh for every row.
// The fixture stands g_game's real Lua table in (the session's registration) and records every
// "on..." event that reaches it: a test derives from CommandTableTest and calls runTable.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/state/gamesessionenv.h"
#include "support/game_testserver.h"

namespace commandtable {

// Rows are written as CommandRow(call, expected) and the setters below, e.g.
// CommandRow("g_game.mount(true)", "D4 01").withFeatures({12}) (GCC warns about designated
// initializers that leave members out).
struct CommandRow
{
    explicit CommandRow(std::string call_, std::string expected_ = {})
        : call(std::move(call_)), expected(std::move(expected_))
    {}
    CommandRow& version(uint16_t client, uint16_t protocol = 0)
    {
        clientVersion = client;
        protocolVersion = protocol;
        return *this;
    }
    CommandRow& withFeatures(std::vector<int> features_)
    {
        features = std::move(features_);
        return *this;
    }
    CommandRow& logs(std::string log_)
    {
        log = std::move(log_);
        return *this;
    }
    CommandRow& raises(std::vector<std::string> events_)
    {
        events = std::move(events_);
        return *this;
    }
    CommandRow& before(std::function<void()> prepare_)
    {
        prepare = std::move(prepare_);
        return *this;
    }

    // Lua statements; values the chunk returns are recorded online as one event line
    // "return v1 v2 ...".
    std::string call;
    // The message bodies in hex, in order, separated by '|' ("F4 | CF"); empty: nothing
    // reaches the server.
    std::string expected;
    uint16_t clientVersion = 1100;
    // 0: the client version.
    uint16_t protocolVersion = 0;
    std::vector<int> features;
    // A text the online call logs (part of one line); empty: the call logs nothing.
    std::string log;
    // The g_game events the online call raises, in order, each "name arg arg" (positions
    // "(x,y,z)", lists "{a,b}", objects by the names given to nameObject, else "object").
    std::vector<std::string> events;
    // Runs before the call in every mode (after the login online and dead), e.g. to set Lua
    // globals the call uses.
    std::function<void()> prepare;
};

// "65 6D" -> {0x65, 0x6D}; spaces are ignored.
nettest::Bytes hexBytes(std::string_view text);
// Bytes as "65 6D".
std::string hexText(const nettest::Bytes& bytes);

class CommandTableTest : public session::GameSessionTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Every row online, offline, dead and with the connection down.
    void runTable(const std::vector<CommandRow>& rows);
    void runOnline(const std::vector<CommandRow>& rows);
    void runOffline(const std::vector<CommandRow>& rows);
    void runDead(const std::vector<CommandRow>& rows);
    void runConnectionDown(const std::vector<CommandRow>& rows);

    // Runs Lua text as a chunk; returns "" or the error text. The chunk's results are recorded
    // as a "return ..." event when there are any.
    static std::string runLua(const std::string& code);
    // The g_game events recorded since the last clear.
    static std::vector<std::string> luaEvents();
    static void clearLuaEvents();
    // Gives a Lua-visible object the name events show it by.
    static void nameObject(const std::shared_ptr<LuaObject>& object, const std::string& text) { name(object, text); }

    // Log lines (messages) written since the last g_logger.clearHistory().
    static std::vector<std::string> logLines();

    // Sets exactly these features.
    static void setFeatures(const std::vector<int>& features);

    // Logs in at the versions to a server whose script is running (it starts with
    // gametest::enterGame) and waits until online; the login's events and log are cleared.
    void enter(gametest::GameTestServer& server, uint16_t clientVersion, uint16_t protocolVersion);
    // Logs out and waits until the protocol is gone.
    void leave();

private:
    // Why the game refuses the rows' actions, if it does.
    enum class Refusal
    {
        None,
        Dead,
        ConnectionDown
    };
    void runSession(const std::vector<const CommandRow*>& rows, Refusal refusal);
};

} // namespace commandtable
