// A server that tries to take the client over, against the scripted game server: a flood of
// messages that must not hold one network poll, skip-only map descriptions at ever new centres
// that must not leave work or memory behind, and a second login answer that moves the player
// to a new id.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "game/state/gamesessionenv.h"
#include "game/things/thingtypemanager.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/game_world_builders.h"
#include "support/heapuse.h"
#include "support/luachunks.h"
#include "support/resourcescope.h"
#include "support/thingtype_writer.h"
#include "util/crypt.h"

namespace hostileserver_test {

using gametest::Bytes;
using gametest::GameTestServer;
using gametest::MapPos;
using gametest::Profile;
using gametest::WorldModel;

constexpr uint16_t kGround = 100;
constexpr uint32_t kPlayerId = 0x10000001;

// Waits, without polling the client, until the script has written everything (the bytes then
// wait in the loopback socket's buffers) or `ms` passed.
void waitForScript(const GameTestServer& server, int ms = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!server.done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

int luaInteger(const std::string& name)
{
    return std::stoi(luachunks::eval(name));
}

class HostileServerTest : public session::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1600);
        g_gameConfig.setSpriteSize(32);
        const auto& key = gametest::rsaTestKey();
        g_crypt.rsaSetPublicKey(key.n, key.e);
        m_scope = std::make_unique<support::ResourceScope>();
        g_things.init();
        g_game.setClientVersion(860);
        m_scope->write("things/hostile.dat", thingfile::writeFile(thingfile::groundAndOutfit(), thingfile::layout860()));
        ASSERT_TRUE(g_things.loadDat("/things/hostile"));
        g_game.setClientVersion(0);
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
    }

    void TearDown() override
    {
        GameSessionTest::TearDown();
        g_map.setCentralPosition(Position());
        g_map.resetAwareRange();
        g_gameConfig.reset();
        g_things.terminate();
        m_scope.reset();
    }

    void loginTo(GameTestServer& server)
    {
        const Profile& profile = server.profile();
        g_game.setClientVersion(profile.clientVersion);
        g_game.setProtocolVersion(profile.protocolVersion);
        for (const uint8_t f : profile.features)
            g_game.enableFeature(Lmr::GameFeature(f));
        g_game.loginWorld("12345", "secret", "Velm", "127.0.0.1", server.port(), "Aya", "tok", "sess", "");
    }

    std::unique_ptr<support::ResourceScope> m_scope;
};

// Text messages sent without pause: one poll runs a bounded share of them and returns, the
// rest arrive, in order, over the following polls. Before the bound, the first poll ran every
// message the socket held.
TEST_F(HostileServerTest, AFloodIsSpreadOverPollsInsteadOfHoldingOne)
{
    constexpr int kFlood = 3000;
    g_lua.loadFunction(R"(
        texts, outOfOrder = 0, 0
        g_game.onTextMessage = function(mode, text)
            texts = texts + 1
            if tonumber(text) ~= texts then outOfOrder = outOfOrder + 1 end
        end
    )", "flood counter");
    g_lua.safeCall();

    std::atomic<bool> go{false};
    GameTestServer server(Profile{});
    server.run([&](GameTestServer& s) {
        gametest::enterGame(s);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!go && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 1; i <= kFlood; ++i)
            s.send({gametest::msg::textMessage(1, std::to_string(i))});
    });
    loginTo(server);
    ASSERT_TRUE(pollUntil([&] { return server.clientMessages().size() >= 1 && g_game.isOnline(); }))
        << server.failure();
    // Until the client's 0xA0 has left.
    ASSERT_TRUE(pollUntil([&] {
        const auto messages = server.clientMessages();
        return std::any_of(messages.begin(), messages.end(), [](const Bytes& m) { return !m.empty() && m[0] == 0xA0; });
    })) << server.failure();
    go = true;
    waitForScript(server);
    ASSERT_EQ(server.failure(), "");

    Connection::poll();
    g_dispatcher.poll();
    const int firstPoll = luaInteger("texts");
    EXPECT_GT(firstPoll, 0);
    EXPECT_LT(firstPoll, kFlood);
    EXPECT_LE(firstPoll, int(Connection::POLL_MAX_COMPLETIONS));
    EXPECT_TRUE(Connection::hasPendingWork());

    int polls = 1;
    ASSERT_TRUE(pollUntil([&] {
        ++polls;
        return luaInteger("texts") >= kFlood;
    }, 20000)) << luaInteger("texts");
    EXPECT_EQ(luaInteger("texts"), kFlood);
    EXPECT_EQ(luaInteger("outOfOrder"), 0);
    EXPECT_GT(polls, 2);
}

