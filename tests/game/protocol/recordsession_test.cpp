// Recording a whole game session against the scripted game server and playing it back: the
// record holds no login and begins with the server's first message as the game read it (no
// size word, padding or other head), the replay raises the session's Lua events again in order
// and ends without a connection error; a logout ends a replay, a second login meanwhile is
// refused, and record names that leave the records folder record and replay nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/protocol/gamelogin.h"
#include "game/protocol/recordfile.h"
#include "game/protocol/recordfolder.h"
#include "game/state/gamesessionenv.h"
#include "support/game_testserver.h"
#include "util/crypt.h"

namespace recordsession_test {

using gametest::GameTestServer;
using gametest::Profile;
using Strings = std::vector<std::string>;
using RecordBytes = std::vector<uint8_t>;
namespace msg = gametest::msg;

std::string hexOf(std::string_view text)
{
    std::string out;
    RecordFile::append(out, '<', 0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return out.substr(4, out.size() - 5); // "< 0 " ... "\n"
}

// The payloads of the record lines with the given direction.
Strings payloads(const std::string& text, RecordFile::Direction direction)
{
    Strings out;
    RecordFile::Reader reader(text);
    RecordFile::Entry entry;
    while (reader.next(entry))
        if (entry.direction == direction)
            out.emplace_back(entry.payload);
    return out;
}

class RecordSessionTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1600);
        const auto& key = gametest::rsaTestKey();
        g_crypt.rsaSetPublicKey(key.n, key.e);
        g_lua.loadFunction(R"(
            for _, name in ipairs({'onServerError', 'onClientEvent'}) do
                g_game[name] = function(...) record(name, ...) end
            end
            LocalPlayer.onCreate = function(self) record('LocalPlayer.onCreate') end
        )",
                           "more events");
        g_lua.safeCall();
    }

    static void useProfile(const Profile& p)
    {
        g_game.setClientVersion(p.clientVersion);
        g_game.setProtocolVersion(p.protocolVersion);
        for (const uint8_t f : p.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        clearEvents(); // the version changes
    }

    static void resetProfile()
    {
        for (int f = 0; f < Lmr::GameFeatureCount; ++f)
            g_game.disableFeature(static_cast<Lmr::GameFeature>(f));
        g_game.setClientVersion(0);
    }

    static bool has(const Strings& events, const std::string& event)
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    // Polls with the clock moving 10 ms a turn until the game has dropped its session.
    static bool untilSessionEnds(int ms = 8000)
    {
        return pollUntil(
            [] {
                advance(10);
                return !g_gameLogin.getProtocolGame();
            },
            ms);
    }

    recordtest::WorkFolder m_folder;
};

