// The game session's dispatcher and its login: server messages split and dispatched, Lua's
// "onOpcode", unhandled opcodes, errors and "packet.log", the skipped records, the login and
// session messages, and whole logins against the scripted game server on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/state/gamesessionenv.h"
#include "game/things/thingtypemanager.h"
#include "net/inputmessage.h"
#include "support/textfile.h"
#include "support/game_feed.h"
#include "support/loghistory.h"
#include "support/game_testserver.h"
#include "support/resourcescope.h"
#include "util/crypt.h"
#include "util/stats.h"

namespace protocolgame_test {

using gametest::Bytes;
using gametest::GameTestServer;
using gametest::Profile;
using gametest::wire;
using loghistory::loggedAt;
using Strings = std::vector<std::string>;
namespace msg = gametest::msg;

Bytes join(std::initializer_list<Bytes> parts) { return gametest::cat(parts); }

// The statistics table of the dispatched opcodes.
constexpr int OpcodeStatsTable = 6;

class ProtocolGameTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1600);
        g_lua.registerBoundClass<InputMessage, LuaObject>();
        g_lua.loadFunction(R"(
            for _, name in ipairs({'onServerError', 'onClientEvent', 'onStoreInit'}) do
                g_game[name] = function(...) record(name, ...) end
            end
            LocalPlayer.onTakeScreenshot = function(self, kind) record('screenshot', kind) end
            ProtocolGame.onExtendedOpcode = function(self, opcode, buffer) record('extended', opcode, buffer) end
        )",
                           "protocol recorder");
        g_lua.safeCall();
        // Loopback sessions must reach the scripted server itself.
        ASSERT_TRUE(!Protocol::getRelayTransport() || !Protocol::getRelayTransport()->isActive());
    }

    void TearDown() override
    {
        clearOpcodeHandler();
        GameSessionTest::TearDown();
    }

    // A native "onOpcode" for every protocol object; it gets the opcode and returns what
    // `handler` answers (nothing when it answers nullopt).
    static void setOpcodeHandler(std::function<std::optional<bool>(int opcode)> handler)
    {
        g_lua.getGlobal("ProtocolGame");
        g_lua.pushCppFunction([handler](LuaInterface* lua) {
            const int opcode = int(lua->toInteger(2));
            const auto answer = handler(opcode);
            if (!answer)
                return 0;
            lua->pushBoolean(*answer);
            return 1;
        });
        g_lua.setField("onOpcode", -2);
        g_lua.pop(1);
    }
    static void setOpcodeHandlerLua(const std::string& body)
    {
        g_lua.loadFunction("ProtocolGame.onOpcode = function(self, opcode, msg) " + body + " end", "onOpcode");
        g_lua.safeCall();
    }
    static void clearOpcodeHandler()
    {
        g_lua.loadFunction("ProtocolGame.onOpcode = nil", "onOpcode");
        g_lua.safeCall();
    }

    // A session logged in to a plain loopback server, for feeding messages straight to the
    // dispatcher.
    ProtocolGamePtr session(uint16_t clientVersion = 1100)
    {
        g_game.setClientVersion(clientVersion);
        g_game.setProtocolVersion(clientVersion);
        m_server = std::make_unique<nettest::NetTestServer>();
        login(*m_server);
        clearEvents();
        g_logger.clearHistory();
        return g_gameLogin.getProtocolGame();
    }

    // The same with the game started (by an opcode that reads nothing).
    ProtocolGamePtr startedSession(uint16_t clientVersion = 1100)
    {
        const auto protocol = session(clientVersion);
        protocol->parseMessage(wire({0x9A}));
        clearEvents();
        return protocol;
    }

    std::unique_ptr<nettest::NetTestServer> m_server;
};

// ---- dispatch ----

TEST_F(ProtocolGameTest, MessagesOfOneNetworkMessageAreDispatchedInOrder)
{
    const auto protocol = session();
    protocol->parseMessage(wire(join({msg::loginAdvice("a"), msg::loginWait("w", 3), msg::sessionEnd(2)})));
    EXPECT_EQ(events(), (Strings{"onLoginAdvice a", "onLoginWait w 3", "onSessionEnd 2"}));
}

// The first server message of a network message has no previous opcode: either line says so.
TEST_F(ProtocolGameTest, TheFirstOpcodeHasNoPrevious)
{
    struct Case
    {
        Bytes message;
        const char* text;
    };
    const Case cases[] = {
        {{0x0C, 1, 2}, "Unhandled opcode 0x0C (12) with 2 unread bytes; previous opcode: none;"},
        {{0x16, 1, 0, 'w'}, "last opcode: 0x16 (22), prev opcode: none,"},
    };
    const auto protocol = session();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_logger.clearHistory();
        protocol->parseMessage(wire(c.message));
        EXPECT_TRUE(logged(c.text));
    }
}

