// The game session: versions and features, logging in over a loopback server, the start and
// end of a game, the ping and the connection watchdog, the targets and fight modes, and the
// events the protocol raises through g_game.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/protocol/gamelogin.h"
#include "game/protocol/recordfolder.h"
#include "game/effects/attachedeffect.h"
#include "game/state/gamesessionenv.h"
#include "game/things/worldsession.h"
#include "util/exception.h"

using namespace session;

namespace {

using Strings = std::vector<std::string>;

// Gives messages the client wrote time to reach the server, so that an absence means something.
void settle()
{
    // The stop condition is constantly false, so the loop runs for its full 200 ms, and each call
    // costs the test that much real time.
    nettest::pollUntil(
        [] {
            Connection::poll();
            g_dispatcher.poll();
        },
        [] { return false; }, std::chrono::milliseconds(200));
}

// Runs the call and hands back the text of the exception it threw. An empty string stands for no
// exception, so tests can compare accepted and refused calls in one table. Something thrown that
// does not derive from std::exception passes through and fails the test.
std::string thrown(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// ---- versions and features ----

TEST_F(GameSessionTest, VersionChangesAreCheckedAgainstTheSupportedRange)
{
    // One row sets one version, through the client setter or the protocol setter, under the given
    // upper limit. An empty error means the version must be accepted.
    struct Case
    {
        bool client;
        uint16_t version;
        uint16_t lastSupported;
        const char* error;
    };
    // The limit itself is still accepted and the next number is not: 741 fails while the last
    // supported version is 740 and passes once it is 741. The lower end is fixed at 740, except
    // that 0 passes too.
    const Case cases[] = {
        {true, 0, 740, ""},      {true, 739, 740, "Client version 739 not supported"},
        {true, 740, 740, ""},    {true, 741, 740, "Client version 741 not supported"},
        {true, 741, 741, ""},    {false, 739, 740, "Protocol version 739 not supported"},
        {false, 740, 740, ""},   {false, 1100, 740, "Protocol version 1100 not supported"},
        {false, 1100, 1100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.client) + " " + std::to_string(c.version));
        // Both versions go back to 0, so that each row starts from the same state and a refused
        // version can be recognised by the 0 still stored.
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_gameConfig.setLastSupportedVersion(c.lastSupported);
        // Enabled after the resets above, because a change of the client version clears the
        // features and would take this one with it.
        g_game.enableFeature(Lmr::FeatureFightPvpMode);
        clearEvents();
        // One lambda drives either setter, so the refusal text of both goes through the same
        // check.
        const std::string error =
            thrown([&] { c.client ? g_game.setClientVersion(c.version) : g_game.setProtocolVersion(c.version); });
        EXPECT_EQ(error, c.error);
        const uint16_t stored = c.client ? g_game.getClientVersion() : g_game.getProtocolVersion();
        const bool accepted = error.empty();
        EXPECT_EQ(stored, accepted ? c.version : 0);
        // A new client version clears the features; a protocol version keeps them.
        EXPECT_EQ(g_game.getFeature(Lmr::FeatureFightPvpMode), !(accepted && c.client && c.version != 0));
        // The row with version 0 sets what is already stored. It is accepted, but it counts as no
        // change, so neither an event nor the clearing of the features may follow.
        if (accepted && c.version != 0) {
            EXPECT_EQ(events(), Strings{std::string(c.client ? "onClientVersionChange " : "onProtocolVersionChange ") +
                                        std::to_string(c.version)});
        } else {
            EXPECT_TRUE(events().empty());
        }
        // The wire layer keeps its own copy of the client version. It must follow the session
        // after an accepted change and stay at 0 after a refused one.
        if (c.client) {
            EXPECT_EQ(g_netSettings.getClientVersion(), stored);
        }
    }
}

TEST_F(GameSessionTest, AnUnchangedVersionRaisesNothingAndKeepsTheFeatures)
{
    g_gameConfig.setLastSupportedVersion(1100);
    g_game.setClientVersion(860);
    // The feature is switched on between the two calls with 860: the first is a real change and
    // would have cleared it, the second must leave it alone.
    g_game.enableFeature(Lmr::FeatureAttackSequence);
    clearEvents();
    g_game.setClientVersion(860);
    EXPECT_TRUE(g_game.getFeature(Lmr::FeatureAttackSequence));
    EXPECT_TRUE(events().empty());
}

// Things, tiles and the map read the versions and switches from g_gameFeatures, below the
// session: what the session sets must be what they read, cleared with a new client version.
TEST_F(GameSessionTest, TheWorldReadsTheVersionsAndFeaturesTheSessionSets)
{
    // One combination of versions and asset switch, with the protobuf answer that both g_game and
    // g_gameFeatures must give for it.
    struct Case
    {
        uint16_t client;
        uint16_t protocol;
        bool sprInsteadOfCatalogue;
        bool protobuf;
    };
    // The two 1281 rows differ in the asset switch alone: with the legacy files off protobuf is
    // used, with them on it is not. Client 1100 with protocol 1280 does not use it either.
    const Case cases[] = {
        {860, 860, false, false},
        {1281, 1281, false, true},
        {1281, 1281, true, false},
        {1100, 1280, false, false},
    };
    g_gameConfig.setLastSupportedVersion(1281);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.client) + " " + std::to_string(c.protocol));
        // Starting from 0 makes the row's client version a real change, which drops the features
        // left by the row before it.
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_game.setClientVersion(c.client);
        g_game.setProtocolVersion(c.protocol);
        // The features are set after the client version. In the other order the version change
        // would clear them and the checks below would read nothing but false.
        g_game.setFeature(Lmr::FeatureLegacyAssetFiles, c.sprInsteadOfCatalogue);
        g_game.enableFeature(Lmr::FeatureAttackSequence);
        EXPECT_EQ(g_gameFeatures.getClientVersion(), c.client);
        EXPECT_EQ(g_gameFeatures.getProtocolVersion(), c.protocol);
        EXPECT_TRUE(g_gameFeatures.getFeature(Lmr::FeatureAttackSequence));
        EXPECT_EQ(g_gameFeatures.isUsingProtobuf(), c.protobuf);
        EXPECT_EQ(g_game.isUsingProtobuf(), c.protobuf);
        g_game.disableFeature(Lmr::FeatureAttackSequence);
        EXPECT_FALSE(g_gameFeatures.getFeature(Lmr::FeatureAttackSequence));
        g_game.enableFeature(Lmr::FeatureAttackSequence);
        // Picks a version that differs from the row's own, 1100 for the 860 row and 860 for the
        // others, since setting the same version again would keep the features.
        g_game.setClientVersion(c.client == 860 ? 1100 : 860);
        EXPECT_FALSE(g_gameFeatures.getFeature(Lmr::FeatureAttackSequence));
    }
}

