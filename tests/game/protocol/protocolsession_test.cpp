// Whole game sessions of the client against the scripted game server on loopback: the login
// packet and its RSA block, both frame layouts, XTEA and sequence numbers after the login,
// compressed server messages, the pending-game exchange, pings, and hostile servers.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "game/protocol/gamelogin.h"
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
        // "onOpcode" handlers are given the message.
        g_lua.registerBoundClass<InputMessage, LuaObject>();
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
        g_gameLogin.loginWorld(account, "secret", "Velm", "127.0.0.1", server.port(), character, "tok", "sess", "");
        clearEvents();
    }

    // Polls the client, with the clock moving on, until the script ends.
    static void finish(GameTestServer& server)
    {
        EXPECT_TRUE(pollUntil(
            [&] {
                advance(10);
                return server.done();
            },
            8000));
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
        // Unencrypted block frames keep their padding count and padding up to the session.
        {"1405 blocks without xtea", {1405, 1405, {}}, GameTestServer::Compression::None},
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
        EXPECT_FALSE(logged("Unhandled opcode"));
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
        EXPECT_EQ(packet.os, Lmr::LoginOsLinux); // the code of this build's system name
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
    ASSERT_TRUE(g_gameLogin.getProtocolGame());
    EXPECT_EQ(g_gameLogin.getProtocolGame()->getAccountPassword(), "");
    EXPECT_EQ(g_gameLogin.getProtocolGame()->getAccountName(), "");
}

TEST_F(ProtocolSessionTest, AccountNumbers)
{
    struct Case
    {
        std::string account;
        uint32_t number;
    };
    const Case cases[] = {
        {"12345", 12345}, {"4294967295", 4294967295u}, {"4294967296", 0}, {"+5", 0}, {" 5", 0}, {"", 0}, {"12a", 0},
        {"007", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        GameTestServer server(Profile{1100, 1100, {}});
        server.run([&c](GameTestServer& s) { EXPECT_EQ(s.login().accountNumber, c.number); });
        startLogin(server, c.account);
        finish(server);
        g_game.cancelLogin();
    }
}

// A block the key cannot hold, or no key at all: nothing is sent, and the session fails.
TEST_F(ProtocolSessionTest, ABlockLongerThanTheKeyIsNeverSent)
{
    struct Case
    {
        const char* name;
        std::string character;
        bool keySet;
    };
    const Case cases[] = {{"long name", std::string(150, 'n'), true}, {"no key", "Aya", false}};
    const auto& key = gametest::rsaTestKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_logger.clearHistory();
        if (!c.keySet)
            g_crypt.rsaSetPublicKey("0", "0");
        ASSERT_EQ(g_crypt.rsaGetSize(), c.keySet ? 128 : 0);
        GameTestServer server(Profile{1100, 1100, {63}});
        startLogin(server, "12345", c.character);
        ASSERT_TRUE(pollUntil([] { return !g_gameLogin.getProtocolGame(); }));
        const Strings got = events();
        ASSERT_EQ(got.size(), 1u) << testing::PrintToString(got);
        EXPECT_EQ(got[0].rfind("onConnectionError ", 0), 0u) << got[0];
        EXPECT_TRUE(logged("does not fit the RSA key"));
        EXPECT_TRUE(pollUntil([&] { return server.raw().clientClosed(); }));
        EXPECT_TRUE(server.raw().received().empty());
        g_crypt.rsaSetPublicKey(key.n, key.e);
        clearEvents();
    }
}