// A server repeating one unknown opcode or one faulty message gets a bounded number of lines
// per window of the clock; the first line after the window says how many were left out. Each
// opcode is a kind of its own, so another opcode's line still comes at once.
TEST_F(ProtocolGameTest, RepeatedOpcodeErrorsAreLoggedAtABoundedRate)
{
    struct Case
    {
        Bytes message;
        const char* text;
        Bytes other;
        const char* otherText;
    };
    const Case cases[] = {
        {{0x0C, 1, 2}, "Unhandled opcode 0x0C (12)", {0x0D, 1}, "Unhandled opcode 0x0D (13)"},
        {{0x16, 1, 0, 'w'}, "last opcode: 0x16 (22)", {0x14, 9, 0, 'x'}, "last opcode: 0x14 (20)"},
        // A login challenge after the login: six bytes, one refused answer each.
        {{0x1F, 1, 2, 3, 4, 5}, "The login packet was already sent", {0x0D, 1}, "Unhandled opcode 0x0D (13)"},
    };
    constexpr int kRepeats = 100;
    const auto protocol = session();
    const auto count = [](const char* text) {
        int n = 0;
        for (const auto& line : g_logger.getHistory())
            n += line.message.find(text) != std::string::npos;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_protocolErrorLog.clear();
        g_logger.clearHistory();
        for (int i = 0; i < kRepeats; ++i)
            protocol->parseMessage(wire(c.message));
        EXPECT_EQ(count(c.text), ProtocolErrorLog::BURST);
        protocol->parseMessage(wire(c.other));
        EXPECT_EQ(count(c.otherText), 1);

        advance(ProtocolErrorLog::WINDOW_MS);
        g_logger.clearHistory();
        protocol->parseMessage(wire(c.message));
        EXPECT_EQ(count(c.text), 1);
        EXPECT_TRUE(logged(fmt::format("({} more like it left out)", kRepeats - ProtocolErrorLog::BURST)));
    }
}

// A new login's faults are its own: what the last session used up of a kind's window does not
// silence the next session's first line of that kind. The session clears the counts through the
// hook the error log installs; a program where the hook went missing keeps them.
TEST_F(ProtocolGameTest, ANewLoginCountsTheProtocolsLinesAfresh)
{
    constexpr int kRepeats = 100;
    const Bytes unknown{0x0C, 1, 2};
    const auto count = [] {
        int n = 0;
        for (const auto& line : g_logger.getHistory())
            n += line.message.find("Unhandled opcode 0x0C (12)") != std::string::npos;
        return n;
    };
    const auto first = session();
    for (int i = 0; i < kRepeats; ++i)
        first->parseMessage(wire(unknown));
    ASSERT_EQ(count(), ProtocolErrorLog::BURST);

    g_game.cancelLogin();
    ASSERT_FALSE(g_gameLogin.getProtocolGame());
    const auto second = session();
    second->parseMessage(wire(unknown));
    EXPECT_EQ(count(), 1) << "the clock stood still, so only a reset lets the line through";
    EXPECT_FALSE(logged("more like it left out"));
}

// While statistics run, every dispatched opcode is a record of table 6 named by its number in
// decimal and hex; the opcode whose handler failed is not recorded.
TEST_F(ProtocolGameTest, StatisticsRecordsAreNamedByOpcode)
{
    const auto protocol = session();
    // Each opcode takes over a millisecond (Lua declines it after a pause), so the records
    // have a duration and enter the report.
    setOpcodeHandler([](int) -> std::optional<bool> {
        std::this_thread::sleep_for(std::chrono::microseconds(1100));
        return false;
    });
    g_stats.clear(OpcodeStatsTable);
    g_stats.resume();
    protocol->parseMessage(wire(join({{0x9A}, msg::bugReport(true), msg::bugReport(false), {0x16, 1, 0, 'w'}})));
    g_stats.pause();
    const std::string report = g_stats.get(OpcodeStatsTable, 100, false);
    g_stats.clear(OpcodeStatsTable);
    EXPECT_NE(report.find("\n154 (0x9A)|1|"), std::string::npos) << report;
    EXPECT_NE(report.find("\n26 (0x1A)|2|"), std::string::npos) << report;
    EXPECT_EQ(report.find("(0x16)"), std::string::npos) << report;
    EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 1);
}

