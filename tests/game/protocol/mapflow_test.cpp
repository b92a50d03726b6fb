// A whole world session against the scripted game server, in both frame layouts: the login,
// the map description, a monster walking around the player and losing its health, effects
// whose sound entries reach the sound output (OpenAL's null driver), the player moved north by
// the server and then down a floor.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/protocol/gamelogin.h"
#include "game/protocol/recordfolder.h"
#include "game/state/gamesessionenv.h"
#include "game/map/soundposition.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "sound/sounddebug.h"
#include "sound/soundmanager.h"
#include "sounds.pb.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/game_world_builders.h"
#include "support/ogg_writer.h"
#include "support/resourcescope.h"
#include "support/thingtype_writer.h"
#include "util/crypt.h"

namespace mapflow_test {

using gametest::Bytes;
using gametest::GameTestServer;
using gametest::MapPos;
using gametest::Profile;
using gametest::WorldModel;
using Strings = std::vector<std::string>;

// The ground item laid on each filled tile of the test worlds in both tests.
constexpr uint16_t kFlowGround = 100;
// Both ids appear first in the creature records of the map description and again in later move and
// health messages, which name a creature by id alone. The two uses have to agree.
constexpr uint32_t kPlayerId = 0x10000001;
constexpr uint32_t kRatId = 0x40000001;
// Sound effect ids of the catalogue: each plays "step.ogg" (sound 501).
constexpr uint16_t kMainSound = 300;
constexpr uint16_t kSecondarySound = 301;

// Builds the binary sound catalogue that SetUp writes as flow.bin. One sound entry is shared by
// two numeric effects, so a single ogg file is enough for both sound ids the server sends.
std::string flowCatalogue()
{
    lumaris::protobuf::sounds::Sounds message;
    auto* sound = message.add_sound();
    sound->set_id(501);
    sound->set_filename("step.ogg");
    for (const uint16_t id : {kMainSound, kSecondarySound}) {
        auto* effect = message.add_numeric_sound_effect();
        effect->set_id(id);
        effect->set_numeric_sound_type(static_cast<lumaris::protobuf::sounds::ENumericSoundType>(12));
        effect->mutable_simple_sound_effect()->set_sound_id(501);
    }
    return message.SerializeAsString();
}

// Encodes a move that names the creature by id: opcode 0x6D, then 0xFFFF, the id and the
// destination. The old tile is not in the message, so a script only lists where a creature goes
// next, and the client has to know where it stood.
Bytes flowMove(uint32_t id, MapPos to)
{
    Bytes out{0x6D};
    gametest::putU16(out, 0xFFFF);
    gametest::putU32(out, id);
    gametest::putPosition(out, to);
    return out;
}

class MapFlowTest : public session::ThingSessionTest
{
protected:
    // Prepares what a session needs before any login: thing types, sound files, Lua recorders and
    // the map range. An ASSERT that fails here returns from SetUp, and gtest then skips the test
    // body but still runs TearDown.
    void SetUp() override
    {
        // Has to be set before g_sounds.init(), so that OpenAL Soft finds it when it starts. The
        // last argument 0 keeps a value already present in the environment.
        setenv("ALSOFT_DRIVERS", "null", 0);
        ThingSessionTest::SetUp();
        const auto& key = gametest::rsaTestKey();
        // The client encrypts with this public key, and only the private half of the same test
        // pair can read the result.
        g_crypt.rsaSetPublicKey(key.n, key.e);
        // Version 860 matches the layout the dat file is written in below and is needed only while
        // loading it. It goes back to 0 afterwards, and each session then runs with the version of
        // its own profile.
        g_game.setClientVersion(860);
        thingfile::File file = thingfile::groundAndOutfit();
        file.effects.push_back(thingfile::Record{});
        const thingfile::Layout layout = thingfile::layout860();
        m_scope->write("things/flow.dat", thingfile::writeFile(file, layout));
        // The file is written with its .dat extension but loaded by its name without it.
        ASSERT_TRUE(g_things.loadDat("/things/flow"));
        g_game.setClientVersion(0);

        g_sounds.init();
        g_sounds.enableAudio();
        // The JSON file names flow.bin as the sound catalogue, so both files must exist before
        // loadClientFiles() reads the folder.
        m_scope->write("things/catalog-sound.json", R"([{"type": "sounds", "file": "flow.bin"}])");
        m_scope->write("things/flow.bin", flowCatalogue());
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
        // Looks the player up on each call instead of keeping a pointer, so it follows the player
        // through the steps and gives no position while there is no local player.
        g_sounds.setLocalPlayerPositionSource([]() -> std::optional<SoundPosition> {
            if (const auto& player = g_game.getLocalPlayer())
                return toSoundPosition(player->getPosition());
            return std::nullopt;
        });

        // The creature handlers below call self:getName(), so the binding must exist before the
        // first creature event.
        g_lua.bindClassMemberFunction<Creature>("getName", &Creature::getName);
        // Each handler writes its call as one line of text: the event name, then the arguments.
        // Creature events carry the creature's name in front, as in "Rat.onWalk (101,99,7)
        // (101,100,7)". Lua makes a new `name` for each turn of the loop, so each closure keeps
        // its own.
        g_lua.loadFunction(R"(
            for _, name in ipairs({'onTeleport', 'onMapKnown', 'onMapDescription', 'onChangeWorldTime'}) do
                g_game[name] = function(...) record(name, ...) end
            end
            for _, name in ipairs({'onWalk', 'onDeath'}) do
                Creature[name] = function(self, ...) record(self:getName() .. '.' .. name, ...) end
            end
        )",
                           "flow recorder");
        g_lua.safeCall();
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
    }