// The world's things and map read the session through the answers it installs; without a session
// they must hear what a session that has not begun says.
TEST_F(GameSessionTest, TheWorldReadsWhatTheSessionHolds)
{
    // A plain WorldSession gives the answers heard without a session, while current() is the one
    // the session installed. They must be two objects, or the comparison below would compare the
    // defaults with themselves.
    const WorldSession without;
    const WorldSession& world = WorldSession::current();
    ASSERT_NE(&world, &without);
    // The answers are integers, flags and fractions; holding them all as double lets one table and
    // one loop compare them.
    struct Case
    {
        const char* what;
        double expected;
        double heard;
    };
    const Case fresh[] = {
        {"beat", double(g_game.getServerBeat()), double(without.getServerBeat())},
        {"speed A", g_game.getSpeedA(), without.getSpeedA()},
        {"speed B", g_game.getSpeedB(), without.getSpeedB()},
        {"speed C", g_game.getSpeedC(), without.getSpeedC()},
        {"tile callback", double(g_game.isTileThingLuaCallbackEnabled()),
         double(without.isTileThingLuaCallbackEnabled())},
        {"steps ahead", double(g_game.getLocalPlayerStepsAhead()), double(without.getLocalPlayerStepsAhead())},
    };
    for (const Case& c : fresh)
        EXPECT_EQ(c.expected, c.heard) << c.what;
    EXPECT_EQ(without.getLocalPlayer(), nullptr);
    EXPECT_EQ(without.getContainer(0), nullptr);

    // The three speed values differ from each other, so an answer wired to the wrong one of A, B
    // and C would show.
    g_game.setServerBeat(77);
    g_game.setSpeedFormula(1.5, 2.5, 3.5);
    g_game.enableTileThingLuaCallback(true);
    const auto player = std::make_shared<LocalPlayer>();
    g_game.setLocalPlayer(player);
    const Case held[] = {
        {"beat", 77, double(world.getServerBeat())},
        {"speed A", 1.5, world.getSpeedA()},
        {"speed B", 2.5, world.getSpeedB()},
        {"speed C", 3.5, world.getSpeedC()},
        {"tile callback", 1, double(world.isTileThingLuaCallbackEnabled())},
        {"steps ahead", 0, double(world.getLocalPlayerStepsAhead())},
    };
    for (const Case& c : held)
        EXPECT_EQ(c.expected, c.heard) << c.what;
    // The same player object is expected, not an equal one. It has made no predicted step, so the
    // last prediction is still undefined.
    EXPECT_EQ(world.getLocalPlayer(), player);
    EXPECT_FALSE(world.getLocalPlayerLastPrediction().isDefined());

    // g_game is global and outlives the test, so what was set is put back by hand. The comparison
    // with a fresh WorldSession above relies on values nobody has touched.
    g_game.setLocalPlayer(nullptr);
    g_game.enableTileThingLuaCallback(false);
    g_game.setSpeedFormula(0, 0, 0);
    g_game.setServerBeat(50);
}

TEST_F(GameSessionTest, FeaturesOutsideTheSetThrow)
{
    // 138 is the first position past the end of the set and 255 lies far beyond it. Writing and
    // testing both throw the bitset's own error rather than being ignored.
    for (const int feature : {138, 200, 255}) {
        const auto f = static_cast<Lmr::GameFeature>(feature);
        EXPECT_EQ(thrown([&] { g_game.setFeature(f, true); }), "invalid bitset position");
        EXPECT_EQ(thrown([&] { g_game.testFeature(f); }), "invalid bitset position");
    }
    // 137 is the last position the set holds; it is taken through setting, testing, clearing and
    // reading to show that the limit is not one too low.
    g_game.enableFeature(static_cast<Lmr::GameFeature>(137));
    EXPECT_TRUE(g_game.testFeature(static_cast<Lmr::GameFeature>(137)));
    g_game.setFeature(static_cast<Lmr::GameFeature>(137), false);
    EXPECT_FALSE(g_game.getFeature(static_cast<Lmr::GameFeature>(137)));
}

TEST_F(GameSessionTest, OperatingSystemCode)
{
    // A custom code other than LoginOsNone wins over the name the platform reports: with 5 set,
    // both windows and linux give 5. Otherwise the name decides, for example mac gives 12.
    struct Case
    {
        const char* os;
        Lmr::OperatingSystem_t custom;
        int expected;
    };
    const Case cases[] = {
        {"windows", Lmr::LoginOsNone, 11},       {"mac", Lmr::LoginOsNone, 12},
        {"linux", Lmr::LoginOsNone, 10},         {"windows", Lmr::OperatingSystem_t(5), 5},
        {"linux", Lmr::OperatingSystem_t(5), 5},
    };
    for (const Case& c : cases) {
        // A static can be read by a lambda without a capture, and it still exists if getOs is
        // called after this test has returned.
        static std::string os;
        os = c.os;
        g_appView.getOs = [] { return os; };
        g_game.setCustomOs(c.custom);
        EXPECT_EQ(int(g_game.getOs()), c.expected) << c.os;
    }
}

// ---- logging in ----

TEST_F(GameSessionTest, RefusedLoginsChangeNothing)
{
    nettest::NetTestServer server;
    // The missing protocol version is noticed before a protocol or a local player is created, so
    // both must still be absent afterwards.
    EXPECT_EQ(thrown([&] { g_gameLogin.loginWorld("a", "p", "W", "127.0.0.1", server.port(), "Aya", "", "", ""); }),
              "Must set a valid game protocol version before logging.");
    EXPECT_FALSE(g_gameLogin.getProtocolGame());
    EXPECT_FALSE(g_game.getLocalPlayer());

    // With a valid version set, the login gets past the first check and the port is what refuses
    // it.
    g_game.setProtocolVersion(740);
    // A port the 16-bit field cannot hold is refused before anything changes.
    for (const int port : {0, -1, 65536, 70000}) {
        // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, so a login could reach
        // a port nobody asked for. The port therefore stays a plain int up to this check, and the
        // message shows the full number.
        EXPECT_EQ(thrown([&] { g_gameLogin.loginWorld("a", "p", "W", "127.0.0.1", port, "Aya", "", "", ""); }),
                  "Invalid world port " + std::to_string(port));
        EXPECT_FALSE(g_gameLogin.getProtocolGame());
        EXPECT_FALSE(g_game.getLocalPlayer());
        EXPECT_EQ(g_game.getCharacterName(), "");
    }

    login(server);
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    EXPECT_TRUE(g_game.isLogging());
    // Account, world and character all differ from the running login, so anything the refused call
    // stored before throwing would show in the checks below.
    EXPECT_EQ(thrown([&] { g_gameLogin.loginWorld("b", "q", "X", "127.0.0.1", server.port(), "Bea", "", "", ""); }),
              "Unable to login into a world while already online or logging.");
    EXPECT_EQ(g_game.getCharacterName(), "Aya");
    EXPECT_EQ(g_game.getWorldName(), "Somewhere");
    EXPECT_EQ(g_game.getLocalPlayer(), player);
    // Replaying a record goes through the same guard as a login. The file need not exist, because
    // the call is refused for the running login first.
    EXPECT_EQ(thrown([&] { g_gameLogin.playRecord("some.record"); }),
              "Unable to login into a world while already online or logging.");
}

TEST_F(GameSessionTest, LoginStoresTheSessionAndCancelSendsTheLogout)
{
    nettest::NetTestServer server;
    g_game.setProtocolVersion(740);
    // Setting the protocol version raised an event. It is dropped here because the test ends by
    // expecting no event from the whole login and its cancelling.
    clearEvents();
    g_gameLogin.loginWorld("acc", "pw", "Somewhere", "127.0.0.1", server.port(), "Aya", "tok", "key", "");
    // The world name is known to the wire layer before the session connects.
    EXPECT_EQ(g_netSettings.getWorldName(), "Somewhere");
    EXPECT_TRUE(g_game.isLogging());
    EXPECT_FALSE(g_game.isOnline());
    // Keeps a reference of its own, since g_gameLogin lets go of the protocol when the login is
    // cancelled.
    const ProtocolGamePtr protocol = g_gameLogin.getProtocolGame();
    ASSERT_TRUE(protocol);
    EXPECT_EQ(protocol->getAccountName(), "acc");
    EXPECT_EQ(protocol->getAccountPassword(), "pw");
    EXPECT_EQ(protocol->getAuthenticatorToken(), "tok");
    EXPECT_EQ(protocol->getSessionKey(), "key");
    EXPECT_EQ(protocol->getCharacterName(), "Aya");
    ASSERT_TRUE(g_game.getLocalPlayer());
    EXPECT_EQ(g_game.getLocalPlayer()->getName(), "Aya");
    EXPECT_TRUE(g_game.getLocalPlayer()->isLocalPlayer());
    // Login creates the player with its name alone, so until the server places it the position is
    // not valid.
    EXPECT_FALSE(g_game.getLocalPlayer()->getPosition().isValid());

    // The connection comes up while polling. The test waits for it because the logout sent by the
    // cancel below needs a connected link to travel on.
    ASSERT_TRUE(pollUntil([&] { return protocol->isConnected(); }));
    // The session took the local player when it connected.
    EXPECT_EQ(protocol->getLocalPlayer(), g_game.getLocalPlayer());

    g_game.cancelLogin();
    EXPECT_FALSE(g_game.isLogging());
    EXPECT_FALSE(g_gameLogin.getProtocolGame());
    // 0x14 is the logout. It must still arrive although the game has already let go of the
    // protocol, which shows that the link is closed after the write and not instead of it.
    EXPECT_EQ(waitMessages(server, 1), std::vector<Bytes>{{0x14}});
    EXPECT_TRUE(pollUntil([&] { return server.clientClosed(); }));
    EXPECT_TRUE(events().empty());
}

