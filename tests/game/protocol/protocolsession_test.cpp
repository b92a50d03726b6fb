// Whole game sessions of the client against the scripted game server on loopback: the login
// packet and its RSA block, both frame layouts, XTEA and sequence numbers after the login,
// compressed server messages, the pending-game exchange, pings, and hostile servers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/state/gamesessionenv.h"
#include "net/inputmessage.h"
#include "support/game_testserver.h"
#include "util/crypt.h"

namespace protocolsession_test {

using gametest::Bytes;
using gametest::GameTestServer;
using gametest::Profile;
using Strings = std::vector<std::string>;
namespace msg = gametest::msg;

class ProtocolSessionTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1600);
        const auto& key = gametest::rsaTestKey();
        g_crypt.rsaSetPublicKey(key.n, key.e);
        ASSERT_TRUE(!Protocol::getRelayTransport() || !Protocol::getRelayTransport()->isActive());
    }

    // Sets the profile's versions and features and starts the client's login.
    static void startLogin(const GameTestServer& server, const std::string& account = "12345",
                           const std::string& character = "Aya")
    {
        const Profile& p = server.profile();
        g_game.setClientVersion(p.clientVersion);
        g_game.setProtocolVersion(p.protocolVersion);
        for (const uint8_t f : p.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        g_game.loginWorld(account, "secret", "Velm", "127.0.0.1", server.port(), character, "tok", "sess", "");
        clearEvents();
    }

    // Polls the client, with the clock moving on, until the script ends.
    static void finish(GameTestServer& server)
    {
        EXPECT_TRUE(pollUntil([&] {
            advance(10);
            return server.done();
        }, 8000));
        EXPECT_EQ(server.failure(), "");
    }

    static int count(const Strings& events, const std::string& name)
    {
        return int(std::count(events.begin(), events.end(), name));
    }
};