// What "getLoginExtendedData" answers goes at the end of the block, and only when it is not
// empty. With no key the block is not padded, so its length shows every byte written.
TEST_F(ProtocolSessionTest, LoginExtendedDataOnlyWhenNotEmpty)
{
    struct Case
    {
        const char* field;
        size_t blockSize;
        std::string data;
    };
    // 0, the account number, the character name and the password.
    const size_t plain = 1 + 4 + (2 + 3) + (2 + 6);
    const Case cases[] = {
        {nullptr, plain, ""},
        {"function(self) return '' end", plain, ""},
        {"function(self) end", plain, ""},
        {"function(self) return 'ext' end", plain + 2 + 3, "ext"},
    };
    const auto& key = gametest::rsaTestKey();
    g_crypt.rsaSetPublicKey("0", "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field ? c.field : "no field");
        g_lua.loadFunction(std::string("ProtocolGame.getLoginExtendedData = ") + (c.field ? c.field : "nil"));
        g_lua.safeCall();
        GameTestServer server(Profile{1100, 1100, {}});
        server.run([&c](GameTestServer& s) {
            const auto packet = s.login();
            EXPECT_EQ(packet.block.size(), c.blockSize);
            EXPECT_EQ(packet.extendedData, c.data);
        });
        startLogin(server);
        finish(server);
        g_game.cancelLogin();
    }
    g_lua.loadFunction("ProtocolGame.getLoginExtendedData = nil");
    g_lua.safeCall();
    g_crypt.rsaSetPublicKey(key.n, key.e);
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

// With feature 3 the client waits for the challenge: nothing but the world-name line goes out
// before it. From client 1405 the challenge has one byte more; a message after it in the same
// network message is read from its own first byte.
TEST_F(ProtocolSessionTest, TheChallengeComesFirstAndItsLengthFollowsTheVersion)
{
    struct Case
    {
        Profile profile;
        size_t before; // bytes the server has before it sends the challenge
    };
    const Case cases[] = {
        {{1100, 1100, {3, 1}}, 0},
        {{1404, 1404, {3, 63}}, 5},
        {{1405, 1405, {3, 63}}, 5},
        {{1405, 1405, {3}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.clientVersion);
        g_logger.clearHistory();
        GameTestServer server(c.profile);
        server.run([&c](GameTestServer& s) {
            ASSERT_TRUE(s.raw().waitAccepted(s.timeout));
            // The client polls meanwhile: a login packet sent at connect would be here.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(s.raw().received().size(), c.before);
            s.send({msg::challenge(s.profile(), 0x0A0B0C0D, 9), msg::loginAdvice("after")});
            const auto packet = s.login();
            EXPECT_EQ(packet.challengeTimestamp, 0x0A0B0C0Du);
            EXPECT_EQ(packet.challengeRandom, 9);
            EXPECT_EQ(packet.characterName, "Aya");
            s.send({msg::loginAdvice("next")});
            s.send({msg::bugReport(true)});
        });
        startLogin(server);
        finish(server);
        EXPECT_TRUE(pollUntil([] { return g_game.canReportBugs(); }));
        EXPECT_EQ(events(), (Strings{"onLoginAdvice after", "onLoginAdvice next"}));
        EXPECT_FALSE(logged("Unhandled opcode"));
        g_game.cancelLogin();
        clearEvents();
        g_game.setClientVersion(0);
    }
}

// The credentials leave memory when the session ends, also when the login packet never went.
TEST_F(ProtocolSessionTest, TheCredentialsAreWipedAtDisconnect)
{
    struct Case
    {
        const char* name;
        std::function<void(GameTestServer&)> end;
    };
    const Case cases[] = {
        {"cancelled", [](GameTestServer&) { g_game.cancelLogin(); }},
        {"server closed", [](GameTestServer& s) { s.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The challenge never comes, so the login packet is never sent.
        GameTestServer server(Profile{1100, 1100, {3}});
        startLogin(server);
        ASSERT_TRUE(
            pollUntil([] { return g_gameLogin.getProtocolGame() && g_gameLogin.getProtocolGame()->isConnected(); }));
        ASSERT_TRUE(server.raw().waitAccepted());
        const ProtocolGamePtr protocol = g_gameLogin.getProtocolGame();
        EXPECT_EQ(protocol->getAccountPassword(), "secret");
        c.end(server);
        ASSERT_TRUE(pollUntil([] { return !g_gameLogin.getProtocolGame(); }));
        EXPECT_FALSE(protocol->isLoginSent());
        EXPECT_EQ(protocol->getAccountName(), "");
        EXPECT_EQ(protocol->getAccountPassword(), "");
        EXPECT_EQ(protocol->getAuthenticatorToken(), "");
        EXPECT_EQ(protocol->getSessionKey(), "");
        clearEvents();
    }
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
    EXPECT_FALSE(g_gameLogin.getProtocolGame());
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

// Every case runs on both frame layouts, the block layout also unencrypted. It either ends
// the session (one connection error with its text and code, unless the server itself closed;
// the game ends when it was online; the protocol is released and the socket closed) or the
// session goes on: a bug-report message after it still applies.
// The pings of one network message get one answer, each ping still reaching Lua; pings in
// messages of their own get an answer each. Before, every ping was answered: a server packing
// sixty thousand pings into a message had the client queue sixty thousand answers.
TEST_F(ProtocolSessionTest, PingsAreAnsweredOncePerReceivedMessage)
{
    GameTestServer server(Profile{});
    server.run([](GameTestServer& s) {
        gametest::enterGame(s);
        s.send({msg::ping(), msg::ping(), msg::ping()});
        s.expect(0x1E);
        s.send({msg::ping()});
        s.expect(0x1E);
        s.send({msg::ping()});
        s.send({msg::ping()});
        s.expect(0x1E);
        s.expect(0x1E);
        // Nothing else came before the test's request.
        s.expect(0x97);
    });
    startLogin(server);
    ASSERT_TRUE(pollUntil([&] {
        advance(10);
        return count(events(), "onPing") == 6;
    })) << server.failure();
    g_gameLogin.getProtocolGame()->sendRequestChannels();
    finish(server);
}

TEST_F(ProtocolSessionTest, HostileServersOnBothLayouts)
{
    enum class Outcome
    {
        Error,
        Closed,
        GoesOn,
        LoginEnds // before the game began: closed, and "onLoginError" says the message was unreadable
    };
    struct Layout
    {
        const char* name;
        Profile profile;
    };
    const Layout layouts[] = {{"1100 checksum", {1100, 1100, {1, 63}}},
                              {"1405 blocks", {1405, 1405, {63}}},
                              {"1405 blocks unencrypted", {1405, 1405, {}}}};
    const auto blocks = [](const GameTestServer& s) { return s.profile().clientVersion >= 1405; };
    const auto frameOf = [](GameTestServer& s, const Bytes& body) {
        return nettest::buildFrame(body, s.serverFrameOptions(), 0);
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> features; // besides the layout's
        bool online;
        std::function<void(GameTestServer&)> act;
        Outcome outcome[3]; // by layout
        const char* onOpcode = nullptr;
    };
    const Case cases[] = {
        {"size 0",
         {},
         true,
         [&](GameTestServer& s) {
             s.sendRaw(blocks(s) ? Bytes{0, 0, 0, 0, 0, 0} : Bytes{0, 0});
         },
         {Outcome::Error, Outcome::Error, Outcome::Error}},
        {"too big",
         {},
         true,
         [&](GameTestServer& s) {
             Bytes frame{0xFF, 0xFF};
             if (!blocks(s))
                 frame.resize(2 + 0xFFFF, 0);
             s.sendRaw(frame);
         },
         {Outcome::Error, Outcome::Error, Outcome::Error}},
        {"short frame then close",
         {},
         true,
         [&](GameTestServer& s) {
             Bytes frame = blocks(s) ? Bytes{12, 0} : Bytes{100, 0};
             frame.resize(frame.size() + 10, 0x1A);
             s.sendRaw(frame);
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             s.close();
         },
         {Outcome::Closed, Outcome::Closed, Outcome::Closed}},
        // The block layout's field is a sequence number here, which nobody checks.
        {"bad checksum",
         {},
         true,
         [&](GameTestServer& s) {
             Bytes frame = frameOf(s, msg::loginAdvice("x"));
             frame[2] ^= 1;
             s.sendRaw(frame);
         },
         {Outcome::Error, Outcome::GoesOn, Outcome::GoesOn}},
        // In the clear from client 1405 on, the padding count is still checked.
        {"bad xtea padding",
         {},
         true,
         [&](GameTestServer& s) {
             const auto options = s.serverFrameOptions();
             Bytes frame;
             Bytes inner;
             if (blocks(s)) {
                 inner = {9, 0, 0, 0, 0, 0, 0, 0};
                 frame = {1, 0};
                 gametest::putU32(frame, 0);
             } else {
                 inner = {0xFF, 0x7F, 0, 0, 0, 0, 0, 0};
                 frame = {12, 0};
             }
             if (options.xtea)
                 nettest::referenceXteaBytes(inner.data(), inner.size(), options.key, true);
             if (!blocks(s))
                 gametest::putU32(frame, nettest::adler(inner.data(), inner.size()));
             frame.insert(frame.end(), inner.begin(), inner.end());
             s.sendRaw(frame);
         },
         {Outcome::Error, Outcome::Error, Outcome::Error}},
        {"bad deflate data",
         {90},
         true,
         [&](GameTestServer& s) {
             s.sendRaw(nettest::buildFrame({0xFF, 0xFF, 0xFF, 0xFF, 0x12}, s.serverFrameOptions(), 0x80000005u));
         },
         {Outcome::Error, Outcome::Error, Outcome::Error}},
        // The size word is read below client 1405 only; from it on the leading byte (or the
        // padding count) is dropped and what follows is an unhandled opcode. Either way the
        // login cannot go on: it once waited for ever on the unhandled opcode.
        {"first message size",
         {61},
         false,
         [&](GameTestServer& s) {
             s.sendRaw(frameOf(s, gametest::cat({{9, 0}, msg::loginAdvice("x")})));
         },
         {Outcome::LoginEnds, Outcome::LoginEnds, Outcome::LoginEnds}},
        {"truncated message",
         {},
         true,
         [](GameTestServer& s) {
             s.send({{0x16, 0x01, 0x00, 'w'}});
         },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn}},
        {"unhandled opcode",
         {},
         true,
         [](GameTestServer& s) {
             s.send({{0x0C, 1, 2, 3}});
         },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn}},
        {"counts beyond the message",
         {},
         true,
         [](GameTestServer& s) {
             Bytes features = msg::features({{11, 1}});
             features[1] = 5;
             s.send({features});
             s.send({{0xBB, 0, 2, 0xE8, 0x03, 0, 0}});
             s.send({{0xC7, 0xE8, 0x03, 0, 0, 0, 0, 0, 0}});
         },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn}},
        {"feature 200",
         {},
         true,
         [](GameTestServer& s) {
             s.send({msg::features({{200, 1}, {10, 1}})});
         },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn}},
        // Records of things and creatures that name nothing readable end their message.
        {"creature kind 0x64",
         {},
         true,
         [](GameTestServer& s) {
             s.send({{0x8B, 1, 0, 0, 0x40, 0, 0x64, 0}});
         },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn}},
        {"creature record cut short",
         {},
         true,
         [](GameTestServer& s) {
             s.send({{0x8B, 1, 0, 0, 0x40, 0, 0x62, 0, 1, 0, 0}});
         },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn}},
        {"thing id 0",
         {},
         true,
         [](GameTestServer& s) {
             s.send({{0x6A, 100, 0, 100, 0, 7, 0, 0}});
         },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn}},
        {"item id past the item count",
         {},
         true,
         [](GameTestServer& s) {
             s.send({{0x6A, 100, 0, 100, 0, 7, 0xFF, 0x7F}});
         },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn}},
        {"onOpcode throws",
         {},
         true,
         [](GameTestServer& s) { s.send({msg::loginAdvice("x")}); },
         {Outcome::GoesOn, Outcome::GoesOn, Outcome::GoesOn},
         "error('broken')"},
    };
    const std::error_code badMessage = std::make_error_code(std::errc::bad_message);
    const std::string errorEvent = fmt::format("onConnectionError {} {}", badMessage.message(), badMessage.value());
    for (size_t l = 0; l < std::size(layouts); ++l) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << layouts[l].name << ": " << c.name);
            Profile profile = layouts[l].profile;
            profile.features.insert(profile.features.end(), c.features.begin(), c.features.end());
            if (c.onOpcode) {
                g_lua.loadFunction(
                    fmt::format("ProtocolGame.onOpcode = function(self, opcode, msg) {} end", c.onOpcode));
                g_lua.safeCall();
            }
            GameTestServer server(profile);
            server.run([&c, l](GameTestServer& s) {
                s.login();
                if (c.online) {
                    s.send({msg::login(s.profile(), 3, 50, false), {0x9A}});
                    s.expect(0xA0);
                }
                c.act(s);
                if (c.outcome[l] == Outcome::GoesOn)
                    s.send({msg::bugReport(true)});
            });
            startLogin(server);
            finish(server);
            const Outcome outcome = c.outcome[l];
            if (outcome == Outcome::GoesOn) {
                EXPECT_TRUE(pollUntil([] { return g_game.canReportBugs(); }));
                EXPECT_TRUE(g_gameLogin.getProtocolGame());
                EXPECT_EQ(g_game.isOnline(), c.online);
            } else {
                ASSERT_TRUE(pollUntil([] { return !g_gameLogin.getProtocolGame(); }));
                EXPECT_FALSE(g_game.isOnline());
                EXPECT_TRUE(pollUntil([&] { return server.raw().clientClosed(); }));
            }
            const Strings got = events();
            EXPECT_EQ(count(got, errorEvent), outcome == Outcome::Error ? 1 : 0) << testing::PrintToString(got);
            int errors = 0;
            for (const auto& e : got)
                errors += e.rfind("onConnectionError ", 0) == 0;
            EXPECT_EQ(errors, outcome == Outcome::Error ? 1 : 0);
            EXPECT_EQ(count(got, "onGameEnd"), c.online && outcome != Outcome::GoesOn ? 1 : 0);
            int unreadable = 0;
            for (const auto& e : got)
                unreadable += e.rfind("onLoginError Could not read ", 0) == 0;
            EXPECT_EQ(unreadable, outcome == Outcome::LoginEnds ? 1 : 0) << testing::PrintToString(got);
            g_lua.loadFunction("ProtocolGame.onOpcode = nil");
            g_lua.safeCall();
            g_game.forceLogout();
            g_game.cancelLogin();
            clearEvents();
            g_game.setClientVersion(0);
        }
    }
}

} // namespace protocolsession_test