TEST_F(GameSessionTest, ARecordingTargetLogsInAndRecords)
{
    recordtest::WorkFolder folder;
    nettest::NetTestServer server;
    g_game.setProtocolVersion(740);
    g_gameLogin.loginWorld("acc", "pw", "W", "127.0.0.1", server.port(), "Aya", "", "", "session.record");
    EXPECT_TRUE(g_game.isLogging());
    // The file is there as soon as loginWorld returns, before anything has been polled or
    // received.
    EXPECT_TRUE(std::filesystem::is_regular_file("records/session.record"));
    g_game.cancelLogin();

    // A name that leaves the records folder: an error line, and the login goes on unrecorded.
    g_gameLogin.loginWorld("acc", "pw", "W", "127.0.0.1", server.port(), "Aya", "", "", "../session.record");
    EXPECT_TRUE(g_game.isLogging());
    EXPECT_TRUE(logged("Refusing to record to '../session.record'"));
    // Seen from the records folder, ../session.record would land in the working folder itself, so
    // that is where the test looks for it.
    EXPECT_FALSE(std::filesystem::exists("session.record"));
    g_game.cancelLogin();
}

TEST_F(GameSessionTest, ReplayIsRefusedWithoutChange)
{
    // The missing protocol version stops a replay as it stops a login, before the file name
    // matters and before any session state is stored.
    EXPECT_EQ(thrown([] { g_gameLogin.playRecord("a.record"); }),
              "Must set a valid game protocol version before logging.");
    EXPECT_FALSE(g_gameLogin.getProtocolGame());
    EXPECT_FALSE(g_game.getLocalPlayer());
    EXPECT_EQ(g_game.getCharacterName(), "");
}

// ---- game start ----

