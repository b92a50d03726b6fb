/*
 * Runs rows of Lua commands against a scripted loopback server and compares the bytes sent, the
 * log lines and the recorded events with what each row lists. A small Lua chunk does the
 * recording: it answers lookups of absent "on..." fields of g_game with a recorder and turns
 * errors into text. The online, dead and connection-down modes group rows by version pair and go
 * through the same session routine, while the offline mode calls the rows with no server. The
 * modes share the global g_game, g_gameLogin and g_logger, so each must put versions, features,
 * events and log history back before the next begins.
 */
#include "game/protocol/gamelogin.h"
#include "support/game_commandtable.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "bindings/bindings.h"
#include "util/crypt.h"

namespace commandtable {

namespace {

// Every "on..." field read from g_game records the event; the chunk runner records what a
// chunk returns and answers its error text.
constexpr const char* CommandTableLua = R"lua(
setmetatable(g_game, {__index = function(_, key)
    if type(key) == 'string' and key:sub(1, 2) == 'on' then
        return function(...) record(key, ...) end
    end
end})
local function commandTablePack(...) return {n = select('#', ...), ...} end
function commandTableRun(code)
    local f, err = loadstring(code, '=row')
    if not f then return 'syntax: ' .. tostring(err) end
    local r = commandTablePack(pcall(f))
    if not r[1] then return tostring(r[2]) end
    if r.n > 1 then record('return', unpack(r, 2, r.n)) end
    return ''
end
)lua";

// The message that closes a session's rows: a channel-list request, sent by the protocol
// itself (no command's guard in the way).
constexpr uint8_t CommandTableMarker = 0x97;

std::string commandTableRowName(const CommandRow& row)
{
    return fmt::format("{} (client {}, protocol {})", row.call, row.clientVersion,
                       row.protocolVersion ? row.protocolVersion : row.clientVersion);
}

// The messages of a row's expected text, split at '|'.
std::vector<nettest::Bytes> commandTableBodies(const std::string& expected)
{
    // "F4 | CF" gives {F4} and {CF}: the first '|' is at 3, so the next piece starts at 4. Blank
    // pieces are dropped, so each body returned has a first byte to read.
    std::vector<nettest::Bytes> bodies;
    size_t start = 0;
    while (start < expected.size()) {
        // The clamp ends the loop at the last piece: with no '|' left, find answers npos, and npos
        // + 1 would wrap start back to 0.
        const size_t end = std::min(expected.find('|', start), expected.size());
        nettest::Bytes body = hexBytes(std::string_view(expected).substr(start, end - start));
        if (!body.empty())
            bodies.push_back(std::move(body));
        start = end + 1;
    }
    return bodies;
}

} // namespace