TEST_F(ProtocolGameTest, UnhandledOpcodesSkipTheRestWithOneWarning)
{
    const auto protocol = startedSession();
    Bytes body{0x0C};
    for (int i = 0; i < 40; ++i)
        body.push_back(uint8_t(0xA0 + (i % 16)));
    // A bug-report message after it is not reached.
    body.push_back(0x1A);
    body.push_back(0x01);
    g_game.setCanReportBugs(false);
    protocol->parseMessage(wire(join({msg::loginAdvice("before"), body})));
    EXPECT_EQ(events(), Strings{"onLoginAdvice before"});
    EXPECT_FALSE(g_game.canReportBugs());
    ASSERT_EQ(loggedAt(Fw::LogWarning, "Unhandled opcode 0x0C (12) with 42 unread bytes; previous opcode: 0x15 (21)"),
              1);
    for (const auto& line : g_logger.getHistory()) {
        if (line.message.find("Unhandled opcode") == std::string::npos)
            continue;
        const std::string dump = line.message.substr(line.message.find("next bytes: ") + 12);
        EXPECT_EQ(dump.size(), 32u * 3) << dump;
    }
}

TEST_F(ProtocolGameTest, RowsThatReadNothingGoOnWithTheNextOpcode)
{
    struct Case
    {
        uint16_t client;
        uint8_t opcode;
    };
    for (const Case c : {Case{1100, 0x9A}, Case{1280, 0x8A}}) {
        SCOPED_TRACE(c.client);
        const auto protocol = session(c.client);
        g_game.setCanReportBugs(false);
        protocol->parseMessage(wire({c.opcode, 0x1A, 0x01}));
        EXPECT_TRUE(g_game.canReportBugs());
        EXPECT_EQ(loggedAt(Fw::LogWarning, "Unhandled"), 0);
        g_game.cancelLogin();
    }
}

TEST_F(ProtocolGameTest, TheFirstOpcodeAbove50StartsTheGameOnce)
{
    struct Case
    {
        bool pending;
        Bytes body;
        bool starts;
    };
    const Case cases[] = {
        {false, msg::extendedOpcode(0, ""), false}, // 0x32 is 50
        {false, {0x33}, true},
        {false, {0x9A, 0x9A, 0x9A}, true},
        {true, {0x9A}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.size());
        const auto protocol = session();
        if (c.pending)
            g_game.enableFeature(Lmr::GameFeature(35));
        protocol->parseMessage(wire(c.body));
        // A later message does not start it again, nor start it when 0x32 came first.
        protocol->parseMessage(wire(msg::extendedOpcode(0, "")));
        EXPECT_EQ(g_game.isOnline(), c.starts);
        int starts = 0;
        for (const auto& e : events())
            starts += e == "onGameStart";
        EXPECT_EQ(starts, c.starts ? 1 : 0);
        g_game.disableFeature(Lmr::GameFeature(35));
        g_game.forceLogout();
        g_game.cancelLogin();
    }
}

// ---- "onOpcode" ----