TEST_F(GameSessionTest, GameStartSendsTheFightModes)
{
    // Features to switch on before the login, and the one message the start of the game must then
    // send.
    struct Case
    {
        std::vector<Lmr::GameFeature> features;
        Bytes message;
    };
    // After 0xA0 the plain message holds the fight mode (2, balance), the chase mode (0, stay) and
    // the safe fight flag (1). FeatureFightPvpMode appends the PVP mode, 0 here. In the last row
    // the fight mode is left out and a closing 0 is sent although FeatureFightPvpMode is off.
    const Case cases[] = {
        {{}, {0xA0, 0x02, 0x00, 0x01}},
        {{Lmr::FeatureFightPvpMode}, {0xA0, 0x02, 0x00, 0x01, 0x00}},
        {{Lmr::FeatureModesWithoutFightMode}, {0xA0, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        nettest::NetTestServer server;
        for (const auto f : c.features)
            g_game.enableFeature(f);
        login(server);
        clearEvents();
        // A value other than 0 is put in first, so that the 0 found after the start must have come
        // from the start.
        recordedFps() = 60;
        g_game.processGameStart();
        EXPECT_TRUE(g_game.isOnline());
        EXPECT_FALSE(g_game.isLogging());
        EXPECT_EQ(recordedFps(), 0);
        EXPECT_EQ(events(), Strings{"onGameStart"});
        EXPECT_EQ(waitMessages(server, 1), std::vector<Bytes>{c.message});
        // Ends the game before the next row logs in, since a login is refused while online. It
        // also sets the frame limit back to 60.
        g_game.forceLogout();
        EXPECT_FALSE(g_game.isOnline());
        EXPECT_EQ(recordedFps(), 60);
        // The features stay on after the end of a game, so each row takes its own off again;
        // otherwise the next message would have the wrong layout.
        for (const auto f : c.features)
            g_game.disableFeature(f);
    }
}

TEST_F(GameSessionTest, VersionsCannotChangeWhileOnline)
{
    nettest::NetTestServer server;
    g_gameConfig.setLastSupportedVersion(1100);
    g_game.setClientVersion(860);
    g_game.setProtocolVersion(860);
    startGame(server);
    // 870 lies within the supported range of up to 1100, so being online is the one reason left
    // for the refusal.
    EXPECT_EQ(thrown([] { g_game.setClientVersion(870); }), "Unable to change client version while online");
    EXPECT_EQ(thrown([] { g_game.setProtocolVersion(870); }), "Unable to change protocol version while online");
    EXPECT_EQ(g_game.getClientVersion(), 860);
    EXPECT_EQ(g_game.getProtocolVersion(), 860);
    EXPECT_TRUE(events().empty());
}

TEST_F(GameSessionTest, LogoutsBeforeTheGameStartsDoNothing)
{
    nettest::NetTestServer server;
    login(server);
    // Both logouts act on a running game and ignore a login still in progress. Ending a login is
    // the task of cancelLogin, which does send 0x14.
    g_game.forceLogout();
    g_game.safeLogout();
    EXPECT_TRUE(g_game.isLogging());
    settle();
    EXPECT_TRUE(messages(server).empty());
}

TEST_F(GameSessionTest, SafeLogoutOnlyAsksTheServer)
{
    nettest::NetTestServer server;
    startGame(server);
    // The request goes out, but the game stays online until the server acts on it. The first of
    // the two messages awaited is the one with the fight modes from the start.
    g_game.safeLogout();
    EXPECT_TRUE(g_game.isOnline());
    EXPECT_EQ(waitMessages(server, 2).back(), Bytes{0x14});
}

// ---- ping ----

TEST_F(GameSessionTest, PingCycle)
{
    nettest::NetTestServer server;
    // Must be on before the game starts, because the start decides whether a first ping is
    // scheduled.
    g_game.enableFeature(Lmr::FeatureClientPings);
    startGame(server);

    // The first ping waits the ping delay.
    advance(999);
    settle();
    // The single message is the one with the fight modes, so no ping has gone out after 999 ms.
    EXPECT_EQ(messages(server).size(), 1u);
    // This last millisecond completes the 1000 ms delay, which pins the first ping to exactly that
    // time.
    advance(1);
    EXPECT_EQ(waitMessages(server, 2).back(), Bytes{0x1D});
    // Outstanding: another ping sends nothing.
    g_game.ping();
    g_game.ping();

    // The answer comes 30 ms after the ping was sent, and the time in between is what getPing
    // returns.
    advance(30);
    g_game.processPingBack();
    EXPECT_EQ(g_game.getPing(), 30);
    EXPECT_EQ(events(), Strings{"onPingBack 30"});

    // The same round trip again: measured, not raised.
    advance(1000);
    // The next ping is counted from the answer, so it is due 1000 ms after the first
    // processPingBack.
    EXPECT_EQ(waitMessages(server, 3).size(), 3u);
    advance(30);
    g_game.processPingBack();
    EXPECT_EQ(g_game.getPing(), 30);
    EXPECT_EQ(events(), Strings{"onPingBack 30"});
    settle();
    // The complete list, with two pings for the two rounds. The two extra ping calls made while
    // the first was outstanding have left no message behind.
    EXPECT_EQ(messages(server), (std::vector<Bytes>{{0xA0, 0x02, 0x00, 0x01}, {0x1D}, {0x1D}}));
}

// Without the ping features the game starts no ping of its own; the first answer to a ping
// asked for elsewhere starts the cycle.
TEST_F(GameSessionTest, WithoutPingFeaturesTheFirstAnswerStartsTheCycle)
{
    nettest::NetTestServer server;
    startGame(server);
    // Twice the ping delay goes by, so a ping scheduled by the start would have been sent by now.
    advance(1000);
    advance(1000);
    settle();
    ASSERT_EQ(messages(server).size(), 1u) << "only the fight modes";

    g_game.ping();
    // The bytes of this ping are kept, so that the one sent later by the cycle can be compared
    // with it.
    const Bytes ping = waitMessages(server, 2).back();
    advance(30);
    g_game.processPingBack();
    // The answer has started the cycle: nothing is sent 999 ms after it, and the next ping goes
    // out with the one millisecond that follows.
    advance(999);
    settle();
    EXPECT_EQ(messages(server).size(), 2u);
    advance(1);
    EXPECT_EQ(waitMessages(server, 3).back(), ping);
}

TEST_F(GameSessionTest, AnUnaskedPingAnswerIsRefusedAndPingingGoesOn)
{
    nettest::NetTestServer server;
    g_game.enableFeature(Lmr::FeatureClientPings);
    startGame(server);
    // No time has passed since the start, so the first ping is still waiting and there is nothing
    // to answer. The answer is logged as invalid and raises no onPingBack.
    g_game.processPingBack();
    EXPECT_TRUE(logged("Got an invalid ping from server"));
    EXPECT_TRUE(events().empty());
    // The next ping is still sent.
    advance(1000);
    EXPECT_EQ(waitMessages(server, 2).back(), Bytes{0x1D});
}

TEST_F(GameSessionTest, OneScheduledPingAtMost)
{
    nettest::NetTestServer first;
    g_game.enableFeature(Lmr::FeatureClientPings);
    startGame(first);
    // Two answers schedule twice; the second replaces the first.
    g_game.processPingBack();
    g_game.processPingBack();
    // The game ends while a ping is still scheduled. The feature is then switched off, so a ping
    // reaching the second server could only be a leftover of the first game.
    g_game.forceLogout();
    g_game.disableFeature(Lmr::FeatureClientPings);

    // A later game without pings sends none.
    nettest::NetTestServer second;
    startGame(second);
    advance(1000);
    advance(1000);
    // Long enough for a stray ping to reach the server.
    pollUntil([] { return false; }, 300);
    // An exact comparison: the second server may see the fight modes and nothing else.
    EXPECT_EQ(messages(second), (std::vector<Bytes>{{0xA0, 0x02, 0x00, 0x01}}));
}

TEST_F(GameSessionTest, ExtendedPingNeedsExtendedOpcodes)
{
    nettest::NetTestServer server;
    // This feature starts the ping cycle as well, but its pings travel as extended opcode 2. With
    // extended opcodes disabled the due ping is dropped with a log line, which leaves the fight
    // modes as the only message.
    g_game.enableFeature(Lmr::FeaturePingThroughExtendedOpcode);
    startGame(server);
    advance(1000);
    settle();
    EXPECT_EQ(messages(server).size(), 1u);
    EXPECT_TRUE(logged("Unable to send extended opcode 2, extended opcodes are not enabled"));

    g_gameLogin.getProtocolGame()->enableExtendedOpcodes(true);
    g_gameLogin.getProtocolGame()->sendExtendedOpcode(2, "");
    g_gameLogin.getProtocolGame()->sendExtendedOpcode(7, "ab");
    // An extended message is 0x32, the opcode, the length of the text as two bytes with the low
    // one first, and the text. For "ab" that gives 0x32, 0x07, 0x02, 0x00 and the two letters; an
    // empty text still carries its zero length.
    EXPECT_EQ(
        waitMessages(server, 3),
        (std::vector<Bytes>{{0xA0, 0x02, 0x00, 0x01}, {0x32, 0x02, 0x00, 0x00}, {0x32, 0x07, 0x02, 0x00, 'a', 'b'}}));
}

TEST_F(GameSessionTest, ServerPingIsAnsweredAfterTheHandler)
{
    nettest::NetTestServer server;
    startGame(server);
    // The event is raised first and the answer 0x1E is sent after it, so a handler runs before the
    // server hears back.
    g_game.processPing();
    EXPECT_EQ(events(), Strings{"onPing"});
    EXPECT_EQ(waitMessages(server, 2).back(), Bytes{0x1E});
}

// A handler that ends the session leaves nothing to answer with.
TEST_F(GameSessionTest, HandlersThatEndTheSessionAreSurvived)
{
    // An event and the method that raises it, held as a pointer to member so that one loop body
    // can call either on g_game.
    struct Case
    {
        const char* event;
        void (Game::*process)();
    };
    const Case cases[] = {
        {"onPendingGame", &Game::processPendingGame},
        {"onPing", &Game::processPing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        nettest::NetTestServer server;
        login(server);
        // The handler cancels the login while the process method is still running. When control
        // returns there the protocol is gone, so the answer, 0x0F or 0x1E, must be left out and
        // the logout is all the server receives.
        onEvent(c.event, [] { g_game.cancelLogin(); });
        (g_game.*c.process)();
        EXPECT_FALSE(g_gameLogin.getProtocolGame());
        EXPECT_EQ(waitMessages(server, 1), std::vector<Bytes>{{0x14}});
    }
}

TEST_F(GameSessionTest, PendingGameAnswersWithEnterGame)
{
    nettest::NetTestServer server;
    login(server);
    clearEvents();
    g_game.processPendingGame();
    g_game.processEnterGame();
    EXPECT_EQ(events(), (Strings{"onPendingGame", "onEnterGame"}));
    // 0x0F is the answer to the pending game; it is sent without waiting for the handler to ask
    // for it.
    EXPECT_EQ(waitMessages(server, 1), std::vector<Bytes>{{0x0F}});
}

// ---- watchdog and the end of a game ----

TEST_F(GameSessionTest, WatchdogReportsASilentConnectionOnce)
{
    // The connection measures real time: the dispatcher runs on it too.
    g_clock.update();
    nettest::NetTestServer server;
    startGame(server);
    // Refreshes the clock on every turn, so that scheduled events fall due as real time goes by,
    // next to the connection's own measurement.
    const auto live = [] {
        g_clock.update();
        Connection::poll();
        g_dispatcher.poll();
    };
    EXPECT_TRUE(g_game.isConnectionOk());
    // The 8000 ms are an upper bound, not the watchdog's delay: polling stops at the first event.
    ASSERT_TRUE(nettest::pollUntil(
        live, [] { return !events().empty(); }, std::chrono::milliseconds(8000)));
    EXPECT_EQ(events(), Strings{"onConnectionFailing true"});
    EXPECT_FALSE(g_game.isConnectionOk());
    // Still silent: no second report.
    nettest::pollUntil(
        live, [] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(events(), Strings{"onConnectionFailing true"});

    // A read again.
    server.send(Bytes{0x01, 0x00, 0x00});
    // The bytes just sent count as one received packet. The watchdog then takes its report back,
    // so the second event is the matching false.
    ASSERT_TRUE(nettest::pollUntil(
        live, [] { return events().size() == 2; }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(events().back(), "onConnectionFailing false");
    EXPECT_EQ(g_game.getRecivedPacketsCount(), 1);
    EXPECT_GT(g_game.getRecivedPacketsSize(), 0);
}

TEST_F(GameSessionTest, TheGameEndClearsAPendingFailure)
{
    g_clock.update();
    nettest::NetTestServer server;
    startGame(server);
    const auto live = [] {
        g_clock.update();
        Connection::poll();
        g_dispatcher.poll();
    };
    // The failure has to be reported before the logout, or there would be nothing pending for the
    // end of the game to clear.
    ASSERT_TRUE(nettest::pollUntil(
        live, [] { return !events().empty(); }, std::chrono::milliseconds(8000)));
    g_game.forceLogout();
    // The order matters to listeners: the game ends first, and the failing state is withdrawn
    // after that, without any packet having arrived.
    EXPECT_EQ(events(), (Strings{"onConnectionFailing true", "onGameEnd", "onConnectionFailing false"}));
}

TEST_F(GameSessionTest, TheServerClosingEndsTheGameWithoutAnError)
{
    nettest::NetTestServer server;
    startGame(server);
    // 30 is neither the 0 of a running game nor the value expected at the end. Finding 60
    // afterwards shows that the end sets a fixed limit and does not bring back an earlier one.
    recordedFps() = 30;
    // An orderly close by the server is a normal end of the game, so onGameEnd comes alone, with
    // no onConnectionError before it.
    server.closeClient();
    ASSERT_TRUE(pollUntil([] { return !g_game.isOnline(); }));
    EXPECT_EQ(events(), Strings{"onGameEnd"});
    EXPECT_FALSE(g_gameLogin.getProtocolGame());
    EXPECT_FALSE(g_game.getLocalPlayer());
    EXPECT_EQ(recordedFps(), 60);
}

TEST_F(GameSessionTest, AResetIsReportedBeforeTheGameEnds)
{
    nettest::NetTestServer server;
    startGame(server);
    // Unlike a close, a reset is an error. It is reported while the game still exists, and the end
    // of the game follows as the second event.
    server.resetClient();
    ASSERT_TRUE(pollUntil([] { return !g_game.isOnline(); }));
    const Strings got = events();
    ASSERT_EQ(got.size(), 2u);
    // Searching backwards from position 0 can match at the very start only, so this reads as
    // "begins with". The system's message text in between is left open; the error number checked
    // next is the Linux one.
    EXPECT_EQ(got[0].rfind("onConnectionError ", 0), 0u) << got[0];
    EXPECT_NE(got[0].find(" 104"), std::string::npos) << got[0]; // ECONNRESET
    EXPECT_EQ(got[1], "onGameEnd");
}

// Terminated in the middle of steps: the followed player's per-frame updates and a monster's
// update cycle stop, and nothing of the dispatcher keeps either creature. Before, the updates
// ran on (and held the creatures) for as long as the dispatcher was polled.
TEST_F(GameSessionTest, TerminatingTheGameStopsItsCreaturesSteps)
{
    nettest::NetTestServer server;
    startGame(server);
    const Position here(100, 100, 7);
    LocalPlayerPtr player = g_game.getLocalPlayer();
    // The low speed makes each step last much longer than the time the test lets pass, so neither
    // step can finish by itself.
    player->setSpeed(100);
    player->setPosition(here);
    player->setCameraFollowing(true);
    player->preWalk(Lmr::East);
    // Unlike the player, the monster is put on the map, so the map holds a reference that has to
    // be given up later.
    auto monster = std::make_shared<Monster>();
    monster->setId(0x40000001);
    monster->setSpeed(100);
    monster->setPosition(here.translated(0, 2));
    g_map.addCreature(monster);
    monster->walk(here.translated(0, 2), here.translated(1, 2));
    advance(10);
    // Both must really be in the middle of a step here, or the rest of the test would pass without
    // having stopped anything.
    ASSERT_TRUE(player->isWalking());
    ASSERT_TRUE(monster->isWalking());
    // Weak pointers watch the creatures without keeping them alive.
    const std::weak_ptr<Creature> playerWatch = player, monsterWatch = monster;

    g_game.terminate();
    // Now the map's and the test's own references go too. Whatever still keeps a creature alive
    // after this would be a scheduled event or Lua, and Lua's share is collected below.
    g_map.removeCreatureById(0x40000001);
    player.reset();
    monster.reset();
    // Far less than a step lasts (or its correction waits), enough for what a step's end
    // schedules.
    for (int i = 0; i < 10; ++i) {
        // Ten turns of 20 ms make 200 ms, which gives events still queued the chance to run and
        // schedule themselves again.
        Connection::poll();
        advance(20);
    }
    g_lua.collectGarbage(); // what the creatures' events handed to Lua
    EXPECT_TRUE(playerWatch.expired());
    EXPECT_TRUE(monsterWatch.expired());
    // Undoes the terminate, so that the global g_game is usable again after this test.
    g_game.init();
}

TEST_F(GameSessionTest, GameEndHandlersStillSeeTheGame)
{
    nettest::NetTestServer server;
    startGame(server);
    g_game.processOpenContainer(3, nullptr, "bag", 8, false, {}, true, false, 0, 0);
    // Gives the container a label, under which its events appear in the list as "c3.".
    name(g_game.getContainer(3), "c3");
    clearEvents();
    std::string seen;
    // This handler takes the place of the recording one, which is why onGameEnd is missing from
    // the events checked at the end.
    onEvent("onGameEnd", [&] {
        seen = g_game.getCharacterName() + "/" + g_game.getWorldName() + "/" +
               (g_game.getLocalPlayer() ? "player" : "none") + "/" + std::to_string(g_game.getContainers().size());
        // Ending again from the handler runs once.
        g_game.cancelLogin();
    });
    g_game.forceLogout();
    // Inside the handler the character, the world, the player and the one open container were all
    // still there. The clearing, with the container's onClose, comes after the handler has
    // returned.
    EXPECT_EQ(seen, "Aya/Somewhere/player/1");
    EXPECT_EQ(g_game.getCharacterName(), "");
    EXPECT_EQ(g_game.getWorldName(), "");
    EXPECT_FALSE(g_game.getLocalPlayer());
    EXPECT_TRUE(g_game.getContainers().empty());
    EXPECT_FALSE(g_gameLogin.getProtocolGame());
    // -1 means that no ping has been measured, as opposed to a measured 0.
    EXPECT_EQ(g_game.getPing(), -1);
    EXPECT_EQ(events(), Strings{"c3.onClose"});
}

// ---- targets and modes ----

class Targets : public GameSessionTest
{
protected:
    // Puts a monster with this id on the map and labels it for the event list. The id also picks
    // the tile: 10 stands at x = 110 and 11 at x = 111, so two targets never share one in these
    // tests.
    CreaturePtr creature(uint32_t id, const std::string& text)
    {
        auto c = std::make_shared<Monster>();
        c->setId(id);
        g_map.addThing(c, Position(100 + int(id % 50), 100, 7));
        name(c, text);
        return c;
    }
};

TEST_F(Targets, AttackAndFollowReplaceEachOther)
{
    nettest::NetTestServer server;
    startGame(server);
    const auto rat = creature(10, "rat");
    const auto wolf = creature(11, "wolf");
    // The first attack sets the rat. Following the wolf clears the attack before it sets the
    // follow target, and attacking again clears the follow in the same way, so the two are never
    // held together.
    g_game.attack(rat);
    g_game.follow(wolf);
    g_game.attack(rat);
    // Attacking the current target once more works as a toggle and cancels the attack.
    g_game.attack(rat);
    // Each event carries the new target first and the old one second, with nil for none.
    EXPECT_EQ(events(), (Strings{"onAttackingCreatureChange rat nil", "onAttackingCreatureChange nil rat",
                                 "onFollowingCreatureChange wolf nil", "onFollowingCreatureChange nil wolf",
                                 "onAttackingCreatureChange rat nil", "onAttackingCreatureChange nil rat"}));
    // The fight modes are followed by one message for each event. A target is sent as a four-byte
    // id with the low byte first, and id 0 cancels.
    EXPECT_EQ(waitMessages(server, 7), (std::vector<Bytes>{{0xA0, 0x02, 0x00, 0x01},
                                                           {0xA1, 10, 0, 0, 0},
                                                           {0xA1, 0, 0, 0, 0},
                                                           {0xA2, 11, 0, 0, 0},
                                                           {0xA2, 0, 0, 0, 0},
                                                           {0xA1, 10, 0, 0, 0},
                                                           {0xA1, 0, 0, 0, 0}}));
}

TEST_F(Targets, SequenceNumbersFollowTheProtocolVersion)
{
    struct Case
    {
        uint16_t version;
        std::vector<uint32_t> sequences;
    };
    // Up to 962 the sequence is a counter that goes up with each message, the cancel included: 1,
    // 2, 3. From 963 on it is the id of the attacked creature, and the cancel repeats the last
    // one: 10, 11, 11.
    const Case cases[] = {{962, {1, 2, 3}}, {963, {10, 11, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        nettest::NetTestServer server;
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setProtocolVersion(c.version);
        g_game.enableFeature(Lmr::FeatureAttackSequence);
        startGame(server);
        g_game.attack(creature(10, "a"));
        // Going from one creature to another sends the new attack alone, with no cancel in
        // between; that is why four messages, with the fight modes, are the whole exchange.
        g_game.attack(creature(11, "b"));
        g_game.cancelAttack();
        const auto got = waitMessages(server, 4);
        ASSERT_EQ(got.size(), 4u);
        for (size_t i = 0; i < 3; ++i) {
            const Bytes& m = got[i + 1];
            // One byte of opcode, four of creature id and four of sequence make 9, so the sequence
            // starts at offset 5.
            ASSERT_EQ(m.size(), 9u);
            EXPECT_EQ(nettest::le32(m.data() + 5), c.sequences[i]) << i;
        }
        // The next row sets another protocol version, which would throw while this game is still
        // online.
        g_game.forceLogout();
    }
}

TEST_F(Targets, TheServerCancelsAnAttackBySequence)
{
    nettest::NetTestServer server;
    g_gameConfig.setLastSupportedVersion(1100);
    g_game.setProtocolVersion(963);
    startGame(server);
    const auto rat = creature(10, "rat");
    g_game.attack(rat);
    // At version 963 the attack's sequence is the rat's id, 10. A cancel for 99 belongs to some
    // other attack and is ignored; the one for 10 matches.
    g_game.processAttackCancel(99);
    EXPECT_EQ(g_game.getAttackingCreature(), rat);
    g_game.processAttackCancel(10);
    EXPECT_FALSE(g_game.getAttackingCreature());
    g_game.attack(rat);
    // Sequence 0 cancels whatever attack is current, without having to match.
    g_game.processAttackCancel(0);
    EXPECT_FALSE(g_game.getAttackingCreature());
    // Five messages: the fight modes, then attack and cancel twice. The client thus confirms a
    // cancel that came from the server with one of its own.
    EXPECT_EQ(waitMessages(server, 5).back(), (Bytes{0xA1, 0, 0, 0, 0}));
}

TEST_F(Targets, CancelAttackAndFollowClearsBoth)
{
    nettest::NetTestServer server;
    startGame(server);
    const auto rat = creature(10, "rat");
    const auto wolf = creature(11, "wolf");
    // Each target replaces the other, so one of them is set at a time.
    g_game.follow(wolf);
    clearEvents();
    // Clears whichever target is set, then raises onCancelAttackAndFollow. The server gets the
    // single message 0xBE in place of a separate message for the cleared target.
    g_game.cancelAttackAndFollow();
    g_game.attack(rat);
    g_game.cancelAttackAndFollow();
    EXPECT_EQ(events(), (Strings{"onFollowingCreatureChange nil wolf", "onCancelAttackAndFollow",
                                 "onAttackingCreatureChange rat nil", "onAttackingCreatureChange nil rat",
                                 "onCancelAttackAndFollow"}));
    EXPECT_FALSE(g_game.getFollowingCreature());
    EXPECT_FALSE(g_game.getAttackingCreature());
    EXPECT_EQ(waitMessages(server, 5),
              (std::vector<Bytes>{{0xA0, 0x02, 0x00, 0x01}, {0xA2, 11, 0, 0, 0}, {0xBE}, {0xA1, 10, 0, 0, 0}, {0xBE}}));
}

// A handler that ends the session in the middle of a command: the command sends nothing after
// it, and nothing crashes on the link the game let go of.
TEST_F(Targets, HandlersThatEndTheSessionStopTheCommand)
{
    // A command, the event during which the session is ended, and what must be recorded after the
    // end.
    struct Case
    {
        const char* name;
        const char* endingEvent;
        // What the game holds before the handler is installed: following a creature or not.
        bool following;
        std::function<void()> command;
        // Raised after the game's end.
        Strings after;
    };
    // The commands are lambdas so that their creatures are made when the row runs. In "attack
    // while following" the session ends as the old follow is cleared; the attack still sets its
    // target and raises its event, hence the entry after the end, but it must send nothing.
    const Case cases[] = {
        {"attack", "onAttackingCreatureChange", false, [this] { g_game.attack(creature(10, "rat")); }, {}},
        {"follow", "onFollowingCreatureChange", false, [this] { g_game.follow(creature(11, "wolf")); }, {}},
        {"attack while following",
         "onFollowingCreatureChange",
         true,
         [this] { g_game.attack(creature(10, "rat")); },
         {"onAttackingCreatureChange rat nil"}},
        {"cancel attack and follow", "onFollowingCreatureChange", true, [] { g_game.cancelAttackAndFollow(); }, {}},
        {"stop while following", "onFollowingCreatureChange", true, [] { g_game.stop(); }, {}},
        {"auto-walk",
         "onAutoWalk",
         false,
         [] { g_game.autoWalk({Lmr::North}, g_game.getLocalPlayer()->getPosition()); },
         {}},
        {"auto-walk while following",
         "onFollowingCreatureChange",
         true,
         [] { g_game.autoWalk({Lmr::North}, Position(100, 100, 7)); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nettest::NetTestServer server;
        startGame(server);
        if (c.following)
            g_game.follow(creature(11, "wolf"));
        // The messages sent so far, the fight modes and perhaps the follow, are counted so that
        // the row can check what the command adds.
        const size_t sent = waitMessages(server, c.following ? 2 : 1).size();
        clearEvents();
        // Replaces the recording handler of this event, so the event itself does not appear in the
        // expected list.
        onEvent(c.endingEvent, [] { g_game.cancelLogin(); });
        c.command();
        EXPECT_FALSE(g_gameLogin.getProtocolGame());
        Strings expected{"onGameEnd"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(events(), expected);
        // The logout the cancel sends is the last message.
        const auto got = waitMessages(server, sent + 1);
        settle();
        // Exactly one message more than before: the logout, and nothing of the interrupted
        // command.
        EXPECT_EQ(messages(server).size(), sent + 1);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), Bytes{0x14});
        // Puts the recording handler back for the rows to come. The third row, for instance,
        // expects onAttackingCreatureChange to be recorded, although the first row had replaced
        // its handler.
        g_lua.loadFunction(std::string("g_game.") + c.endingEvent + " = function(...) record('" + c.endingEvent +
                           "', ...) end");
        g_lua.safeCall();
        // The rows use the ids 10 and 11 again, so the creatures of this row are cleared from the
        // map first.
        g_map.clean();
    }
}

TEST_F(Targets, NothingHappensWhenTheGameCannotAct)
{
    const auto rat = creature(10, "rat");
    nettest::NetTestServer server;
    login(server); // logging in: not online yet
    g_game.attack(rat);
    g_game.follow(rat);
    g_game.cancelAttackAndFollow();
    g_game.setFightMode(Lmr::FightModeAttack);
    g_game.setChaseMode(Lmr::ChaseModeFollow);
    g_game.setSafeFight(false);
    g_game.setOpenPvpSituations(3);
    g_game.processGameStart();
    // Waits for the fight modes of the start, so that the count at the end is not taken before
    // they have arrived.
    waitMessages(server, 1);
    clearEvents();
    // Online but dead.
    g_game.processDeath(1, 2);
    EXPECT_EQ(events(), Strings{"onDeath 1 2"});
    g_game.attack(rat);
    g_game.setFightMode(Lmr::FightModeAttack);
    // The local player itself is never attacked.
    EXPECT_EQ(events(), Strings{"onDeath 1 2"});
    EXPECT_FALSE(g_game.getAttackingCreature());
    // Balance is the initial mode: neither the call made before the game started nor the one made
    // after death has changed it.
    EXPECT_EQ(g_game.getFightMode(), Lmr::FightModeBalance);
    settle();
    // That one message belongs to the start of the game. The commands before it and after the
    // death have sent nothing.
    EXPECT_EQ(messages(server).size(), 1u);
}

TEST_F(Targets, TheLocalPlayerIsNotAttacked)
{
    nettest::NetTestServer server;
    startGame(server);
    // The player is refused as a target without an exception, an event or a message.
    g_game.attack(g_game.getLocalPlayer());
    g_game.follow(g_game.getLocalPlayer());
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(g_game.getAttackingCreature());
}

TEST_F(Targets, ModeSettersSendAllFourModes)
{
    nettest::NetTestServer server;
    startGame(server);
    g_game.setFightMode(Lmr::FightModeAttack);
    // Setting the mode already held is no change, so it raises no event and sends no message.
    g_game.setFightMode(Lmr::FightModeAttack);
    g_game.setChaseMode(Lmr::ChaseModeFollow);
    g_game.setSafeFight(false);
    g_game.setPVPMode(Lmr::PvpModeUnrestrained); // no PVP modes without feature 50
    // Switched on in the middle of the game, the feature makes the PVP setter work and adds the
    // fifth byte to the next message.
    g_game.enableFeature(Lmr::FeatureFightPvpMode);
    g_game.setPVPMode(Lmr::PvpModeUnrestrained);
    EXPECT_EQ(events(),
              (Strings{"onFightModeChange 1", "onChaseModeChange 1", "onSafeFightChange false", "onPVPModeChange 3"}));
    // Each message repeats the full state and not just the mode that changed: the fourth holds
    // attack (1), follow (1) and safe fight off (0).
    EXPECT_EQ(
        waitMessages(server, 5),
        (std::vector<Bytes>{{0xA0, 2, 0, 1}, {0xA0, 1, 0, 1}, {0xA0, 1, 1, 1}, {0xA0, 1, 1, 0}, {0xA0, 1, 1, 0, 3}}));
}

TEST_F(Targets, PlayerModesFromTheServerRaiseAllFour)
{
    // These are the values the game starts with, and still all four events are raised. A report
    // from the server is passed on as it comes, whereas the setters stay silent when nothing
    // changes, and it needs neither a running game nor the PVP feature.
    g_game.processPlayerModes(Lmr::FightModeBalance, Lmr::ChaseModeStay, true, Lmr::PvpModePeaceful);
    g_game.processPlayerModes(Lmr::FightModeDefence, Lmr::ChaseModeFollow, false, Lmr::PvpModeAggressive);
    EXPECT_EQ(events(),
              (Strings{"onFightModeChange 2", "onChaseModeChange 0", "onSafeFightChange true", "onPVPModeChange 0",
                       "onFightModeChange 3", "onChaseModeChange 1", "onSafeFightChange false", "onPVPModeChange 2"}));
    EXPECT_EQ(g_game.getFightMode(), Lmr::FightModeDefence);
    EXPECT_FALSE(g_game.isSafeFight());
}

TEST_F(Targets, UnjustifiedPointsAndPvpSituationsOnlyWhenChanged)
{
    nettest::NetTestServer server;
    startGame(server);
    // Seven different values, so a field passed to Lua in the wrong place would show.
    const UnjustifiedPoints points{1, 2, 3, 4, 5, 6, 7};
    g_game.setUnjustifiedPoints(points); // feature 68 off
    g_game.enableFeature(Lmr::FeatureUnjustifiedPointsReport);
    g_game.setUnjustifiedPoints(points);
    g_game.setUnjustifiedPoints(points);
    // 0 is the count a session starts with, so this is no change and raises nothing.
    g_game.setOpenPvpSituations(0);
    g_game.setOpenPvpSituations(4);
    EXPECT_EQ(events(), (Strings{"onUnjustifiedPointsChange [1 2 3 4 5 6 7]", "onOpenPvpSituationsChange 4"}));
    EXPECT_EQ(g_game.getUnjustifiedPoints(), points);
}

TEST_F(Targets, TheResetClearsTheSessionCountsAndKeepsTheExivaOptions)
{
    nettest::NetTestServer server;
    startGame(server);
    g_game.enableFeature(Lmr::FeatureUnjustifiedPointsReport);
    g_game.setUnjustifiedPoints(UnjustifiedPoints{1, 2, 3, 4, 5, 6, 7});
    g_game.setOpenPvpSituations(4);
    g_game.setExivaOptions(true);
    g_game.forceLogout();
    EXPECT_EQ(g_game.getOpenPvpSituations(), 0);
    EXPECT_EQ(g_game.getUnjustifiedPoints(), UnjustifiedPoints());
    EXPECT_TRUE(g_game.canExivaOptions());
    // The option survives the end of the game, as just checked, so it has to be put back by hand
    // for whatever runs next.
    g_game.setExivaOptions(false);
}

// ---- events passed through ----

TEST_F(GameSessionTest, ProtocolReportsReachLua)
{
    // No server and no login here: each of these calls passes its arguments on to Lua without a
    // session behind it.
    g_game.processLogin();
    g_game.processLoginError("bad password");
    g_game.processLoginAdvice("advice");
    g_game.processLoginWait("full", 20);
    g_game.processUpdateNeeded("A1B2");
    g_game.processSessionEnd(3);
    g_game.processGMActions({1, 2});
    g_game.processTalk("Aya", 12, 1, "hi", 0, Position(100, 200, 7));
    // A default position is not valid and reaches Lua as nil, while the valid one above arrives as
    // (100,200,7).
    g_game.processTalk("Bea", 1, 4, "x", 5, Position());
    g_game.processTextMessage(22, "look");
    g_game.processChannelList({{1, "Trade"}, {2, "Help"}});
    g_game.processOpenChannel(5, "Own");
    g_game.processOpenPrivateChannel("Bea");
    g_game.processOpenOwnPrivateChannel(9, "Mine");
    g_game.processCloseChannel(5);
    g_game.processRuleViolationChannel(7);
    g_game.processRuleViolationRemove("Cy");
    g_game.processRuleViolationCancel("Di");
    g_game.processRuleViolationLock();
    g_game.processCloseNpcTrade();
    g_game.processCloseTrade();
    // 4000000000 is larger than a signed 32-bit number can hold (2147483647), so the id must
    // travel as unsigned to arrive unchanged.
    g_game.processEditText(4000000000u, 2000, 100, "text", "me", "today");
    g_game.processEditList(1, 2, "list");
    g_game.processModalDialog(7, "T", "M", {{1, "Ok"}}, 1, 2, {{3, "c"}}, true);
    g_game.processTutorialHint(4);
    g_game.processAddAutomapFlag(Position(1, 2, 3), 5, "mark");
    g_game.processRemoveAutomapFlag(Position(1, 2, 3), 5, "mark");
    g_game.processQuestLog({{1, "Q", true}});
    g_game.processQuestLine(1, {{"m", "d", 2}});
    g_game.processPlayerHelpersUpdate(6);
    g_game.processVipAdd(9, "Bea", 1, "friend", 2, true, {1, 3});
    // The call carries an id and a state only. The groups {1,3} in its event come from the entry
    // stored by processVipAdd.
    g_game.processVipStateChange(9, 0);
    // Id 11 was never added. The change still creates an entry for it, with no groups, which is
    // why two entries are counted at the end.
    g_game.processVipStateChange(11, 2);
    g_game.processVipGroupChange({{1, "Friends", true}}, 4);
    EXPECT_EQ(events(), (Strings{"onLogin",
                                 "onLoginError bad password",
                                 "onLoginAdvice advice",
                                 "onLoginWait full 20",
                                 "onUpdateNeeded A1B2",
                                 "onSessionEnd 3",
                                 "onGMActions {1,2}",
                                 "onTalk Aya 12 1 hi 0 (100,200,7)",
                                 "onTalk Bea 1 4 x 5 nil",
                                 "onTextMessage 22 look",
                                 "onChannelList {{1,Trade},{2,Help}}",
                                 "onOpenChannel 5 Own",
                                 "onOpenPrivateChannel Bea",
                                 "onOpenOwnPrivateChannel 9 Mine",
                                 "onCloseChannel 5",
                                 "onRuleViolationChannel 7",
                                 "onRuleViolationRemove Cy",
                                 "onRuleViolationCancel Di",
                                 "onRuleViolationLock",
                                 "onCloseNpcTrade",
                                 "onCloseTrade",
                                 "onEditText 4000000000 2000 100 text me today",
                                 "onEditList 1 2 list",
                                 "onModalDialog 7 T M {{1,Ok}} 1 2 {{3,c}} true",
                                 "onTutorialHint 4",
                                 "onAddAutomapFlag (1,2,3) 5 mark",
                                 "onRemoveAutomapFlag (1,2,3) 5 mark",
                                 "onQuestLog {{1,Q,true}}",
                                 "onQuestLine 1 {{m,d,2}}",
                                 "onPlayerHelpersUpdate 6",
                                 "onAddVip 9 Bea 1 friend 2 true {1,3}",
                                 "onVipStateChange 9 0 {1,3}",
                                 "onVipStateChange 11 2 {}",
                                 "onVipGroupChange {{1,Friends,true}} 4"}));
    EXPECT_EQ(g_game.getGMActions(), (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(g_game.isGM());
    ASSERT_EQ(g_game.getVips().size(), 2u);
    // The state of id 9 has gone from 1 to 0, and the description next to it was left as it was.
    EXPECT_EQ(std::get<1>(g_game.getVips().at(9)), 0u);
    EXPECT_EQ(std::get<2>(g_game.getVips().at(9)), "friend");
}

TEST_F(GameSessionTest, NamesAreCapitalisedWithTheFeature)
{
    struct Case
    {
        const char* name;
        bool feature;
        const char* expected;
    };
    // The first letter of each word is raised, and leading or doubled spaces are kept as they are.
    // Without the feature the text comes back unchanged.
    const Case cases[] = {
        {"aya of the hills", true, "Aya Of The Hills"},
        {"aya of the hills", false, "aya of the hills"},
        {"", true, ""},
        {" x  y", true, " X  Y"},
    };
    for (const Case& c : cases) {
        g_game.setFeature(Lmr::FeatureCapitalisedNames, c.feature);
        EXPECT_EQ(g_game.capitalizeWords(c.name), c.expected);
    }
}

TEST_F(GameSessionTest, InventoryItemsTakeTheirSlotPosition)
{
    nettest::NetTestServer server;
    // The login is what creates the local player, whose inventory is filled here; the game itself
    // need not have started.
    login(server);
    const auto item = Item::create(100);
    g_game.processInventoryChange(5, item);
    // An item in the inventory has no place on the map, so its position encodes the slot: x is
    // 65535 and y is the slot number.
    EXPECT_EQ(item->getPosition(), Position(65535, 5, 0));
    EXPECT_EQ(g_game.getLocalPlayer()->getInventoryItem(5), item);
    // A null item empties the slot.
    g_game.processInventoryChange(5, nullptr);
    EXPECT_FALSE(g_game.getLocalPlayer()->getInventoryItem(5));
}

// The preview player wears a copy of every effect attached to the real one, in order; the real
// player keeps its own.
TEST_F(GameSessionTest, TheOutfitPreviewWearsCopiesOfThePlayersAttachedEffects)
{
    g_lua.registerBoundClass<AttachedEffect, LuaObject>();
    LocalPlayerPtr preview;
    // The Lua handler passes the preview player on to this function, which keeps a reference in
    // C++; the effects can then be compared after the window call has returned.
    g_lua.bindGlobalFunction("keepPreview", [&preview](const LocalPlayerPtr& p) { preview = p; });
    g_lua.loadFunction("g_game.onOpenOutfitWindow = function(p) keepPreview(p) end");
    g_lua.safeCall();
    const auto player = std::make_shared<LocalPlayer>();
    g_game.setLocalPlayer(player);
    // Two different ids, so that a change of order in the copies would show.
    for (const uint16_t id : {7, 9}) {
        auto effect = std::make_shared<AttachedEffect>();
        effect->setId(id);
        player->attachEffect(effect);
    }
    g_game.processOpenOutfitWindow(Outfit(), {}, {}, {}, {}, {}, {}, {});
    ASSERT_TRUE(preview);
    // The preview must be a player of its own, or the comparison of the effects below would mean
    // nothing.
    ASSERT_NE(preview, player);
    const auto& worn = preview->getAttachedEffects();
    ASSERT_EQ(worn.size(), 2u);
    for (size_t i = 0; i < worn.size(); ++i) {
        EXPECT_EQ(worn[i]->getId(), player->getAttachedEffects()[i]->getId());
        EXPECT_NE(worn[i], player->getAttachedEffects()[i]) << "a copy, not the player's own";
    }
    // The real player still has both effects: they were copied to the preview and not moved.
    EXPECT_EQ(player->getAttachedEffects().size(), 2u);
    g_game.setLocalPlayer(nullptr);
}

TEST_F(GameSessionTest, OutfitWindowShowsPreviewPlayers)
{
    Outfit outfit;
    // The outfit carries mount 42 in both calls, so the feature alone decides whether a preview of
    // the mount is made.
    outfit.setMount(42);
    g_game.processOpenOutfitWindow(outfit, {{128, "Citizen", 0, 1}}, {{42, "Horse", 0}}, {}, {}, {}, {}, {{1, "s"}});
    g_game.enableFeature(Lmr::FeatureOutfitMount);
    g_game.processOpenOutfitWindow(outfit, {}, {}, {}, {}, {}, {}, {});
    // The third argument is the mount preview: nil without the mount feature, an object with it,
    // even when the list of mounts is empty. The list of mounts itself is passed on without the
    // feature as well.
    EXPECT_EQ(events(), (Strings{"onOpenOutfitWindow object {{128,Citizen,0,1}} nil {{42,Horse,0}} {} {} {} {} {{1,s}}",
                                 "onOpenOutfitWindow object {} object {} {} {} {} {} {}"}));
}

} // namespace