// Descriptions of nothing but skip markers, each around a new centre: cleaning the positions
// they cover queues no text work for positions that hold nothing, and the heap in use after
// a thousand of them stays within a few megabytes of where it started. Before, each message
// queued one text-thread event per position it covered (about half a megabyte a message).
TEST_F(HostileServerTest, SkipOnlyDescriptionsLeaveNothingBehind)
{
    constexpr int kDescriptions = 1000;
    // The text thread is not polled here, as while no map is drawn: whatever is queued stays.
    g_textDispatcher.init();
    g_lua.loadFunction(R"(
        descriptions = 0
        g_game.onMapDescription = function() descriptions = descriptions + 1 end
    )", "description counter");
    g_lua.safeCall();

    const WorldModel empty;
    std::atomic<bool> go{false};
    GameTestServer server(Profile{});
    server.run([&](GameTestServer& s) {
        gametest::enterGame(s);
        s.send({empty.mapDescription({100, 100, 7})});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!go && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 1; i <= kDescriptions; ++i)
            s.send({empty.mapDescription({100 + 40 * (i % 100), 100 + 40 * (i / 100), 7})});
    });
    loginTo(server);
    ASSERT_TRUE(pollUntil([&] { return luaInteger("descriptions") >= 1; })) << server.failure();
    // The first pass through every path has made its lasting allocations.
    for (int i = 0; i < 5; ++i) {
        Connection::poll();
        g_dispatcher.poll();
    }
    const size_t before = support::heapInUse();
    go = true;
    ASSERT_TRUE(pollUntil([&] { return luaInteger("descriptions") >= 1 + kDescriptions; }, 60000))
        << server.failure() << " " << luaInteger("descriptions");
    for (int i = 0; i < 5; ++i) {
        Connection::poll();
        g_dispatcher.poll();
    }
    const size_t after = support::heapInUse();
    EXPECT_EQ(server.failure(), "");
    EXPECT_FALSE(logged("parse message exception"));
    constexpr size_t kAllowance = 4u << 20;
    EXPECT_LT(after, before + kAllowance) << "grew by " << (after - before) / 1024 << " KiB";

    g_textDispatcher.shutdown();
}

// A login answer in the middle of a session that gives the player a new id: the map's creature
// index follows, so a health update for the new id reaches the player and one for the old id
// finds nobody.
TEST_F(HostileServerTest, ASecondLoginAnswerMovesThePlayerToItsNewId)
{
    constexpr uint32_t kNewId = 0x10000077;
    const Profile profile{};
    WorldModel world;
    world.fill({92, 94, 7}, {109, 107, 7}, gametest::plainItem(kGround));
    world.put({100, 100, 7}, gametest::rec::creature(profile, gametest::creatureRecord(kPlayerId, 0, "Aya")));

    g_lua.loadFunction(R"(
        worldTimes = 0
        g_game.onChangeWorldTime = function() worldTimes = worldTimes + 1 end
    )", "marker counter");
    g_lua.safeCall();

    GameTestServer server(profile);
    server.run([&](GameTestServer& s) {
        gametest::enterGame(s);
        s.send({world.mapDescription({100, 100, 7}), gametest::msg::creatureHealth(kPlayerId, 90),
                gametest::msg::worldTime(10, 0)});
        s.send({gametest::msg::login(profile, kNewId, 75), gametest::msg::creatureHealth(kPlayerId, 10),
                gametest::msg::creatureHealth(kNewId, 40), gametest::msg::worldTime(11, 0)});
    });
    loginTo(server);
    ASSERT_TRUE(pollUntil([&] { return luaInteger("worldTimes") >= 1; })) << server.failure();
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    ASSERT_TRUE(player);
    ASSERT_EQ(g_map.getCreatureById(kPlayerId).get(), player.get());
    EXPECT_EQ(int(player->getHealthPercent()), 90);

    ASSERT_TRUE(pollUntil([&] { return luaInteger("worldTimes") >= 2; })) << server.failure();
    EXPECT_EQ(server.failure(), "");
    EXPECT_EQ(player->getId(), kNewId);
    EXPECT_EQ(g_map.getCreatureById(kNewId).get(), player.get());
    EXPECT_EQ(g_map.getCreatureById(kPlayerId).get(), nullptr);
    EXPECT_EQ(int(player->getHealthPercent()), 40);
}

} // namespace hostileserver_test