TEST_F(ProtocolGameTest, LuaTakesOrDeclinesOpcodes)
{
    // Lua takes 0x64 without reading: its next byte (0x15, a login advice) is the next opcode.
    // As the first opcode above 50, 0x64 starts the game before Lua sees it.
    {
        const auto protocol = session();
        setOpcodeHandler([](int opcode) -> std::optional<bool> { return opcode == 0x64; });
        protocol->parseMessage(wire(join({{0x64}, msg::loginAdvice("x")})));
        EXPECT_EQ(events(), (Strings{"onGameStart", "onLoginAdvice x"}));
        g_game.cancelLogin();
    }
    // Lua reads two bytes and declines: the handler reads from the byte after the opcode.
    {
        const auto protocol = session();
        InputMessagePtr message = wire(join({msg::loginWait("wait", 7)}));
        setOpcodeHandler([&](int) -> std::optional<bool> {
            message->getU16();
            message->setMessageSize(1);
            return false;
        });
        protocol->parseMessage(message);
        EXPECT_EQ(events(), Strings{"onLoginWait wait 7"});
        g_game.cancelLogin();
    }
    // Errors, no answer and junk: an error or no answer declines, anything else is true.
    struct Case
    {
        const char* body;
        Strings events;
    };
    const Case cases[] = {
        {"error('broken')", {"onLoginAdvice x"}}, {"", {"onLoginAdvice x"}},
        {"return nil", {"onLoginAdvice x"}},      {"return 1", {"onGameStart"}},
        {"return 'yes'", {"onGameStart"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto protocol = session();
        setOpcodeHandlerLua(c.body);
        // When Lua takes 0x15 it takes every byte after it as an opcode too: 01, 00 and 'x'
        // (0x78, which starts the game).
        protocol->parseMessage(wire(msg::loginAdvice("x")));
        EXPECT_EQ(events(), c.events);
        clearOpcodeHandler();
        g_game.forceLogout();
        g_game.cancelLogin();
    }
}

TEST_F(ProtocolGameTest, LuaLeavingTheReadPositionBackEndsTheMessage)
{
    const auto protocol = startedSession();
    InputMessagePtr message = wire(join({msg::loginAdvice("x"), msg::loginAdvice("y")}));
    int calls = 0;
    setOpcodeHandler([&](int) -> std::optional<bool> {
        ++calls;
        message->setBuffer(std::string("\x15\x01\x00z", 4));
        return true;
    });
    protocol->parseMessage(message);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(loggedAt(Fw::LogError, "ProtocolGame parse message exception"), 1);
}

// ---- errors ----

TEST_F(ProtocolGameTest, AFailingHandlerIsLoggedOnceAndRecordedInTheWriteDirectory)
{
    support::ResourceScope scope;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::remove(cwd / "packet.log");
    const auto protocol = startedSession();
    // The wait message lacks its seconds byte.
    protocol->parseMessage(wire(join({msg::loginAdvice("a"), {0x16, 0x01, 0x00, 'w'}})));
    EXPECT_EQ(events(), Strings{"onLoginAdvice a"});
    EXPECT_EQ(loggedAt(Fw::LogError, "ProtocolGame parse message exception"), 1);
    EXPECT_EQ(loggedAt(Fw::LogError, "last opcode: 0x16 (22), prev opcode: 0x15 (21)"), 1);

    std::ifstream file(scope.dir() / "packet.log");
    ASSERT_TRUE(file);
    std::string line;
    std::getline(file, line);
    EXPECT_NE(line.find("[EXCEPTION] 0 unread bytes"), std::string::npos) << line;
    EXPECT_NE(line.find("InputMessage eof reached"), std::string::npos) << line;
    std::string bytes;
    std::getline(file, bytes);
    EXPECT_FALSE(std::filesystem::exists(cwd / "packet.log"));
    // The guide's example record is this one.
    std::ifstream page(std::string(VELMORA_SOURCE_DIR) + "/docs/files.md");
    std::string example, exampleBytes;
    for (std::string text; std::getline(page, text);)
        if (text.rfind("    [EXCEPTION] ", 0) == 0) {
            example = text.substr(4);
            std::getline(page, exampleBytes);
            exampleBytes = exampleBytes.substr(std::min<size_t>(4, exampleBytes.size()));
        }
    EXPECT_EQ(example, line);
    EXPECT_EQ(exampleBytes, bytes);
    const std::string guide = support::readFile(std::string(VELMORA_SOURCE_DIR) + "/docs/files.md");
    const std::string rate = fmt::format("for each opcode at most {} in {} seconds", ProtocolErrorLog::BURST,
                                         ProtocolErrorLog::WINDOW_MS / 1000);
    EXPECT_NE(guide.find(rate), std::string::npos) << rate;

    // The next network message is read normally.
    protocol->parseMessage(wire(msg::loginAdvice("b")));
    EXPECT_EQ(events().back(), "onLoginAdvice b");
}

TEST_F(ProtocolGameTest, PacketLogIsCapped)
{
    support::ResourceScope scope;
    const auto log = scope.dir() / "packet.log";
    const auto old = scope.dir() / "packet.log.1";
    const auto protocol = session();
    // Each message fails at once and leaves 4000 unread bytes: the records show 256 of them.
    Bytes body{0x14, 0xFF, 0xFF};
    body.resize(4003, 0xAB);
    for (int i = 0; i < 1000; ++i) {
        g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
        protocol->parseMessage(wire(body));
    }
    EXPECT_LT(std::filesystem::file_size(log), 1024u * 1024u);
    {
        std::ifstream file(log);
        std::string record;
        std::getline(file, record);
        std::string bytes;
        std::getline(file, bytes);
        EXPECT_EQ(bytes.substr(0, 7), "Bytes: ");
        EXPECT_NE(bytes.find("... (3744 more)"), std::string::npos);
        EXPECT_LT(bytes.size(), 7u + 256u * 3u + 32u);
    }
    // The error line is cut the same way.
    for (const auto& line : g_logger.getHistory())
        EXPECT_LT(line.message.size(), 2000u);

    // At 1 MiB the file is moved aside, and only one old file is kept.
    std::ofstream(old) << "older";
    std::filesystem::resize_file(log, 1024u * 1024u);
    g_protocolErrorLog.clear();
    protocol->parseMessage(wire(body));
    EXPECT_EQ(std::filesystem::file_size(old), 1024u * 1024u);
    EXPECT_LT(std::filesystem::file_size(log), 2048u);
}

// A handler that ends the session: parsing stops after its message, the protocol survives
// the call, and nothing more is read.
TEST_F(ProtocolGameTest, AHandlerThatEndsTheSessionStopsTheParsing)
{
    const auto protocol = session();
    onEvent("onLoginError", [] { g_game.cancelLogin(); });
    const std::weak_ptr<ProtocolGame> weak = protocol;
    protocol->parseMessage(wire(join({msg::loginError("no"), msg::loginAdvice("late")})));
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(g_gameLogin.getProtocolGame());
    EXPECT_TRUE(protocol->isDisconnected());
}

TEST_F(ProtocolGameTest, AScriptMadeSessionHasNoLocalPlayer)
{
    const auto protocol = ProtocolGame::create();
    g_game.setClientVersion(1100);
    for (const Bytes& body : {msg::login(Profile{}, 7), msg::clientEvent(3, {})}) {
        g_logger.clearHistory();
        protocol->parseMessage(wire(body));
        EXPECT_EQ(loggedAt(Fw::LogError, "no local player"), 1);
    }
}

namespace brokenplayer {
// A local player whose id cannot be set with a program error: stands for any handler that
// fails with an error that is not the program's own.
class BrokenPlayer : public LocalPlayer
{
public:
    void setId(uint32_t) override { throw std::logic_error("broken player"); }
};
} // namespace brokenplayer

TEST_F(ProtocolGameTest, AnyStandardErrorEndsTheMessageLikeTheProgramsOwn)
{
    g_game.setClientVersion(1100);
    g_game.setProtocolVersion(1100);
    m_server = std::make_unique<nettest::NetTestServer>();
    g_gameLogin.loginWorld("acc", "pw", "W", "127.0.0.1", m_server->port(), "Aya", "", "", "");
    // The session takes the game's local player when it connects.
    g_game.setLocalPlayer(std::make_shared<brokenplayer::BrokenPlayer>());
    ASSERT_TRUE(
        pollUntil([] { return g_gameLogin.getProtocolGame() && g_gameLogin.getProtocolGame()->isConnected(); }));
    const auto protocol = g_gameLogin.getProtocolGame();
    // Started: before, the failure would end the login.
    protocol->parseMessage(wire({0x9A}));
    clearEvents();
    g_logger.clearHistory();
    protocol->parseMessage(wire(join({msg::login(Profile{}, 7), msg::loginAdvice("skipped")})));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(loggedAt(Fw::LogError, "broken player"), 1);
    protocol->parseMessage(wire(msg::loginAdvice("next")));
    EXPECT_EQ(events(), Strings{"onLoginAdvice next"});
}

// ---- skipped records ----

Bytes u16le(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes u32le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes zeros(size_t n) { return Bytes(n, 0); }
Bytes str(const std::string& s) { return join({u16le(uint16_t(s.size())), Bytes(s.begin(), s.end())}); }

struct Record
{
    const char* name;
    uint16_t client;
    std::vector<uint8_t> features;
    Bytes message;
};

std::vector<Record> skippedRecords()
{
    return {
        {"0x19", 1100, {}, {0x19, 1, 2}},
        {"0x61", 1100, {}, join({{0x61}, zeros(36)})},
        {"0x63", 1100, {}, join({{0x63}, u32le(3), {7, 7, 7}})},
        {"0x85 kind 1", 1100, {95}, {0x85, 1, 0, 0}},
        {"0x85 kind 3", 1100, {95}, {0x85, 3}},
        {"0x98", 1100, {}, join({{0x98}, zeros(5)})},
        {"0x9D", 1100, {}, join({{0x9D}, zeros(4)})},
        {"0x9E 1096", 1096, {}, {0x9E, 2, 5, 5, 9}},
        {"0x9E 1097", 1097, {}, {0x9E, 2, 5, 5}},
        {"0xA8", 1100, {}, {0xA8, 0}},
        {"0xAF 1200", 1200, {}, join({{0xAF}, zeros(16)})},
        {"0xBB kind 0", 1100, {}, join({{0xBB, 0, 0}, zeros(5)})},
        {"0xBB kind 1", 1100, {}, join({{0xBB, 0, 1}, zeros(4)})},
        {"0xBB kind 2", 1100, {}, join({{0xBB, 0, 2}, u16le(2), zeros(6), zeros(4)})},
        {"0xBB kind 3", 1100, {}, join({{0xBB, 0, 3}, u16le(1), zeros(3), zeros(4)})},
        {"0xBB kind 4", 1100, {}, join({{0xBB, 0, 4}, zeros(12)})},
        {"0xBB kind 5 1284", 1284, {}, join({{0xBB, 0, 5}, zeros(7), zeros(4)})},
        {"0xBB kind 5 1285", 1285, {}, join({{0xBB, 0, 5}, zeros(7), zeros(5)})},
        {"0xBB kind 7", 1100, {}, join({{0xBB, 0, 7}, zeros(4)})},
        {"0xC3 k 1", 1100, {}, join({{0xC3}, zeros(4), {1, 0, 0}})},
        {"0xC3 k 0", 1100, {}, join({{0xC3}, zeros(4), {0, 0}})},
        {"0xC6", 1100, {}, join({{0xC6}, zeros(15), u16le(2), zeros(8)})},
        {"0xC7 kind 0 empty", 1100, {}, join({{0xC7}, u16le(1), zeros(5), {0}, str(""), {0, 0}})},
        {"0xC7 kind 0 text flag",
         1100,
         {},
         join({{0xC7}, u16le(1), zeros(5), {0}, str("ab"), {1, 0}, zeros(12), zeros(8)})},
        {"0xC7 kind 0 text", 1100, {}, join({{0xC7}, u16le(1), zeros(5), {0}, str("ab"), {0, 0}, zeros(12)})},
        {"0xC7 kind 2", 1100, {}, join({{0xC7}, u16le(1), zeros(5), {2}, str("n"), zeros(4), {1, 0, 0}})},
        {"0xC7 kind 2 no f", 1100, {}, join({{0xC7}, u16le(1), zeros(5), {2}, str("n"), zeros(4), {0}})},
        {"0xC7 kind 3 no c no g",
         1100,
         {},
         join({{0xC7}, u16le(1), zeros(5), {3}, str("n"), zeros(4), {0}, zeros(4), str("m"), {0}, zeros(8), {0}})},
        {"0xC7 kind 9", 1100, {}, join({{0xC7}, u16le(1), zeros(5), {9}})},
        {"0xC7 kind 3",
         1100,
         {},
         join({{0xC7},
               u16le(1),
               zeros(5),
               {3},
               str("n"),
               zeros(4),
               {1, 0, 0},
               zeros(4),
               str("m"),
               {0},
               zeros(8),
               {1, 0, 0},
               {0}})},
        {"0xC7 kind 4 f", 1100, {}, join({{0xC7}, u16le(1), zeros(5), {4}, str("n"), zeros(4), {1}, zeros(7)})},
        {"0xC7 kind 4 no f", 1100, {}, join({{0xC7}, u16le(1), zeros(5), {4}, str("n"), zeros(4), {0}, zeros(4)})},
        {"0xC7 kind 1 and 0", 1100, {}, join({{0xC7}, u16le(2), zeros(5), {1}, zeros(5), {0}, str(""), {0, 0}})},
        {"0xD9", 1100, {}, {0xD9, 0, 0}},
        {"0xE1", 1100, {}, join({{0xE1}, zeros(5)})},
        {"0xE6", 1100, {97}, join({{0xE6}, zeros(4)})},
    };
}

// Each record is read exactly: a bug-report message after it applies; cut anywhere, it
// fails with one error and the message after it does not apply.
TEST_F(ProtocolGameTest, SkippedRecordsAreConsumedExactly)
{
    for (const Record& r : skippedRecords()) {
        SCOPED_TRACE(r.name);
        const auto protocol = session(r.client);
        for (const uint8_t f : r.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        g_game.setCanReportBugs(false);
        protocol->parseMessage(wire(join({r.message, msg::bugReport(true)})));
        EXPECT_TRUE(g_game.canReportBugs());
        EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 0);
        EXPECT_EQ(loggedAt(Fw::LogWarning, "Unhandled"), 0);
        for (size_t cut = 2; cut < r.message.size(); ++cut) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            g_logger.clearHistory();
            protocol->parseMessage(wire(Bytes(r.message.begin(), r.message.begin() + long(cut))));
            EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 1) << cut;
        }
        g_game.cancelLogin();
    }
}

// ---- session messages ----

TEST_F(ProtocolGameTest, FeaturesFromTheServer)
{
    const auto protocol = session();
    g_game.enableFeature(Lmr::GameFeature(40));
    protocol->parseMessage(wire(msg::features({{10, 1}, {200, 1}, {40, 0}, {137, 1}})));
    EXPECT_TRUE(g_game.getFeature(Lmr::GameFeature(10)));
    EXPECT_FALSE(g_game.getFeature(Lmr::GameFeature(40)));
    EXPECT_TRUE(g_game.getFeature(Lmr::GameFeature(137)));
    EXPECT_EQ(loggedAt(Fw::LogWarning, "game feature 200"), 1);
    EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 0);

    // A count the message cannot hold: the pairs read before the short read stay applied, in
    // wire order, and a pair cut in half applies nothing.
    struct Short
    {
        const char* name;
        Bytes body;
    };
    Bytes countTooLarge = msg::features({{11, 1}, {12, 1}});
    countTooLarge[1] = 5;
    Bytes cutPair = msg::features({{11, 1}, {12, 1}});
    cutPair.pop_back();
    for (const Short& c : {Short{"count too large", countTooLarge}, Short{"last pair cut", cutPair}}) {
        SCOPED_TRACE(c.name);
        g_game.disableFeature(Lmr::GameFeature(11));
        g_game.disableFeature(Lmr::GameFeature(12));
        g_logger.clearHistory();
        protocol->parseMessage(wire(c.body));
        EXPECT_TRUE(g_game.getFeature(Lmr::GameFeature(11)));
        EXPECT_EQ(g_game.getFeature(Lmr::GameFeature(12)), c.body.size() == countTooLarge.size());
        EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 1);
    }
}

