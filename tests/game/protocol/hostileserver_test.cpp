// A server that tries to take the client over, against the scripted game server: a flood of
// messages that must not hold one network poll, skip-only map descriptions at ever new centres
// that must not leave work or memory behind, and a second login answer that moves the player
// to a new id; then all of these, random bodies, a ping flood, a storm of new creatures, one
// over an aware range widened to 255 x 255 tiles and a crowd of speakers together, from a seeded
// generator.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime/eventdispatcher.h"
#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/effects/statictext.h"
#include "game/protocol/protocolgame.h"
#include "game/state/gamecasts.h"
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

int luaInteger(const std::string& name) { return std::stoi(luachunks::eval(name)); }

class HostileServerTest : public session::ThingSessionTest
{
protected:
    void SetUp() override
    {
        ThingSessionTest::SetUp();
        const auto& key = gametest::rsaTestKey();
        g_crypt.rsaSetPublicKey(key.n, key.e);
        g_game.setClientVersion(860);
        m_scope->write("things/hostile.dat",
                       thingfile::writeFile(thingfile::groundAndOutfit(), thingfile::layout860()));
        ASSERT_TRUE(g_things.loadDat("/things/hostile"));
        g_game.setClientVersion(0);
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
    }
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
    )",
                       "flood counter");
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
    ASSERT_TRUE(pollUntil(
        [&] {
            ++polls;
            return luaInteger("texts") >= kFlood;
        },
        20000))
        << luaInteger("texts");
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
    )",
                       "description counter");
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
    )",
                       "marker counter");
    g_lua.safeCall();

    GameTestServer server(profile);
    server.run([&](GameTestServer& s) {
        gametest::enterGame(s);
        s.send({world.mapDescription({100, 100, 7}), gametest::msg::creatureHealth(kPlayerId, 90),
                gametest::msg::worldTime(10, 0)});
        // The second answer waits until the test has seen the first state (a channel-list request).
        s.expect(0x97);
        s.send({gametest::msg::login(profile, kNewId, 75), gametest::msg::creatureHealth(kPlayerId, 10),
                gametest::msg::creatureHealth(kNewId, 40), gametest::msg::worldTime(11, 0)});
    });
    loginTo(server);
    ASSERT_TRUE(pollUntil([&] { return luaInteger("worldTimes") >= 1; })) << server.failure();
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    ASSERT_TRUE(player);
    ASSERT_EQ(g_map.getCreatureById(kPlayerId).get(), player.get());
    EXPECT_EQ(int(player->getHealthPercent()), 90);

    g_gameLogin.getProtocolGame()->sendRequestChannels();
    ASSERT_TRUE(pollUntil([&] { return luaInteger("worldTimes") >= 2; })) << server.failure();
    EXPECT_EQ(server.failure(), "");
    EXPECT_EQ(player->getId(), kNewId);
    EXPECT_EQ(g_map.getCreatureById(kNewId).get(), player.get());
    EXPECT_EQ(g_map.getCreatureById(kPlayerId).get(), nullptr);
    EXPECT_EQ(int(player->getHealthPercent()), 40);
}

// The same invalid effect ten thousand times: a few lines, then silence for the rest of the
// window; the first line after it tells how many were left out. Before, every one was a line.
TEST_F(HostileServerTest, RepeatedInvalidEffectsAreLoggedAtABoundedRate)
{
    constexpr int kFrames = 100;
    constexpr int kPerFrame = 100;
    g_lua.loadFunction(R"(
        hour = -1
        g_game.onChangeWorldTime = function(h) hour = h end
    )",
                       "marker");
    g_lua.safeCall();
    Bytes effect{0x83};
    gametest::putPosition(effect, MapPos{100, 100, 7});
    effect.push_back(200); // no effect type was loaded
    std::atomic<bool> later{false};
    GameTestServer server(Profile{});
    server.run([&](GameTestServer& s) {
        gametest::enterGame(s);
        for (int frame = 0; frame < kFrames; ++frame)
            s.send(std::vector<Bytes>(kPerFrame, effect));
        s.send({gametest::msg::worldTime(1, 0)});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!later && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.send({effect, gametest::msg::worldTime(2, 0)});
    });
    loginTo(server);
    const auto lines = [] {
        int count = 0;
        for (const auto& line : g_logger.getHistory())
            if (line.message.find("invalid effect id 200") != std::string::npos)
                ++count;
        return count;
    };
    ASSERT_TRUE(pollUntil([&] { return luaInteger("hour") == 1; }, 30000)) << server.failure();
    EXPECT_GE(lines(), 1);
    EXPECT_LE(lines(), ProtocolErrorLog::BURST);

    advance(ProtocolErrorLog::WINDOW_MS);
    g_logger.clearHistory();
    later = true;
    ASSERT_TRUE(pollUntil([&] { return luaInteger("hour") == 2; })) << server.failure();
    EXPECT_EQ(lines(), 1);
    const std::string left = fmt::format("({} more like it left out)", kFrames * kPerFrame - ProtocolErrorLog::BURST);
    EXPECT_TRUE(logged(left)) << left;
}