TEST_F(ProtocolSessionTest, LoginAndGameStartInEveryLayout)
{
    struct Case
    {
        const char* name;
        Profile profile;
        GameTestServer::Compression compression;
    };
    const Case cases[] = {
        {"1100 checksum", {1100, 1100, {1}}, GameTestServer::Compression::None},
        {"1100 xtea", {1100, 1100, {1, 63}}, GameTestServer::Compression::None},
        {"1281 xtea sequence", {1281, 1281, {63, 90}}, GameTestServer::Compression::None},
        {"1281 whole streams", {1281, 1281, {63, 90}}, GameTestServer::Compression::WholeStreams},
        {"1281 one stream", {1281, 1281, {63, 90}}, GameTestServer::Compression::OneStream},
        {"1281 one stream stripped", {1281, 1281, {63, 90}}, GameTestServer::Compression::OneStreamStripped},
        {"1405 blocks", {1405, 1405, {63}}, GameTestServer::Compression::None},
        {"1405 blocks compressed", {1405, 1405, {63}}, GameTestServer::Compression::OneStream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameTestServer server(c.profile);
        server.run([&c](GameTestServer& s) {
            s.login();
            s.setCompression(c.compression);
            s.send({msg::login(s.profile(), 0x10000001, 75)});
            // One message written in pieces, then several in one network message; the client
            // answers the game start once it has read all of them.
            s.sendSplit({msg::loginAdvice("split")}, 3);
            s.send({{0x9A}, msg::bugReport(true), {0x9A}});
            s.expect(0xA0);
        });
        startLogin(server);
        finish(server);
        const Strings got = events();
        EXPECT_EQ(count(got, "onLogin"), 1);
        EXPECT_EQ(count(got, "onGameStart"), 1);
        EXPECT_EQ(count(got, "onLoginAdvice split"), 1);
        EXPECT_LT(std::find(got.begin(), got.end(), "onLogin"), std::find(got.begin(), got.end(), "onGameStart"));
        ASSERT_TRUE(g_game.getLocalPlayer());
        EXPECT_EQ(g_game.getLocalPlayer()->getId(), 0x10000001u);
        EXPECT_EQ(g_game.getServerBeat(), 75);
        EXPECT_TRUE(g_game.canReportBugs());
        EXPECT_TRUE(g_game.isOnline());
        g_game.forceLogout();
        clearEvents();
        g_game.setClientVersion(0);
    }
}

// The login block of client 1281 with feature 63 fills the 128-byte key exactly; the server
// finds the new XTEA key in it, and XTEA applies from the next message on.
TEST_F(ProtocolSessionTest, TheRsaBlockCarriesTheXteaKey)
{
    GameTestServer server(Profile{1281, 1300, {63}});
    server.run([](GameTestServer& s) {
        EXPECT_EQ(s.worldName(), "Velm");
        const auto packet = s.login();
        EXPECT_EQ(packet.blockAsSent.size(), 128u);
        EXPECT_EQ(packet.block.size(), 128u);
        EXPECT_NE(packet.block, packet.blockAsSent);
        EXPECT_EQ(packet.os, 11);
        EXPECT_EQ(packet.protocolVersion, 1300);
        EXPECT_EQ(packet.clientVersionText, "1281");
        EXPECT_EQ(packet.accountNumber, 12345u);
        EXPECT_EQ(packet.characterName, "Aya");
        EXPECT_EQ(packet.password, "secret");
        s.send({msg::login(s.profile(), 9)});
    });
    startLogin(server);
    finish(server);
    EXPECT_TRUE(pollUntil([] { return !events().empty(); }));
    EXPECT_EQ(events(), Strings{"onLogin"});
    // The credentials are gone once the packet is out.
    ASSERT_TRUE(g_game.getProtocolGame());
    EXPECT_EQ(g_game.getProtocolGame()->getAccountPassword(), "");
    EXPECT_EQ(g_game.getProtocolGame()->getAccountName(), "");
}

TEST_F(ProtocolSessionTest, AccountNumbers)
{
    struct Case
    {
        std::string account;
        uint32_t number;
    };
    const Case cases[] = {{"12345", 12345},    {"4294967295", 4294967295u}, {"4294967296", 0}, {"+5", 0},
                          {" 5", 0},           {"", 0},                     {"12a", 0},        {"007", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        GameTestServer server(Profile{1100, 1100, {}});
        server.run([&c](GameTestServer& s) { EXPECT_EQ(s.login().accountNumber, c.number); });
        startLogin(server, c.account);
        finish(server);
        g_game.cancelLogin();
    }
}

TEST_F(ProtocolSessionTest, ABlockLongerThanTheKeyIsNeverSent)
{
    GameTestServer server(Profile{1100, 1100, {63}});
    startLogin(server, "12345", std::string(150, 'n'));
    ASSERT_TRUE(pollUntil([] { return !g_game.getProtocolGame(); }));
    const Strings got = events();
    ASSERT_EQ(got.size(), 1u) << testing::PrintToString(got);
    EXPECT_EQ(got[0].rfind("onConnectionError ", 0), 0u) << got[0];
    EXPECT_TRUE(logged("does not fit the RSA key"));
    EXPECT_TRUE(pollUntil([&] { return server.raw().clientClosed(); }));
    EXPECT_TRUE(server.raw().received().empty());
}

TEST_F(ProtocolSessionTest, TheChallengeIsAnsweredOnce)
{
    GameTestServer server(Profile{1100, 1100, {3}});
    server.run([](GameTestServer& s) {
        s.send({msg::challenge(s.profile(), 0x01020304, 7)});
        const auto packet = s.login();
        EXPECT_EQ(packet.challengeTimestamp, 0x01020304u);
        EXPECT_EQ(packet.challengeRandom, 7);
        // A second challenge is refused: the next client message is the answer to the ping.
        s.send({msg::challenge(s.profile(), 5, 5), msg::ping()});
        s.expect(0x1E);
    });
    startLogin(server);
    // Nothing is sent before the challenge.
    finish(server);
    EXPECT_TRUE(logged("already sent"));
    EXPECT_EQ(server.clientMessages().size(), 2u);
}

TEST_F(ProtocolSessionTest, WithoutEncryptionTheHostIsNamedOnce)
{
    g_logger.clearHistory();
    GameTestServer server(Profile{1100, 1100, {}});
    server.run([](GameTestServer& s) { s.login(); });
    startLogin(server);
    finish(server);
    int warnings = 0;
    for (const auto& line : g_logger.getHistory()) {
        warnings += line.message.find("unencrypted to 127.0.0.1") != std::string::npos;
        EXPECT_EQ(line.message.find("secret"), std::string::npos);
    }
    EXPECT_EQ(warnings, 1);
}

TEST_F(ProtocolSessionTest, PendingGameThenEnterGame)
{
    GameTestServer server(Profile{1100, 1100, {35}});
    server.run([](GameTestServer& s) {
        s.login();
        s.send({msg::login(s.profile(), 3), msg::pendingGame()});
        s.expect(0x0F);
        s.send({msg::enterGame(), {0x9A}});
        s.expect(0xA0);
        s.send({msg::enterGame()});
    });
    startLogin(server);
    finish(server);
    pollUntil([] { return false; }, 100);
    EXPECT_EQ(events(), (Strings{"onLogin", "onPendingGame", "onEnterGame", "onGameStart", "onEnterGame"}));
}

TEST_F(ProtocolSessionTest, LoginWaitAndCancelFromTheLoginError)
{
    GameTestServer server(Profile{1100, 1100, {}});
    server.run([](GameTestServer& s) {
        s.login();
        s.send({msg::loginWait("queue", 20)});
        s.send({msg::loginError("refused"), msg::loginAdvice("never")});
        s.expect(0x14);
    });
    onEvent("onLoginError", [] { g_game.cancelLogin(); });
    startLogin(server);
    finish(server);
    EXPECT_EQ(events(), Strings{"onLoginWait queue 20"});
    EXPECT_FALSE(g_game.getProtocolGame());
    EXPECT_TRUE(pollUntil([&] { return server.raw().clientClosed(); }));
}

// As servers of this family answer: extended opcode 0 first starts nothing and enables
// extended opcodes; with feature 25 the ping travels as extended opcode 2 and the server's
// extended opcode 2 answers it.
TEST_F(ProtocolSessionTest, ExtendedPing)
{
    GameTestServer server(Profile{1100, 1100, {25}});
    server.run([](GameTestServer& s) {
        s.login();
        s.send({msg::extendedOpcode(0, "")});
        s.send({msg::login(s.profile(), 3)});
        s.send({{0xA0}});
        s.expect(0xA0);
        EXPECT_EQ(s.expect(0x32), (Bytes{0x32, 2, 0, 0}));
        s.send({msg::extendedOpcode(2, "")});
    });
    g_game.setPingDelay(50);
    startLogin(server);
    finish(server);
    EXPECT_TRUE(pollUntil([] {
        advance(10);
        const Strings got = events();
        return std::any_of(got.begin(), got.end(), [](const std::string& e) { return e.rfind("onPingBack", 0) == 0; });
    }));
    EXPECT_EQ(count(events(), "onGameStart"), 1);
}

// ---- hostile servers ----

// Frames no server may send: the session ends with one connection error (when the socket
// itself did not just close), the game ends when online, and the protocol is released.
TEST_F(ProtocolSessionTest, HostileFramesEndTheSession)
{
    struct Case
    {
        const char* name;
        Profile profile;
        std::function<Bytes(GameTestServer&)> frame;
        bool online;
    };
    const auto frameOf = [](GameTestServer& s, const Bytes& body) {
        return nettest::buildFrame(body, s.serverFrameOptions(), 0);
    };
    const Case cases[] = {
        {"size 0", {1100, 1100, {1}}, [](GameTestServer&) { return Bytes{0, 0}; }, false},
        {"block count too big", {1405, 1405, {63}}, [](GameTestServer&) { return Bytes{0xFF, 0xFF, 0, 0, 0, 0}; }, true},
        {"bad checksum", {1100, 1100, {1}},
         [&](GameTestServer& s) {
             Bytes frame = frameOf(s, msg::loginAdvice("x"));
             frame[2] ^= 1;
             return frame;
         },
         true},
        {"bad xtea length", {1100, 1100, {63}},
         [&](GameTestServer& s) {
             auto options = s.serverFrameOptions();
             Bytes inner{0xFF, 0x7F, 0, 0, 0, 0, 0, 0};
             nettest::referenceXteaBytes(inner.data(), inner.size(), options.key, true);
             Bytes frame{8, 0};
             frame.insert(frame.end(), inner.begin(), inner.end());
             return frame;
         },
         true},
        {"bad block padding", {1405, 1405, {63}},
         [&](GameTestServer& s) {
             auto options = s.serverFrameOptions();
             Bytes inner{9, 0, 0, 0, 0, 0, 0, 0};
             nettest::referenceXteaBytes(inner.data(), inner.size(), options.key, true);
             Bytes frame{1, 0};
             gametest::putU32(frame, s.profile().clientVersion);
             frame.insert(frame.end(), inner.begin(), inner.end());
             return frame;
         },
         true},
        {"bad deflate data", {1281, 1281, {90}},
         [&](GameTestServer& s) {
             return nettest::buildFrame({0xFF, 0xFF, 0xFF, 0xFF, 0x12}, s.serverFrameOptions(), 0x80000005u);
         },
         true},
        {"first message size", {1100, 1100, {61}},
         [&](GameTestServer& s) { return frameOf(s, gametest::cat({{9, 0}, msg::loginAdvice("x")})); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameTestServer server(c.profile);
        server.run([&c](GameTestServer& s) {
            s.login();
            if (c.online)
                s.send({msg::login(s.profile(), 3), {0x9A}});
            s.sendRaw(c.frame(s));
        });
        startLogin(server);
        finish(server);
        ASSERT_TRUE(pollUntil([] { return !g_game.getProtocolGame(); }));
        const Strings got = events();
        int errors = 0;
        for (const auto& e : got)
            errors += e.rfind("onConnectionError ", 0) == 0;
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(count(got, "onGameEnd"), c.online ? 1 : 0) << testing::PrintToString(got);
        EXPECT_FALSE(g_game.isOnline());
        EXPECT_TRUE(pollUntil([&] { return server.raw().clientClosed(); }));
        clearEvents();
        g_game.setClientVersion(0);
    }
}

} // namespace protocolsession_test