TEST_F(ProtocolGameTest, GameMasterActionsByClientVersion)
{
    struct Case
    {
        uint16_t client;
        size_t flags;
    };
    for (const Case c : {Case{839, 32}, Case{849, 23}, Case{850, 20}, Case{1200, 0}}) {
        SCOPED_TRACE(c.client);
        const auto protocol = session(c.client);
        Profile profile;
        profile.clientVersion = c.client;
        protocol->parseMessage(wire(join({msg::gmActions(profile, 1), msg::bugReport(true)})));
        EXPECT_EQ(g_game.getGMActions().size(), c.flags);
        EXPECT_TRUE(g_game.canReportBugs());
        g_game.cancelLogin();
    }
}

TEST_F(ProtocolGameTest, LoginErrorTakesItsExtraByteOnlyWhenThere)
{
    for (const uint16_t client : {1522, 1523}) {
        SCOPED_TRACE(client);
        const auto protocol = session(client);
        protocol->parseMessage(wire(join({msg::loginError("bad"), {0x07}})));
        protocol->parseMessage(wire(msg::loginError("end")));
        if (client == 1523) {
            EXPECT_EQ(events(), (Strings{"onLoginError bad", "onLoginError end"}));
        } else {
            // 0x07 is read as an opcode of its own, which ends the login.
            EXPECT_EQ(events(), (Strings{"onLoginError bad",
                                         "onLoginError Could not read the server's message (opcode 0x07) before the "
                                         "game began: the game features set for this protocol may not match the "
                                         "server's.",
                                         "onLoginError end"}));
            EXPECT_EQ(loggedAt(Fw::LogWarning, "Unhandled opcode 0x07"), 1);
        }
        g_game.cancelLogin();
    }
}