TEST_F(RecordSessionTest, ARecordedSessionReplaysTheSameEventsInOrder)
{
    const struct
    {
        const char* name;
        Profile profile;
    } cases[] = {
        {"1100, login in clear", {1100, 1100, {1}}},
        {"1100, challenge first", {1100, 1100, {1, 3}}},
        {"1100, challenge with its size word", {1100, 1100, {1, 3, 61}}},
        {"1281, world-name line, login in clear", {1281, 1281, {90}}},
        {"1281, world-name line, RSA, sequence numbers", {1281, 1281, {63, 90}}},
        {"1405, block layout", {1405, 1405, {63}}},
        {"1405, challenge in an unencrypted block", {1405, 1405, {3, 63}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useProfile(c.profile);
        GameTestServer server(c.profile);
        server.run([](GameTestServer& s) {
            if (s.profile().has(3))
                s.send({msg::challenge(s.profile(), 0x01020304, 7)});
            s.login();
            s.send({msg::login(s.profile(), 0x10000001, 75), msg::loginAdvice("welcome")});
            s.send({msg::enterGame()});
            s.expect(0xA0); // the fight modes at the game start
            s.send({msg::gmActions(s.profile(), 1), msg::bugReport(true)});
            s.send({msg::ping()});
            s.expect(0x1E);
            s.send({msg::serverError(3, "careful"), {0x9A}});
            s.expect(0x14);
            s.close();
        });
        g_gameLogin.loginWorld("12345", "secret", "Velm", "127.0.0.1", server.port(), "Aya", "tok", "sess", "live.rec");
        EXPECT_TRUE(has(events(), "LocalPlayer.onCreate")) << "a login creates its player";
        clearEvents();
        ASSERT_TRUE(pollUntil([] {
            advance(10);
            return has(events(), "onServerError 3 careful");
        }));
        // The session goes on, and what it recorded is on disk already: a client that dies now
        // keeps its recording.
        EXPECT_FALSE(payloads(recordtest::readText("records/live.rec"), RecordFile::Direction::Received).empty())
            << "the records wait for the session's end";
        g_game.safeLogout();
        ASSERT_TRUE(untilSessionEnds());
        EXPECT_TRUE(pollUntil([&] { return server.done(); }));
        EXPECT_EQ(server.failure(), "");
        const Strings live = events();
        EXPECT_EQ(live.back(), "onGameEnd");
        EXPECT_TRUE(has(live, "onGameStart"));

        // No line holds the login, the world-name line or the credentials.
        const std::string text = recordtest::readText("records/live.rec");
        const Strings sent = payloads(text, RecordFile::Direction::Sent);
        ASSERT_FALSE(sent.empty()) << text;
        EXPECT_EQ(sent.front().substr(0, 2), "a0") << "the first sent record is the message after the login";
        EXPECT_EQ(sent.back(), "14");
        for (const std::string& payload : sent)
            EXPECT_NE(payload.substr(0, 2), "0a") << payload;
        for (const char* secret : {"secret", "12345", "Velm\n", "sess", "tok"})
            EXPECT_EQ(text.find(hexOf(secret)), std::string::npos) << secret;
        // The first line is the server's first message as the game read it: the challenge
        // without the size word or block padding in front of it, else the login's.
        const Strings received = payloads(text, RecordFile::Direction::Received);
        ASSERT_GE(received.size(), 5u) << text;
        const auto firstMessage =
            c.profile.has(3) ? msg::challenge(c.profile, 0x01020304, 7)
                             : gametest::cat({msg::login(c.profile, 0x10000001, 75), msg::loginAdvice("welcome")});
        EXPECT_EQ(received.front(), hexOf({reinterpret_cast<const char*>(firstMessage.data()), firstMessage.size()}))
            << text;
        EXPECT_EQ(text.rfind("< ", 0), 0u) << "the server's first message is the first line";

        // The replay: the same events in the same order (its player raises no "onCreate"), and
        // no connection error; with no host and nothing sent, no warning about credentials in
        // clear.
        clearEvents();
        g_logger.clearHistory();
        g_gameLogin.playRecord("live.rec");
        EXPECT_EQ(g_game.getCharacterName(), "Player");
        EXPECT_EQ(g_game.getWorldName(), "Record");
        ASSERT_TRUE(g_game.getLocalPlayer());
        EXPECT_EQ(g_game.getLocalPlayer()->getName(), "Player");
        ASSERT_TRUE(untilSessionEnds());
        EXPECT_EQ(events(), live);
        EXPECT_FALSE(logged("Unable to open record file"));
        EXPECT_FALSE(logged("The login credentials go unencrypted"));
        resetProfile();
        clearEvents();
    }
}

// A session whose client pinged the server (feature 24) holds the server's answers: the live
// session takes each as the answer to its ping, and the replay, which pings nobody, passes over
// them instead of judging them unasked for.
TEST_F(RecordSessionTest, AReplayPassesOverRecordedPingAnswers)
{
    constexpr int kPings = 3;
    const Profile profile{1100, 1100, {1, 24}};
    useProfile(profile);
    g_game.setPingDelay(20);
    GameTestServer server(profile);
    server.run([](GameTestServer& s) {
        s.login();
        s.send({msg::login(s.profile(), 0x10000001, 75)});
        s.send({msg::enterGame()});
        s.expect(0xA0);
        s.send({msg::bugReport(true), {0x9A}});
        for (int i = 0; i < kPings; ++i) {
            s.expect(0x1D);
            s.send({{0x1E}});
        }
        s.send({msg::serverError(3, "pinged")});
        // The client pings again every 20 ms of its clock until it logs out.
        s.expectPassing(0x14, 0x1D);
        s.close();
    });
    g_gameLogin.loginWorld("12345", "secret", "Velm", "127.0.0.1", server.port(), "Aya", "tok", "sess", "pings.rec");
    ASSERT_TRUE(pollUntil([] {
        advance(10);
        return has(events(), "onServerError 3 pinged");
    })) << server.failure();
    g_game.safeLogout();
    ASSERT_TRUE(untilSessionEnds());
    EXPECT_TRUE(pollUntil([&] { return server.done(); }));
    EXPECT_EQ(server.failure(), "");
    EXPECT_FALSE(logged("Got an invalid ping from server"));

    g_logger.clearHistory();
    clearEvents();
    g_gameLogin.playRecord("pings.rec");
    ASSERT_TRUE(untilSessionEnds());
    EXPECT_TRUE(has(events(), "onServerError 3 pinged")) << testing::PrintToString(events());
    EXPECT_FALSE(logged("Got an invalid ping from server"));
    resetProfile();
}

TEST_F(RecordSessionTest, ALogoutEndsTheReplayAndASecondLoginIsRefusedMeanwhile)
{
    const Profile profile{1100, 1100, {}};
    useProfile(profile);
    std::string text;
    const auto add = [&text](char direction, int64_t time, const RecordBytes& bytes) {
        RecordFile::append(text, direction, time, bytes.data(), bytes.size());
    };
    add('<', 0, gametest::cat({msg::login(profile, 7), msg::enterGame()}));
    add('>', 5, {0xA0, 1, 1, 0});
    add('<', 5000, msg::gmActions(profile, 1));
    recordtest::writeText("records/hand.rec", text);

    g_gameLogin.playRecord("hand.rec");
    advance(50);
    ASSERT_TRUE(pollUntil([] { return has(events(), "onGameStart"); }));
    EXPECT_TRUE(g_game.isOnline());
    EXPECT_FALSE(g_gameLogin.getProtocolGame()->isConnected()) << "a replay has no connection";
    for (const auto& attempt : std::vector<std::function<void()>>{
             [] { g_gameLogin.playRecord("hand.rec"); },
             [] { g_gameLogin.loginWorld("a", "b", "W", "127.0.0.1", 7171, "Bea", "", "", ""); }}) {
        try {
            attempt();
            ADD_FAILURE() << "a second login while replaying went through";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Unable to login into a world while already online or logging.");
        }
    }
    EXPECT_EQ(g_game.getCharacterName(), "Player");

    clearEvents();
    g_game.safeLogout();
    // The end reaches the session in the next network poll, with the clock standing still.
    Connection::poll();
    EXPECT_FALSE(g_gameLogin.getProtocolGame());
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_EQ(events(), Strings{"onGameEnd"});
    advance(6000);
    Connection::poll();
    EXPECT_EQ(events(), Strings{"onGameEnd"}) << "nothing of the record arrives after the logout";
}

// A message too long for the input buffer is skipped with an error line; the replay goes on.
TEST_F(RecordSessionTest, AnOversizedRecordIsSkippedAndTheReplayGoesOn)
{
    const Profile profile{1100, 1100, {}};
    useProfile(profile);
    std::string text;
    const auto add = [&text](int64_t time, const RecordBytes& bytes) {
        RecordFile::append(text, '<', time, bytes.data(), bytes.size());
    };
    add(0, msg::login(profile, 7));
    RecordBytes oversized = msg::loginAdvice("x");
    oversized.resize(70'000, 0x9A);
    add(10, oversized);
    add(20, msg::loginAdvice("after"));
    recordtest::writeText("records/big.rec", text);

    g_gameLogin.playRecord("big.rec");
    ASSERT_TRUE(untilSessionEnds());
    EXPECT_EQ(events(), (Strings{"onLogin", "onLoginAdvice after"}));
    EXPECT_TRUE(logged("Skipping a recorded message of 70000 bytes"));
}

TEST_F(RecordSessionTest, RecordNamesThatLeaveTheFolderRecordAndReplayNothing)
{
    const Profile profile{1100, 1100, {}};
    useProfile(profile);
    for (const std::string& name : {std::string("../outside.rec"), (m_folder.path() / "abs.rec").string()}) {
        SCOPED_TRACE(name);
        g_logger.clearHistory();
        GameTestServer server(profile);
        server.run([](GameTestServer& s) {
            s.login();
            s.send({msg::login(s.profile(), 7)});
        });
        g_gameLogin.loginWorld("12345", "secret", "W", "127.0.0.1", server.port(), "Aya", "", "", name);
        EXPECT_TRUE(logged("Refusing to record to"));
        // The login goes on, unrecorded.
        EXPECT_TRUE(pollUntil([] { return has(events(), "onLogin"); }));
        EXPECT_TRUE(pollUntil([&] { return server.done(); }));
        g_game.forceLogout();
        g_game.cancelLogin();
        clearEvents();

        // Such a replay is empty: it starts, ends in its first pass, raises no error event.
        g_logger.clearHistory();
        recordtest::writeText(m_folder.path() / "outside.rec", "< 0 17\n");
        g_gameLogin.playRecord(name);
        EXPECT_TRUE(logged("Refusing to play the record"));
        ASSERT_TRUE(g_gameLogin.getProtocolGame());
        advance(49);
        Connection::poll();
        EXPECT_TRUE(g_gameLogin.getProtocolGame());
        advance(1);
        EXPECT_TRUE(pollUntil([] { return !g_gameLogin.getProtocolGame(); }, 1000));
        EXPECT_EQ(events(), Strings{});
        std::filesystem::remove(m_folder.path() / "outside.rec");
    }
    // Nothing was written anywhere: the folder holds no file, its parent none of these names.
    EXPECT_EQ(m_folder.files(), Strings{});
    EXPECT_FALSE(std::filesystem::exists(m_folder.path().parent_path() / "outside.rec"));
}

TEST_F(RecordSessionTest, AMissingRecordGivesAnEmptyReplay)
{
    useProfile({1100, 1100, {}});
    g_gameLogin.playRecord("missing.rec");
    EXPECT_TRUE(logged("Unable to open record file 'records/missing.rec'"));
    ASSERT_TRUE(g_gameLogin.getProtocolGame());
    advance(50);
    EXPECT_TRUE(pollUntil([] { return !g_gameLogin.getProtocolGame(); }, 1000));
    EXPECT_EQ(events(), Strings{});
}

} // namespace recordsession_test