    void TearDown() override
    {
        // The callback reads g_game, so it is removed before the sound manager and the base
        // fixture are taken down.
        g_sounds.setLocalPlayerPositionSource(nullptr);
        g_sounds.setProtocolVersion(0);
        g_sounds.terminate();
        ThingSessionTest::TearDown();
    }
};

// The server script runs beside the test, which turns the client's loop until the last message has
// been handled and then checks the recorded events, the map and the sound output.
TEST_F(MapFlowTest, AMonsterWalksAroundThePlayerWhoIsMovedNorthAndGoesDown)
{
    struct Case
    {
        const char* name;
        Profile profile;
    };
    const Case cases[] = {
        {"checksum frames", Profile{1100, 1203, {1}}},
        {"block frames", Profile{1405, 1405, {63}}},
    };
    // SetUp runs once for both cases, so the end of the loop body has to put the game and map back
    // by hand before the next login.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile& p = c.profile;
        // The folder carries the protocol version, and the same number goes to g_sounds, so the
        // catalogue's step.ogg is looked for under that version. The file is written before the
        // version is set.
        m_scope->write(fmt::format("sounds/{}/step.ogg", p.protocolVersion), oggwriter::encodeSine(1, 22050, 40000));
        g_sounds.setProtocolVersion(p.protocolVersion);

        const gametest::CreatureRecord player = gametest::creatureRecord(kPlayerId, 0, "Aya");
        const gametest::CreatureRecord rat = gametest::creatureRecord(kRatId, 1, "Rat");

        WorldModel world;
        // Floors 7 to 10 are filled from 85 to 115 in both directions. That leaves 15 tiles on
        // each side of (100,100), more than the aware range of at most 9, so the rows, columns and
        // shifted lower floors sent later still find ground.
        for (int z = 7; z <= 10; ++z)
            for (int x = 85; x <= 115; ++x)
                for (int y = 85; y <= 115; ++y)
                    world.put({x, y, z}, gametest::plainItem(kFlowGround));
        world.put({100, 100, 7}, gametest::rec::creature(p, player));
        world.put({101, 100, 7}, gametest::rec::creature(p, rat));
        // After the walk down: the player known on its new tile.
        WorldModel below = world;
        gametest::CreatureRecord known = player;
        // The first description has already introduced the player, so the second record refers to
        // a creature the client knows. The change is made in copies, which leaves `world` as it
        // was for the description and the step north.
        known.kind = gametest::CreatureRecord::Known;
        below.put({100, 99, 8}, gametest::rec::creature(p, known));

        // A full circle around (100,100), one tile per step, ending where the rat began. The
        // player's tile is not touched, and (100,99), where the player goes next, is free again by
        // then.
        const std::vector<MapPos> ratSteps = {{101, 101, 7}, {100, 101, 7}, {99, 101, 7}, {99, 100, 7},
                                              {99, 99, 7},   {100, 99, 7},  {101, 99, 7}, {101, 100, 7}};
        // Both sound ids travel in one message, placed on the tile where the rat ends its circle.
        // The checks at the end expect the first as the main sound and the second as the secondary
        // one.
        Bytes sounds{0x83};
        gametest::putPosition(sounds, {101, 100, 7});
        sounds.insert(sounds.end(), {3, 1, 6, 3});
        gametest::putU16(sounds, kMainSound);
        sounds.insert(sounds.end(), {7, 9, 3});
        gametest::putU16(sounds, kSecondarySound);
        sounds.push_back(0);

        // Declared after the worlds and `sounds`, so it is destroyed before the data its script
        // reads by reference.
        GameTestServer server(p);
        server.run([&](GameTestServer& s) {
            gametest::enterGame(s);
            s.send({world.mapDescription({100, 100, 7})});
            for (const MapPos& step : ratSteps)
                s.send({flowMove(kRatId, step)});
            s.send({gametest::msg::creatureHealth(kRatId, 40), sounds, gametest::msg::creatureHealth(kRatId, 0)});
            // North by the server: the step, then the new row.
            s.send({flowMove(kPlayerId, {100, 99, 7}), world.mapMove({100, 100, 7}, 0, -1)});
            // Down the stairs: the step, the floors below, then the column and row that put
            // the centre back over the player.
            s.send({flowMove(kPlayerId, {100, 99, 8}), below.floorChangeDown({100, 99, 7}),
                    below.mapMove({99, 98, 8}, 1, 0), below.mapMove({100, 98, 8}, 0, 1),
                    gametest::msg::worldTime(12, 30)});
        });
        loginTo(server);
        // The name is set by hand before the polling loop, because the expected lines contain
        // "Aya". Clearing the events next makes `got` begin with what the map description raises.
        name(g_game.getLocalPlayer(), "Aya");
        clearEvents();
        // The world time is the last message of the script, so its event shows that the messages
        // before it have been handled. The script must have finished too. On a timeout the
        // server's failure and the events so far are printed.
        ASSERT_TRUE(pollUntil(
            [&] {
                advance(10);
                const Strings seen = events();
                return server.done() && std::find(seen.begin(), seen.end(), "onChangeWorldTime 12 30") != seen.end();
            },
            10000))
            << server.failure() << testing::PrintToString(events());
        EXPECT_EQ(server.failure(), "");
        // One more turn for events that are still waiting for the next poll.
        advance(10);

        const Strings got = events();
        // Gives the index of the first match, or got.size() when the event is missing. "Less than
        // size" therefore means "was raised".
        const auto at = [&](const std::string& e) { return std::find(got.begin(), got.end(), e) - got.begin(); };
        // The description: teleport, then the map events at the next poll.
        EXPECT_LT(at("onTeleport Aya (100,100,7) nil"), at("onMapKnown")) << testing::PrintToString(got);
        EXPECT_LT(at("onMapKnown"), at("onMapDescription"));
        // Completes the chain above: a missing later event would also satisfy a "less than" check,
        // but with this bound the teleport, onMapKnown and onMapDescription must be present and in
        // that order.
        EXPECT_LT(at("onMapDescription"), int(got.size()));
        int walks = 0;
        for (const std::string& e : got)
            if (e.rfind("Rat.onWalk", 0) == 0)
                ++walks;
        // Eight steps must give eight walk events, so a lost or doubled step fails here even if
        // the last one below is found.
        EXPECT_EQ(walks, int(ratSteps.size()));
        EXPECT_LT(at("Rat.onWalk (101,99,7) (101,100,7)"), int(got.size()));
        EXPECT_LT(at("Rat.onDeath"), int(got.size()));
        // The floor change first puts the centre at (99,98,8). The column (+1 in x) and the row
        // (+1 in y) sent after it bring the centre to (100,99,8), which is checked next.
        EXPECT_LT(at("onTeleport Aya (99,98,8) (100,99,8)"), int(got.size())) << testing::PrintToString(got);

        const auto& local = g_game.getLocalPlayer();
        EXPECT_EQ(local->getPosition(), Position(100, 99, 8));
        EXPECT_EQ(g_map.getCentralPosition(), Position(100, 99, 8));
        // Floors 8..10 were read with the player's tile on floor 8.
        ASSERT_TRUE(g_map.getTile(Position(100, 99, 8)));
        EXPECT_TRUE(g_map.getTile(Position(100, 99, 8))->hasCreatures());
        // Each floor down shifts the view by -1 in x and y, so two floors below (100,99,8) the
        // matching tile is (98,97,10).
        EXPECT_TRUE(g_map.getTile(Position(98, 97, 10)));

        // Both sound entries reached the sound output, on its two protocol channels.
        const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
        // Pairs each effect id with its channel flag, so a sound played on the wrong channel does
        // not count as found. The order and number of plays are left open.
        std::vector<std::pair<uint16_t, bool>> played;
        for (const SoundDebugEvent& e : snapshot.events)
            played.emplace_back(e.soundEffectId, e.secondary);
        EXPECT_NE(std::find(played.begin(), played.end(), std::pair<uint16_t, bool>{kMainSound, false}), played.end());
        EXPECT_NE(std::find(played.begin(), played.end(), std::pair<uint16_t, bool>{kSecondarySound, true}),
                  played.end());
        EXPECT_FALSE(logged("Unhandled opcode"));
        EXPECT_FALSE(logged("parse message exception"));

        // Ends the session and rebuilds the game state for the next case. The connection is closed
        // only if a protocol object is still there, and the map gets back the range from SetUp and
        // a default centre.
        g_game.forceLogout();
        if (const auto protocol = g_gameLogin.getProtocolGame())
            protocol->disconnect();
        g_game.terminate();
        g_game.init();
        g_map.clean();
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
        g_map.setCentralPosition(Position());
        clearEvents();
        g_game.setClientVersion(0);
    }
}