nettest::Bytes hexBytes(std::string_view text)
{
    nettest::Bytes out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Two characters make one byte; text that is no hex number makes std::stoi throw.
        out.push_back(uint8_t(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Always two upper-case digits a byte, so bodies compared as text match exactly when their bytes
// do, and a mismatch prints readably.
std::string hexText(const nettest::Bytes& bytes)
{
    std::string out;
    for (const uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += fmt::format("{:02X}", b);
    }
    return out;
}

void CommandTableTest::SetUp()
{
    GameSessionTest::SetUp();
    g_gameConfig.setLastSupportedVersion(1600);
    const auto& key = gametest::rsaTestKey();
    g_crypt.rsaSetPublicKey(key.n, key.e);
    registerGameBindings();
    // setmetatable needs the g_game table to exist, so the chunk comes after the registration. Its
    // __index answers only for absent fields: a handler really set on g_game is called instead and
    // records nothing here.
    luachunks::run(CommandTableLua);
    // Last, so that lines logged by the set-up are not charged to the first row.
    g_logger.clearHistory();
}

void CommandTableTest::TearDown()
{
    setFeatures({});
    GameSessionTest::TearDown();
}

// One argument in, one string out. Errors inside the chunk are caught by its own pcall and come
// back as text, and one that does not compile comes back as "syntax: ...".
std::string CommandTableTest::runLua(const std::string& code)
{
    g_lua.getGlobal("commandTableRun");
    g_lua.pushString(code);
    g_lua.safeCall(1, 1);
    return g_lua.popString();
}

std::vector<std::string> CommandTableTest::luaEvents() { return events(); }

void CommandTableTest::clearLuaEvents() { clearEvents(); }

std::vector<std::string> CommandTableTest::logLines()
{
    std::vector<std::string> lines;
    for (const auto& line : g_logger.getHistory())
        lines.push_back(line.message);
    return lines;
}

void CommandTableTest::setFeatures(const std::vector<int>& features)
{
    // Everything off first, so that no feature of the row before stays on.
    for (int f = 0; f < Lmr::GameFeatureCount; ++f)
        g_game.disableFeature(Lmr::GameFeature(f));
    for (const int f : features)
        g_game.enableFeature(Lmr::GameFeature(f));
}

void CommandTableTest::enter(gametest::GameTestServer& server, uint16_t clientVersion, uint16_t protocolVersion)
{
    setFeatures({});
    g_game.setClientVersion(clientVersion);
    g_game.setProtocolVersion(protocolVersion);
    g_gameLogin.loginWorld("12345", "secret", "Velm", "127.0.0.1", server.port(), "Aya", "", "", "");
    // A failed ASSERT leaves only this function, so the caller has to check for it before going
    // on.
    ASSERT_TRUE(pollUntil([] { return g_game.isOnline(); })) << server.failure();
    ASSERT_TRUE(g_gameLogin.getProtocolGame());
    clearEvents();
    g_logger.clearHistory();
}

void CommandTableTest::leave()
{
    g_game.forceLogout();
    // The versions are reset only once the protocol is gone, so the session ends under the
    // versions it ran with.
    ASSERT_TRUE(pollUntil([] { return !g_gameLogin.getProtocolGame(); }));
    setFeatures({});
    g_game.setClientVersion(0);
    g_game.setProtocolVersion(0);
    clearEvents();
    g_logger.clearHistory();
}

void CommandTableTest::runTable(const std::vector<CommandRow>& rows)
{
    {
        SCOPED_TRACE("online");
        runOnline(rows);
    }
    {
        SCOPED_TRACE("offline");
        runOffline(rows);
    }
    {
        SCOPED_TRACE("dead");
        runDead(rows);
    }
    {
        SCOPED_TRACE("connection down");
        runConnectionDown(rows);
    }
}

void CommandTableTest::runOnline(const std::vector<CommandRow>& rows)
{
    // Rows of one version pair, in table order, share a session.
    std::map<std::pair<uint16_t, uint16_t>, std::vector<const CommandRow*>> sessions;
    // A protocol version of 0 is resolved in the key, so rows written (1100, 0) and (1100, 1100)
    // share a session. The map holds pointers into `rows`, which must stay unchanged until the
    // sessions have run.
    for (const CommandRow& row : rows)
        sessions[{row.clientVersion, row.protocolVersion ? row.protocolVersion : row.clientVersion}].push_back(&row);
    for (const auto& [versions, sessionRows] : sessions)
        runSession(sessionRows, Refusal::None);
}

void CommandTableTest::runDead(const std::vector<CommandRow>& rows)
{
    std::map<std::pair<uint16_t, uint16_t>, std::vector<const CommandRow*>> sessions;
    for (const CommandRow& row : rows)
        sessions[{row.clientVersion, row.protocolVersion ? row.protocolVersion : row.clientVersion}].push_back(&row);
    for (const auto& [versions, sessionRows] : sessions)
        runSession(sessionRows, Refusal::Dead);
}

void CommandTableTest::runConnectionDown(const std::vector<CommandRow>& rows)
{
    std::map<std::pair<uint16_t, uint16_t>, std::vector<const CommandRow*>> sessions;
    for (const CommandRow& row : rows)
        sessions[{row.clientVersion, row.protocolVersion ? row.protocolVersion : row.clientVersion}].push_back(&row);
    for (const auto& [versions, sessionRows] : sessions)
        runSession(sessionRows, Refusal::ConnectionDown);
}

void CommandTableTest::runSession(const std::vector<const CommandRow*>& rows, Refusal refusal)
{
    // True for both refusals, a closed connection as well as a death: either way the rows must
    // stay silent.
    const bool dead = refusal != Refusal::None;
    const uint16_t clientVersion = rows.front()->clientVersion;
    const uint16_t protocolVersion = rows.front()->protocolVersion ? rows.front()->protocolVersion : clientVersion;
    SCOPED_TRACE(fmt::format("client {} protocol {}", clientVersion, protocolVersion));

    std::vector<nettest::Bytes> expected;
    if (!dead)
        for (const CommandRow* row : rows)
            for (nettest::Bytes& body : commandTableBodies(row->expected))
                expected.push_back(std::move(body));
    // The marker cannot arrive over a closed connection, so the script must not wait for it there.
    if (refusal != Refusal::ConnectionDown)
        expected.push_back({CommandTableMarker});

    gametest::GameTestServer server(gametest::Profile{clientVersion, protocolVersion, {}});
    // The script waits by the first byte of each body; the whole bodies are compared after the
    // rows have run.
    server.run([expected](gametest::GameTestServer& s) {
        gametest::enterGame(s);
        for (const nettest::Bytes& body : expected)
            s.expect(body[0]);
    });
    // A failed assertion returns early: the session still ends, so the next mode starts
    // offline.
    struct SessionEnd
    {
        // Declared after `server`, so it is destroyed first and the logout still has a server at
        // the other end.
        ~SessionEnd()
        {
            // After a normal leave() the protocol is already gone and nothing is left to do.
            if (!g_gameLogin.getProtocolGame())
                return;
            g_game.forceLogout();
            if (!pollUntil([] { return !g_gameLogin.getProtocolGame(); }))
                g_game.cancelLogin();
        }
    } sessionEnd;
    enter(server, clientVersion, protocolVersion);
    // HasFatalFailure covers the whole test so far: a fatal failure in an earlier session ends the
    // later ones here too.
    if (HasFatalFailure())
        return;
    const ProtocolGamePtr protocol = g_gameLogin.getProtocolGame();
    if (refusal == Refusal::Dead)
        g_game.processDeath(0, 0);
    // Closed on the client's side without the game hearing of it: still online, the
    // protocol kept, its connection gone.
    if (refusal == Refusal::ConnectionDown)
        protocol->disconnect();
    // Checks that the mode is really in place. Refused modes are still online, so a silent row is
    // due to the refusal and not to a lost session.
    ASSERT_EQ(g_game.canPerformGameAction(), !dead);
    ASSERT_TRUE(g_game.isOnline());

    for (const CommandRow* row : rows) {
        SCOPED_TRACE(commandTableRowName(*row));
        setFeatures(row->features);
        if (row->prepare)
            row->prepare();
        // Cleared after prepare, so what the preparation raises or logs does not count as the
        // call's.
        clearEvents();
        g_logger.clearHistory();
        EXPECT_EQ(runLua(row->call), "");
        const std::vector<std::string> lines = logLines();
        if (dead || row->log.empty()) {
            EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
        } else {
            bool found = false;
            // Part of one line is enough, and other lines may stand beside it.
            for (const std::string& line : lines)
                found = found || line.find(row->log) != std::string::npos;
            EXPECT_TRUE(found) << "no line with \"" << row->log << "\" in " << testing::PrintToString(lines);
        }
        if (dead) {
            std::vector<std::string> got;
            // A refused call may still return a value, so "return false" is skipped while any
            // "on..." event counts as a failure.
            for (const std::string& event : events())
                if (event.rfind("return", 0) != 0)
                    got.push_back(event);
            EXPECT_EQ(got, std::vector<std::string>{});
        } else {
            // Online the match is exact and in order, return lines included: a call that returns
            // true needs "return true" among the row's events.
            EXPECT_EQ(events(), row->events);
        }
        Connection::poll();
    }
    if (refusal == Refusal::ConnectionDown) {
        // Nothing can arrive without a connection: the server saw the login and the game start only.
        EXPECT_TRUE(pollUntil([&] { return server.done(); }, 8000));
        EXPECT_EQ(server.failure(), "");
        EXPECT_EQ(server.clientMessages().size(), 2u);
        leave();
        return;
    }
    // Nothing the rows queued may stay behind the marker.
    setFeatures({});
    // Sent on the protocol directly, so it goes out for a dead player too. It is the last message
    // the script waits for, so once the server is done, whatever the rows sent before it has
    // arrived.
    protocol->sendRequestChannels();
    EXPECT_TRUE(pollUntil([&] { return server.done(); }, 8000));
    EXPECT_EQ(server.failure(), "");

    // The login packet and the game start's fight modes come first.
    std::vector<nettest::Bytes> got = server.clientMessages();
    // Erasing two messages from a shorter list would run past its end.
    ASSERT_GE(got.size(), 2u);
    got.erase(got.begin(), got.begin() + 2);
    size_t next = 0;
    if (!dead) {
        for (const CommandRow* row : rows) {
            for (const nettest::Bytes& body : commandTableBodies(row->expected)) {
                // Keeps the index in range. When a row sends too little, the messages after it
                // move up, the marker included, and are compared with the wrong bodies, so the
                // first mismatch is the one to read.
                ASSERT_LT(next, got.size()) << commandTableRowName(*row) << " sent too little";
                EXPECT_EQ(hexText(got[next]), hexText(body)) << commandTableRowName(*row);
                ++next;
            }
        }
    }
    std::vector<std::string> shown;
    for (const nettest::Bytes& body : got)
        shown.push_back(hexText(body));
    // The one extra is the marker. Rows expecting "F4 | CF" and "D4 01" leave next at 3, so 4
    // messages must have come; for a dead player next stays 0 and the marker must be alone.
    ASSERT_EQ(got.size(), next + 1) << "more messages than rows: " << testing::PrintToString(shown);
    EXPECT_EQ(got.back(), nettest::Bytes{CommandTableMarker});
    leave();
}

void CommandTableTest::runOffline(const std::vector<CommandRow>& rows)
{
    // A session left over from another mode would let the calls through and make this one
    // meaningless.
    ASSERT_FALSE(g_gameLogin.getProtocolGame());
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(commandTableRowName(row));
        setFeatures(row.features);
        // No login sets the versions here, so each row sets its own before prepare and the call.
        g_game.setClientVersion(row.clientVersion);
        g_game.setProtocolVersion(row.protocolVersion ? row.protocolVersion : row.clientVersion);
        if (row.prepare)
            row.prepare();
        clearEvents();
        g_logger.clearHistory();
        EXPECT_EQ(runLua(row.call), "");
        // Must be empty even for a row that names a log line, since that text belongs to the
        // online call.
        EXPECT_EQ(logLines(), std::vector<std::string>{});
        std::vector<std::string> got;
        for (const std::string& event : events())
            if (event.rfind("return", 0) != 0)
                got.push_back(event);
        EXPECT_EQ(got, std::vector<std::string>{});
    }
    setFeatures({});
    // Back to the values leave() sets, so the next mode starts from the same state.
    g_game.setClientVersion(0);
    g_game.setProtocolVersion(0);
    clearEvents();
}

} // namespace commandtable