TEST_F(ProtocolGameTest, ClientEvents)
{
    struct Case
    {
        uint16_t client;
        Bytes message;
        Strings events;
    };
    const Case cases[] = {
        {1520, {0x75, 9}, {"screenshot 9"}},
        {1521, {0x75, 1, 8}, {"screenshot 8"}},
        {1521, {0x75, 1, 9}, {"onClientEvent 1 9"}},
        {1521, join({{0x75, 2}, str("s")}), {"onClientEvent 2 s"}},
        {1521, {0x75, 4, 1, 2}, {"onClientEvent 4 513"}},
        {1521, {0x75, 5, 1, 2, 0}, {"onClientEvent 5 1 2"}},
        {1521, {0x75, 7, 2, 0, 3}, {"onClientEvent 7 2 3"}},
        {1521, join({{0x75, 8}, str("t"), {4}}), {"onClientEvent 8 t 4"}},
        {1521, join({{0x75, 9, 1, 0}, str("u"), {5}}), {"onClientEvent 9 1 u 5"}},
        {1521, join({{0x75, 10, 1, 0}, str("v")}), {"onClientEvent 10 1 v"}},
        {1521, {0x75, 11, 0xFF, 0xFF}, {"onClientEvent 11 65535"}},
        {1521, {0x75, 12, 3, 0}, {"onClientEvent 12 3"}},
        {1521, join({{0x75, 13}, u32le(70000)}), {"onClientEvent 13 70000"}},
        // An unknown type: its bytes are never read as server messages.
        {1521, join({{0x75, 14}, msg::loginAdvice("hidden")}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        const auto protocol = startedSession(c.client);
        protocol->parseMessage(wire(c.message));
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 0);
        g_game.forceLogout();
    }
}

TEST_F(ProtocolGameTest, ExtendedOpcodesFromTheServer)
{
    const auto protocol = startedSession();
    EXPECT_FALSE(protocol->isExtendedOpcodesEnabled());
    // 0 switches the extended opcodes on and 2 is a ping answer: neither reaches Lua.
    protocol->parseMessage(wire(join({msg::extendedOpcode(0, "x"), msg::extendedOpcode(2, "pong"),
                                      msg::extendedOpcode(9, "payload"), msg::serverError(3, "oops")})));
    EXPECT_TRUE(protocol->isExtendedOpcodesEnabled());
    EXPECT_EQ(events(), (Strings{"extended 9 payload", "onServerError 3 oops"}));
    EXPECT_EQ(loggedAt(Fw::LogError, "Got an invalid ping from server"), 1) << "2 went to the ping answer";
}

// Every session message cut anywhere after its opcode fails with one error line and changes
// nothing that a later message could not. Whole, each raises its event first, so that "a cut one
// raises nothing" is seen to mean something (it holds of any event the recorder does not hand
// on); the few that raise none say so.
TEST_F(ProtocolGameTest, TruncatedSessionMessagesFailOnce)
{
    Profile profile;
    profile.features = {36, 73};
    const struct
    {
        Bytes message;
        const char* event; // one the whole message raises; nullptr for none
    } cases[] = {
        {msg::login(profile, 7), "onLogin"},
        {msg::loginError("error"), "onLoginError"},
        {msg::loginAdvice("advice"), "onLoginAdvice"},
        {msg::loginWait("wait", 3), "onLoginWait"},
        {msg::challenge(profile, 1, 2), nullptr},
        {msg::sessionEnd(1), "onSessionEnd"},
        {msg::updateNeeded("sig"), "onUpdateNeeded"},
        {msg::features({{1, 1}, {2, 0}}), nullptr},
        {msg::extendedOpcode(5, "buf"), "extended"},
        {msg::gmActions(profile, 1), "onGMActions"},
        {msg::serverError(1, "text"), "onServerError"},
        {msg::bugReport(true), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(c.message[0]));
        {
            const auto whole = startedSession();
            for (const auto f : profile.features)
                g_game.enableFeature(Lmr::GameFeature(f));
            whole->parseMessage(wire(c.message));
            const Strings raised = events();
            if (c.event) {
                const auto named = [&c](const std::string& e) { return e.substr(0, e.find(' ')) == c.event; };
                EXPECT_TRUE(std::any_of(raised.begin(), raised.end(), named))
                    << "no recorder hands " << c.event << " on: " << testing::PrintToString(raised);
            } else {
                EXPECT_EQ(raised, Strings{});
            }
            g_game.forceLogout();
        }
        const auto protocol = startedSession();
        for (const auto f : profile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        for (size_t cut = 1; cut < c.message.size(); ++cut) {
            g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
            SCOPED_TRACE(testing::Message() << "cut at " << cut);
            g_logger.clearHistory();
            clearEvents();
            protocol->parseMessage(wire(Bytes(c.message.begin(), c.message.begin() + long(cut))));
            EXPECT_EQ(loggedAt(Fw::LogError, "parse message exception"), 1);
            EXPECT_TRUE(events().empty());
        }
        g_game.forceLogout();
    }
}

// ---- message modes ----

TEST_F(ProtocolGameTest, MessageModesFollowTheProtocolVersion)
{
    struct Case
    {
        uint16_t version;
        int mode;
        int toServer;
        int code;
        int fromServer;
    };
    const Case cases[] = {
        {1100, 19, 21, 21, 19},    {1100, 43, 255, 43, 41}, {1054, 38, 49, 39, 255}, {1000, 42, 42, 42, 42},
        {1000, 43, 255, 43, 255},  {850, 5, 6, 6, 4},       {850, 15, 14, 14, 15},   {800, 14, 11, 11, 15},
        {870, 4, 6, 11, 15},       {1036, 11, 12, 12, 11},  {1041, 51, 10, 10, 51},  {1100, 56, 52, 52, 56},
        {1100, 57, 255, 255, 255}, {1100, 255, 255, 0, 0},  {740, 5, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " mode " << c.mode);
        g_game.setProtocolVersion(c.version);
        EXPECT_EQ(ProtocolGame::translateMessageModeToServer(Lmr::MessageMode(c.mode)), c.toServer);
        EXPECT_EQ(ProtocolGame::translateMessageModeFromServer(uint8_t(c.code)), c.fromServer);
    }
    // Below 740 (the game refuses such versions, but for 0) the table is empty.
    for (const int version : {700, 0}) {
        if (version == 0)
            g_game.setProtocolVersion(0);
        else
            ProtocolGame::buildMessageModesMap(version);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(ProtocolGame::translateMessageModeToServer(Lmr::MessageMode(i)), 255);
            EXPECT_EQ(ProtocolGame::translateMessageModeFromServer(uint8_t(i)), 255);
        }
    }
    g_game.setProtocolVersion(1100);
    g_game.setProtocolVersion(860);
    EXPECT_EQ(ProtocolGame::translateMessageModeToServer(Lmr::MessageMode(56)), 255);
}

} // namespace protocolgame_test