// The same kind of session recorded through "loginWorld" and played back through "playRecord":
// the description, a creature's steps and health, a text message; the replay raises the same
// Lua events in the same order and ends at the recorded logout without a connection error.
TEST_F(MapFlowTest, ARecordedWorldSessionReplaysTheSameEvents)
{
    recordtest::WorkFolder folder;
    // onConnectionError is recorded so that an error raised only in the replay breaks the
    // comparison of the two event lists at the end.
    g_lua.loadFunction(R"(
        for _, name in ipairs({'onTextMessage', 'onGameEnd', 'onConnectionError'}) do
            g_game[name] = function(...) record(name, ...) end
        end
        Creature.onHealthPercentChange = function(self, ...) record(self:getName() .. '.onHealthPercentChange', ...) end
    )",
                       "record recorder");
    g_lua.safeCall();
    const Profile p{1100, 1100, {1}};
    const gametest::CreatureRecord player = gametest::creatureRecord(kPlayerId, 0, "Aya");
    const gametest::CreatureRecord rat = gametest::creatureRecord(kRatId, 1, "Rat");
    WorldModel world;
    world.fill({90, 90, 7}, {110, 110, 7}, gametest::plainItem(kFlowGround));
    world.put({100, 100, 7}, gametest::rec::creature(p, player));
    world.put({101, 100, 7}, gametest::rec::creature(p, rat));

    // The rat moves only once the client has raised the description's map events (a turn of
    // its loop after the description), and the clock jumps forward then, so the recording keeps
    // the move well apart from the description and the replay raises them in the same order.
    std::atomic<bool> described{false};
    GameTestServer server(p);
    server.run([&](GameTestServer& s) {
        gametest::enterGame(s);
        s.send({world.mapDescription({100, 100, 7}), gametest::msg::ping()});
        s.expect(0x1E);
        // Sleeps at least 1 ms per round for up to 10000 rounds, so a client that never raises the
        // event delays the script but cannot hang it.
        for (int waited = 0; waited < 10000 && !described.load(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.send({flowMove(kRatId, {101, 101, 7})});
        s.send({flowMove(kRatId, {100, 101, 7}), gametest::msg::creatureHealth(kRatId, 40)});
        s.send({gametest::msg::textMessage(1, "hello"), gametest::msg::worldTime(12, 30)});
        // The connection stays open until the client's logout arrives, so the server does not cut
        // the session short while it is being recorded.
        s.expect(0x14);
        s.close();
    });
    loginTo(server, "flow.rec");
    name(g_game.getLocalPlayer(), "Aya");
    clearEvents();
    const auto has = [](const Strings& list, const std::string& e) {
        return std::find(list.begin(), list.end(), e) != list.end();
    };
    ASSERT_TRUE(pollUntil(
        [&] {
            advance(10);
            const Strings seen = events();
            // The clock jumps before the flag is set. The other way round, the server could send
            // the rat's step before the jump, and it would be recorded right beside the
            // description.
            if (!described.load() && has(seen, "onMapDescription")) {
                advance(100);
                described.store(true);
            }
            return has(seen, "onChangeWorldTime 12 30");
        },
        10000))
        << server.failure() << testing::PrintToString(events());
    // The player stays a while before logging out, so the logout is recorded after the rest.
    int turns = 0;
    // Five turns of 50 put 250 ms between the last message and the logout. The result needs no
    // check, because the fifth turn ends the wait.
    pollUntil([&] {
        advance(50);
        return ++turns == 5;
    });
    g_game.safeLogout();
    ASSERT_TRUE(pollUntil(
        [] {
            advance(10);
            return !g_gameLogin.getProtocolGame();
        },
        8000));
    EXPECT_TRUE(pollUntil([&] { return server.done(); }));
    EXPECT_EQ(server.failure(), "");
    // Taken after the protocol object is gone, so the list includes the end of the game and can
    // serve as the model for the replay.
    const Strings live = events();
    EXPECT_TRUE(has(live, "onMapDescription")) << testing::PrintToString(live);
    EXPECT_TRUE(has(live, "Rat.onWalk (101,101,7) (100,101,7)")) << testing::PrintToString(live);
    EXPECT_TRUE(has(live, "Rat.onHealthPercentChange 40 100")) << testing::PrintToString(live);
    EXPECT_TRUE(has(live, "onTextMessage 1 hello")) << testing::PrintToString(live);
    EXPECT_EQ(live.back(), "onGameEnd");

    clearEvents();
    g_gameLogin.playRecord("flow.rec");
    // The replay needs the name set again, or its lines could not match the live ones that contain
    // "Aya".
    name(g_game.getLocalPlayer(), "Aya");
    ASSERT_TRUE(pollUntil(
        [] {
            advance(10);
            return !g_gameLogin.getProtocolGame();
        },
        8000));
    // Compares the complete lists, so a missing, extra, changed or reordered event in the replay
    // fails.
    EXPECT_EQ(events(), live);
    EXPECT_FALSE(logged("parse message exception"));
    g_game.setClientVersion(0);
}

} // namespace mapflow_test