// ---- the seeded hostile server ----

// The seed of the hostile run: VELMORA_HOSTILE_SEED when set (to replay a failure or try
// others), a fixed one otherwise so the suite sees the same run every time.
uint32_t hostileSeed()
{
    if (const char* text = std::getenv("VELMORA_HOSTILE_SEED"))
        return uint32_t(std::strtoul(text, nullptr, 10));
    return 20261219u;
}

Bytes bytesOf(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

// What a server can send that is read without ending the session: the opcodes of the map,
// creatures, effects and texts, and some the client does not know. A random body after one of
// them is read as far as it goes and dropped with an error line.
constexpr uint8_t kRandomOpcodes[] = {0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D,
                                      0x83, 0x84, 0x85, 0x86, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91,
                                      0xAA, 0xB4, 0xEF, 0x00, 0x07, 0xCB, 0xDB, 0xE3, 0xF7};

struct HostileRun
{
    int flood = 1500;         // text messages without pause
    int descriptions = 300;   // skip-only descriptions at random centres
    int wideDescriptions = 2; // the same after the range was widened to 254 x 254
    int idChanges = 20;       // login answers with a new player id
    int effects = 300;        // magic effects of ids that do not exist
    int randomBodies = 400;   // random bodies after the opcodes above
    int pingFrames = 3;       // network messages of nothing but pings
    int pingsPerFrame = 60000;
    int stormCentres = 100;       // descriptions at new centres, each tile holding new creatures
    int creaturesPerTile = 4;     // 18 x 14 tiles: about 100,000 creatures in all
    int wideRange = 255;          // the aware range of the second storm, both ways
    int wideCreaturesPerTile = 2; // on every tile of it: 130,050 creatures
    int speakers = 20000;         // a line each, a speech bubble each
    size_t frameBytes = 48000;    // tile updates in one network message, up to this many bytes
};

// Every kind of hostile input in phases, each ended by a world-time marker (hour = phase):
// between them the test checks what must hold. The client must read it all without a crash
// or a sanitizer report, stay in the session, and keep within the bounds each check names.
TEST_F(HostileServerTest, ASeededHostileServerCannotTakeTheClientOver)
{
    const uint32_t seed = hostileSeed();
    SCOPED_TRACE("VELMORA_HOSTILE_SEED=" + std::to_string(seed));
    const HostileRun run;
    std::mt19937 random(seed);
    const auto below = [&](int n) { return int(random() % uint32_t(n)); };
    const auto marker = [](uint8_t phase) { return gametest::msg::worldTime(phase, 0); };

    // The whole script is drawn here, on the test's thread, so the seed alone decides it.
    std::vector<std::vector<Bytes>> phases(9);
    for (int i = 1; i <= run.flood; ++i)
        phases[0].push_back(gametest::msg::textMessage(1, std::to_string(i)));
    const WorldModel empty;
    for (int i = 0; i < run.descriptions; ++i)
        phases[1].push_back(empty.mapDescription({200 + below(60000), 200 + below(60000), 7}));
    WorldModel::Layout wide;
    wide.left = wide.top = 126;
    wide.right = wide.bottom = 127;
    const WorldModel emptyWide(wide);
    phases[1].push_back(bytesOf({0x33, 254, 254}));
    for (int i = 0; i < run.wideDescriptions; ++i)
        phases[1].push_back(emptyWide.mapDescription({300 + below(60000), 300 + below(60000), 7}));
    phases[1].push_back(bytesOf({0x33, 18, 14}));
    // The player back in view first: the descriptions of nothing took it off the map.
    WorldModel home;
    home.fill({92, 94, 7}, {109, 107, 7}, gametest::plainItem(kGround));
    home.put({100, 100, 7}, gametest::rec::creature(Profile{}, gametest::creatureRecord(kPlayerId, 0, "Aya")));
    phases[2].push_back(home.mapDescription({100, 100, 7}));
    std::vector<uint32_t> ids{kPlayerId};
    for (int i = 0; i < run.idChanges; ++i) {
        const uint32_t next = 0x10000000u + uint32_t(below(0x0FFFFFFF)) + 2;
        phases[2].push_back(
            gametest::cat({gametest::msg::login(Profile{}, next, 75), gametest::msg::creatureHealth(ids.back(), 1),
                           gametest::msg::creatureHealth(next, uint8_t(2 + below(98)))}));
        ids.push_back(next);
    }
    uint8_t lastHealth = 0;
    {
        const Bytes& last = phases[2].back();
        lastHealth = last.back();
    }
    for (int i = 0; i < run.effects; ++i) {
        Bytes effect{0x83};
        gametest::putPosition(effect, MapPos{100 + below(10), 100 + below(10), 7});
        effect.push_back(uint8_t(1 + below(255)));
        phases[3].push_back(effect);
    }
    // A body may hold the ping opcode where the reader takes it for the next message, and
    // the client then answers it, once for its network message at most.
    const uint8_t pingOpcode = gametest::msg::ping().front();
    int bodiesWithPings = 0;
    for (int i = 0; i < run.randomBodies; ++i) {
        Bytes body{kRandomOpcodes[below(int(std::size(kRandomOpcodes)))]};
        const int size = below(64);
        for (int b = 0; b < size; ++b)
            body.push_back(uint8_t(random()));
        if (std::find(body.begin() + 1, body.end(), pingOpcode) != body.end())
            ++bodiesWithPings;
        phases[4].push_back(body);
    }

    for (int i = 0; i < run.pingFrames; ++i)
        phases[5].push_back(Bytes(size_t(run.pingsPerFrame), gametest::msg::ping().front()));
    // Every description far from the last: the creatures of the one before leave the aware
    // range and stand on no tile, but stay known. The range first back to the one the
    // descriptions are made for: a random body may have changed it.
    phases[6].push_back(bytesOf({0x33, 18, 14}));
    uint32_t nextCreature = 0x40000001;
    const uint32_t firstStormCreature = nextCreature;
    for (int i = 0; i < run.stormCentres; ++i) {
        const MapPos centre{1000 + 100 * (i % 50) + below(20), 1000 + 100 * (i / 50) + below(20), 7};
        WorldModel storm;
        for (int x = centre.x - 8; x <= centre.x + 9; ++x)
            for (int y = centre.y - 6; y <= centre.y + 7; ++y)
                for (int c = 0; c < run.creaturesPerTile; ++c)
                    storm.put({x, y, 7},
                              gametest::rec::creature(Profile{}, gametest::creatureRecord(nextCreature++, 1, "Rat")));
        phases[6].push_back(storm.mapDescription(centre));
    }
    const uint32_t stormCreatures = nextCreature - firstStormCreature;
    const uint32_t lastStormCreature = nextCreature - 1;
    // A later message for a creature forgotten since: read as for an unknown id.
    phases[6].push_back(gametest::msg::creatureHealth(firstStormCreature, 50));

    // The aware range widened to 255 x 255 tiles around a new centre, then new creatures on
    // every tile of it: they all stand on tiles the client must keep.
    const int half = run.wideRange / 2;
    const MapPos wideCentre{3000 + below(1000), 3000 + below(1000), 7};
    WorldModel::Layout wideLayout;
    wideLayout.left = wideLayout.right = wideLayout.top = wideLayout.bottom = half;
    phases[7].push_back(bytesOf({0x33, uint8_t(run.wideRange), uint8_t(run.wideRange)}));
    phases[7].push_back(WorldModel(wideLayout).mapDescription(wideCentre));
    const uint32_t firstWideCreature = nextCreature;
    const MapPos firstWideTile{wideCentre.x - half, wideCentre.y - half, 7};
    Bytes frame;
    for (int x = wideCentre.x - half; x <= wideCentre.x + half; ++x)
        for (int y = wideCentre.y - half; y <= wideCentre.y + half; ++y) {
            WorldModel tile;
            for (int c = 0; c < run.wideCreaturesPerTile; ++c)
                tile.put({x, y, 7},
                         gametest::rec::creature(Profile{}, gametest::creatureRecord(nextCreature++, 1, "Rat")));
            const Bytes update = tile.updateTile({x, y, 7});
            if (frame.size() + update.size() > run.frameBytes) {
                phases[7].push_back(frame);
                frame.clear();
            }
            frame.insert(frame.end(), update.begin(), update.end());
        }
    if (!frame.empty())
        phases[7].push_back(frame);
    const MapPos lastWideTile{wideCentre.x + half, wideCentre.y + half, 7};

    // A crowd of speakers, each of whom says one line, over the tiles around the centre.
    frame.clear();
    for (int i = 0; i < run.speakers; ++i) {
        gametest::TalkLine line;
        line.name = "Speaker " + std::to_string(i);
        line.code = 1;
        line.position = gametest::WirePosition{uint16_t(wideCentre.x - 8 + i % 18),
                                               uint16_t(wideCentre.y - 6 + i / 18 % 14), 7};
        line.text = "hello there";
        const Bytes talk = gametest::msg::talk(Profile{}, line);
        if (frame.size() + talk.size() > run.frameBytes) {
            phases[8].push_back(frame);
            frame.clear();
        }
        frame.insert(frame.end(), talk.begin(), talk.end());
    }
    phases[8].push_back(frame);

    g_textDispatcher.init();
    g_lua.loadFunction(R"(
        texts, hour = 0, -1
        g_game.onTextMessage = function() texts = texts + 1 end
        g_game.onChangeWorldTime = function(h) hour = h end
    )",
                       "hostile counters");
    g_lua.safeCall();

    std::atomic<int> allowed{-1};       // the phase the script may send
    std::atomic<int> written{-1};       // the last phase the script has written
    std::atomic<bool> abandoned{false}; // the test ended early: the script stops waiting
    GameTestServer server(Profile{});
    server.timeout = std::chrono::milliseconds(20000);
    server.run([&](GameTestServer& s) {
        gametest::enterGame(s);
        s.send({empty.mapDescription({100, 100, 7}), marker(99)});
        for (int phase = 0; phase < int(phases.size()); ++phase) {
            // A phase is sent only once the test has checked the one before and set up what
            // hears this one: sent early, its messages would be read before their handlers
            // exist (a slow build takes longer than any fixed wait over the wide storm). The
            // test's own waits are at most 240 s a phase.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
            while (allowed < phase) {
                if (abandoned)
                    return;
                if (std::chrono::steady_clock::now() >= deadline)
                    throw std::runtime_error("the test did not allow phase " + std::to_string(phase) + " in time");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (const Bytes& message : phases[size_t(phase)])
                s.send({message});
            s.send({marker(uint8_t(phase))});
            written = phase;
            // The ping answers, read up to the test's channel request after them (after the
            // random bodies too, whose pings are answered as well).
            if (phase == 4 || phase == 5)
                s.expectPassing(0x97, 0x1E);
        }
    });
    // Declared after the server, so it lets the script go before the server is joined.
    const struct Abandon
    {
        std::atomic<bool>& flag;
        ~Abandon() { flag = true; }
    } abandonOnExit{abandoned};
    loginTo(server);
    ASSERT_TRUE(pollUntil([&] { return luaInteger("hour") == 99; })) << server.failure();
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    ASSERT_TRUE(player);
    const auto untilPhase = [&](int phase) { return pollUntil([&] { return luaInteger("hour") == phase; }, 60000); };
    // A long phase: `watch` runs at every poll until the phase's marker is read.
    const auto watchPhase = [&](int phase, const std::function<void()>& watch) {
        return pollUntil(
            [&] {
                watch();
                return luaInteger("hour") == phase;
            },
            240000);
    };

    // The flood: written whole before the client reads, then no poll takes all of it.
    allowed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (written < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int mostInOnePoll = 0;
    ASSERT_TRUE(pollUntil(
        [&] {
            const int before = luaInteger("texts");
            Connection::poll();
            g_dispatcher.poll();
            mostInOnePoll = std::max(mostInOnePoll, luaInteger("texts") - before);
            return luaInteger("hour") == 0;
        },
        60000))
        << server.failure();
    EXPECT_EQ(luaInteger("texts"), run.flood);
    EXPECT_LE(mostInOnePoll, int(Connection::POLL_MAX_COMPLETIONS));
    EXPECT_LT(mostInOnePoll, run.flood);

    // Descriptions of nothing: no lasting growth, whatever the area they cover.
    for (int i = 0; i < 5; ++i) {
        Connection::poll();
        g_dispatcher.poll();
    }
    const size_t heapBefore = support::heapInUse();
    allowed = 1;
    ASSERT_TRUE(untilPhase(1)) << server.failure();
    const size_t heapAfter = support::heapInUse();
    EXPECT_LT(heapAfter, heapBefore + (4u << 20)) << "grew by " << (heapAfter - heapBefore) / 1024 << " KiB";

    // New ids: the map's index follows the player each time, and only the newest id is heard.
    allowed = 2;
    ASSERT_TRUE(untilPhase(2)) << server.failure();
    EXPECT_EQ(player->getId(), ids.back());
    EXPECT_EQ(g_map.getCreatureById(ids.back()).get(), player.get());
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        EXPECT_EQ(g_map.getCreatureById(ids[i]).get(), nullptr) << i;
    EXPECT_EQ(int(player->getHealthPercent()), int(lastHealth));

    // Invalid effects and random bodies: read and passed over, the session goes on.
    g_logger.clearHistory();
    allowed = 3;
    ASSERT_TRUE(untilPhase(3)) << server.failure();
    int effectLines = 0;
    for (const auto& line : g_logger.getHistory())
        if (line.message.find("invalid effect id") != std::string::npos)
            ++effectLines;
    // The clock stands still here: one window.
    EXPECT_LE(effectLines, ProtocolErrorLog::BURST);
    // A random body may reach the features message (0x43) and switch features that change how
    // later messages read; they are set back after the bodies, so the later phases are read as
    // they were written.
    std::vector<bool> features(Lmr::GameFeatureCount);
    for (size_t f = 0; f < features.size(); ++f)
        features[f] = g_game.getFeature(Lmr::GameFeature(f));
    allowed = 4;
    ASSERT_TRUE(untilPhase(4)) << server.failure();
    EXPECT_EQ(server.failure(), "");
    EXPECT_TRUE(g_game.isOnline());
    EXPECT_EQ(g_game.getLocalPlayer().get(), player.get());
    // The answers so far, up to a channel request: each body is a network message of its own.
    const auto pingAnswersUntilRequest = [&](size_t requests) {
        g_gameLogin.getProtocolGame()->sendRequestChannels();
        EXPECT_TRUE(pollUntil([&] {
            const auto messages = server.clientMessages();
            return size_t(std::count_if(messages.begin(), messages.end(),
                                        [](const Bytes& m) { return m[0] == 0x97; })) == requests;
        })) << server.failure();
        const auto messages = server.clientMessages();
        return int(std::count_if(messages.begin(), messages.end(), [](const Bytes& m) { return m[0] == 0x1E; }));
    };
    const int bodyAnswers = pingAnswersUntilRequest(1);
    EXPECT_LE(bodyAnswers, bodiesWithPings);
    for (size_t f = 0; f < features.size(); ++f)
        g_game.setFeature(Lmr::GameFeature(f), features[f]);

    // Messages of nothing but pings: one answer for each message, not for each ping.
    allowed = 5;
    ASSERT_TRUE(untilPhase(5)) << server.failure();
    EXPECT_EQ(pingAnswersUntilRequest(2) - bodyAnswers, run.pingFrames);

    // A storm of new creatures at ever new centres: the creature index stays bounded, and so
    // does the heap all along.
    for (int i = 0; i < 5; ++i) {
        Connection::poll();
        g_dispatcher.poll();
    }
    const size_t stormBefore = support::heapInUse();
    size_t stormPeak = stormBefore;
    allowed = 6;
    // About 40 s alone under the sanitizers; the limit leaves room for a loaded machine.
    ASSERT_TRUE(watchPhase(6, [&] { stormPeak = std::max(stormPeak, support::heapInUse()); })) << server.failure();
    EXPECT_EQ(server.failure(), "");
    EXPECT_GE(stormCreatures, 100000u);
    EXPECT_LE(g_map.getKnownCreatureCount(), Map::kMaxKnownCreatures);
    EXPECT_EQ(g_map.getCreatureById(firstStormCreature), nullptr);
    EXPECT_NE(g_map.getCreatureById(lastStormCreature), nullptr);
    EXPECT_LT(stormPeak, stormBefore + (64u << 20)) << "grew by " << (stormPeak - stormBefore) / 1024 << " KiB";
    EXPECT_TRUE(g_game.isOnline());

    // New creatures on every tile of a 255 x 255 aware range: the index stays within its
    // limit all the same, the oldest leave their tiles as they are forgotten, the player stays
    // known under its id, and the heap stays bounded all along. Before, every one of them
    // stayed (several hundred megabytes).
    const size_t wideBefore = support::heapInUse();
    size_t widePeak = wideBefore;
    size_t mostKnown = 0;
    allowed = 7;
    ASSERT_TRUE(watchPhase(7, [&] {
        widePeak = std::max(widePeak, support::heapInUse());
        mostKnown = std::max(mostKnown, g_map.getKnownCreatureCount());
    })) << server.failure();
    EXPECT_EQ(server.failure(), "");
    EXPECT_EQ(nextCreature - firstWideCreature, uint32_t(run.wideRange * run.wideRange * run.wideCreaturesPerTile));
    EXPECT_LE(mostKnown, Map::kMaxKnownCreatures);
    const auto onTile = [](const MapPos& pos, const CreaturePtr& creature) {
        const TilePtr& tile = g_map.getTile(Position(pos.x, pos.y, uint8_t(pos.z)));
        return creature && tile && tile->getThingStackPos(creature) >= 0;
    };
    EXPECT_EQ(g_map.getCreatureById(firstWideCreature), nullptr);
    EXPECT_EQ(g_map.getTile(Position(firstWideTile.x, firstWideTile.y, 7)), nullptr);
    EXPECT_TRUE(onTile(lastWideTile, g_map.getCreatureById(nextCreature - 1)));
    EXPECT_EQ(g_map.getCreatureById(player->getId()).get(), player.get());
    EXPECT_LT(widePeak, wideBefore + (64u << 20)) << "grew by " << (widePeak - wideBefore) / 1024 << " KiB";
    EXPECT_TRUE(g_game.isOnline());

    // The crowd, heard by what a chat module does with talk (a bubble for each line, which the
    // map merges with the speaker's bubble where it stands): the map lists no more bubbles than
    // its bound at any frame, the newest speakers' ones, and the heap stays bounded all along.
    // Before, every speaker's bubble stayed, each line looked at every one, and every frame drew
    // them all.
    g_lua.registerBoundClass<StaticText, LuaObject>();
    g_lua.bindStatic<StaticText>("create", [] { return std::make_shared<StaticText>(); });
    g_lua.bindMethod<StaticText>("addMessage", &StaticText::addMessage);
    g_lua.registerSingletonClass("g_map");
    g_lua.bindSingletonMethod<&Map::addStaticText>("g_map", "addStaticText", &g_map);
    g_lua.loadFunction(R"(
        heard = 0
        g_game.onTalk = function(name, level, mode, text, channelId, pos)
          heard = heard + 1
          local bubble = StaticText.create()
          if pos ~= nil and bubble:addMessage(name, mode, text) then g_map.addStaticText(bubble, pos) end
        end
    )",
                       "speech bubbles");
    g_lua.safeCall();
    g_textDispatcher.poll();
    const size_t speechBefore = support::heapInUse();
    size_t speechPeak = speechBefore;
    size_t mostBubbles = 0;
    allowed = 8;
    ASSERT_TRUE(watchPhase(8, [&] {
        // The frame's text pass.
        g_textDispatcher.poll();
        speechPeak = std::max(speechPeak, support::heapInUse());
        mostBubbles = std::max(mostBubbles, g_map.getStaticTexts().size());
    })) << server.failure();
    g_textDispatcher.poll();
    EXPECT_EQ(server.failure(), "");
    EXPECT_EQ(luaInteger("heard"), run.speakers);
    EXPECT_LE(mostBubbles, Map::kMaxStaticTexts);
    ASSERT_EQ(g_map.getStaticTexts().size(), Map::kMaxStaticTexts);
    EXPECT_EQ(g_map.getStaticTexts().back()->getName(), "Speaker " + std::to_string(run.speakers - 1));
    EXPECT_LT(speechPeak, speechBefore + (64u << 20)) << "grew by " << (speechPeak - speechBefore) / 1024 << " KiB";
    EXPECT_TRUE(g_game.isOnline());

    g_textDispatcher.shutdown();
}

} // namespace hostileserver_test
