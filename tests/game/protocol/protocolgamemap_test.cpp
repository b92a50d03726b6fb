// The map, tile and effect messages against the client's real map: descriptions made by the
// scripted server's world model (whole, one floor, moves, floor changes) compared with where the
// tiles land, the events and their order, creature moves, effect lists, the world light, time
// and aware range, and hostile descriptions.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/protocol/gamelogin.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/state/gamesessionenv.h"
#include "game/things/effect.h"
#include "game/things/missile.h"
#include "game/things/thingtypemanager.h"
#include "game/things/tile.h"
#include "net/inputmessage.h"
#include "support/game_feed.h"
#include "support/game_map_builder.h"
#include "support/game_testserver.h"
#include "support/resourcescope.h"
#include "support/thingtype_writer.h"

namespace protocolgamemap_test {

using gametest::Bytes;
using gametest::MapPos;
using gametest::WorldModel;
using Strings = std::vector<std::string>;

// Item ids of the fixture: plain records (an id and nothing more on the wire).
constexpr uint16_t kGround = 100;
constexpr uint16_t kStone = 101;
constexpr uint16_t kMarkBase = 102; // kMarkBase + k marks floor k (0..15)
constexpr uint16_t kItemEnd = kMarkBase + 16;
// Effect ids 1..10 and missile ids 1..10 exist.
constexpr uint16_t kTypeCount = 10;

Bytes worldTime(uint8_t hour, uint8_t minute) { return Bytes{0xEF, hour, minute}; }

Bytes joined(std::initializer_list<Bytes> parts) { return gametest::cat(parts); }

// Item ids per tile, bottom to top, for every tile of the client's map.
using MapSnapshot = std::map<std::tuple<int, int, int>, std::vector<uint16_t>>;

class MapMessagesTest : public session::ThingSessionTest
{
protected:
    void SetUp() override
    {
        ThingSessionTest::SetUp();
        loadThings();
        g_lua.loadFunction(R"(
            for _, name in ipairs({'onTeleport', 'onMapKnown', 'onMapDescription', 'onChangeWorldTime',
                    'onMapChangeAwareRange'}) do
                g_game[name] = function(...) record(name, ...) end
            end
            g_game.onWorldLightChange = function(new, old)
                record('onWorldLightChange', new.intensity, new.color, old.intensity, old.color)
            end
            for _, name in ipairs({'onWalk', 'onAppear', 'onDisappear'}) do
                Creature[name] = function(self, ...) record(nameOf(self) .. '.' .. name, ...) end
            end
            LocalPlayer.onCancelWalk = function(self, direction) record('onCancelWalk', direction) end
        )",
                           "map recorder");
        g_lua.safeCall();
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
    }

    void loadThings()
    {
        g_game.setClientVersion(860);
        thingfile::File file;
        thingfile::Record ground;
        ground.attributes = thingfile::Bytes().u8(0).u16(150);
        ground.groups = {thingfile::Group{}};
        file.items.push_back(ground);
        for (uint16_t id = kStone; id < kItemEnd; ++id) {
            thingfile::Record plain;
            plain.groups = {thingfile::Group{}};
            file.items.push_back(plain);
        }
        thingfile::Record outfit;
        outfit.groups = {thingfile::Group{}};
        outfit.groups[0].patternX = 4;
        file.creatures.push_back(outfit);
        for (int i = 0; i < kTypeCount - 1; ++i) {
            thingfile::Record effect;
            effect.groups = {thingfile::Group{}};
            file.effects.push_back(effect);
            thingfile::Record missile;
            missile.groups = {thingfile::Group{}};
            missile.groups[0].patternX = 3;
            missile.groups[0].patternY = 3;
            file.missiles.push_back(missile);
        }
        thingfile::Layout layout;
        layout.version = 860;
        layout.u32Sprites = false;
        layout.animations = false;
        m_scope->write("things/map.dat", thingfile::writeFile(file, layout));
        ASSERT_TRUE(g_things.loadDat("/things/map"));
        g_game.setClientVersion(0);
    }

    // A logged-in session fed straight through its dispatcher.
    ProtocolGamePtr session(uint16_t clientVersion = 1100, uint16_t protocolVersion = 1100,
                            std::initializer_list<int> features = {})
    {
        g_game.setClientVersion(clientVersion);
        g_game.setProtocolVersion(protocolVersion);
        for (const int f : features)
            g_game.enableFeature(Lmr::GameFeature(f));
        m_server = std::make_unique<nettest::NetTestServer>();
        login(*m_server);
        const auto protocol = g_gameLogin.getProtocolGame();
        // The game starts with the first message above opcode 50.
        protocol->parseMessage(gametest::wire({0x9A}));
        name(g_game.getLocalPlayer(), "player");
        clearEvents();
        g_logger.clearHistory();
        return protocol;
    }

    // Ends the session and forgets the world, for a case that logs in again.
    static void endSession()
    {
        if (const auto protocol = g_gameLogin.getProtocolGame())
            protocol->disconnect();
        g_game.terminate();
        g_game.init();
        g_map.clean();
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
        g_map.setCentralPosition(Position());
        for (int f = 0; f < Lmr::GameFeatureCount; ++f)
            g_game.disableFeature(Lmr::GameFeature(f));
    }
    static std::string lastEvent()
    {
        const Strings all = events();
        return all.empty() ? std::string() : all.back();
    }

    static void feed(const ProtocolGamePtr& protocol, const Bytes& body)
    {
        protocol->parseMessage(gametest::wire(body));
    }

    // Every item of the client's map, by position.
    static MapSnapshot snapshot()
    {
        MapSnapshot out;
        for (const TilePtr& tile : g_map.getTiles(-1)) {
            std::vector<uint16_t> ids;
            for (const ThingPtr& thing : tile->getThings())
                if (thing->isItem())
                    ids.push_back(uint16_t(thing->getId()));
            if (ids.empty())
                continue;
            const Position p = tile->getPosition();
            out[{p.x, p.y, p.z}] = ids;
        }
        return out;
    }
    // Only the positions the map is aware of around its centre.
    static MapSnapshot awarePart(const MapSnapshot& all)
    {
        MapSnapshot out;
        for (const auto& [key, ids] : all) {
            const Position p(std::get<0>(key), std::get<1>(key), uint8_t(std::get<2>(key)));
            if (g_map.isAwareOfPosition(p))
                out[key] = ids;
        }
        return out;
    }
    static std::vector<uint16_t> idsAt(int x, int y, int z)
    {
        std::vector<uint16_t> ids;
        if (const TilePtr& tile = g_map.getTile(Position(x, y, uint8_t(z))))
            for (const ThingPtr& thing : tile->getThings())
                ids.push_back(uint16_t(thing->getId()));
        return ids;
    }

    // A world with something on most tiles of every floor over a wide area: a ground on two
    // tiles of three, a stone on every fifth, and gaps long enough to make runs.
    static WorldModel filledWorld()
    {
        WorldModel world;
        for (int z = 0; z <= 15; ++z)
            for (int x = 80; x <= 120; ++x)
                for (int y = 80; y <= 120; ++y) {
                    const int h = (x * 7 + y * 13 + z * 5) % 15;
                    if (h < 10)
                        world.put({x, y, z}, gametest::plainItem(kGround));
                    if (h % 5 == 0)
                        world.put({x, y, z}, gametest::plainItem(uint16_t(kMarkBase + z)));
                }
        return world;
    }

    static std::shared_ptr<Monster> monsterAt(uint32_t id, const std::string& label, const Position& pos)
    {
        auto creature = std::make_shared<Monster>();
        creature->setId(id);
        creature->setName(label);
        g_map.addCreature(creature);
        g_map.addThing(creature, pos, -1);
        name(creature, label);
        return creature;
    }

    std::unique_ptr<nettest::NetTestServer> m_server;
};

// ---- descriptions ----

TEST_F(MapMessagesTest, GroundFloorDescriptionReadsFloorsSevenToZeroAndRaisesItsEvents)
{
    const auto protocol = session();
    WorldModel world;
    // Floor k's first tile is (99 - k, 101 - k, k), its last (116 - k, 114 - k, k).
    for (int k = 0; k <= 7; ++k) {
        world.put({99 - k, 101 - k, k}, gametest::plainItem(uint16_t(kMarkBase + k)));
        world.put({116 - k, 114 - k, k}, gametest::plainItem(kStone));
    }
    // Below the sea floor is not described.
    world.put({100, 100, 8}, gametest::plainItem(kStone));
    feed(protocol, joined({world.mapDescription({100, 100, 7}), worldTime(1, 2)}));

    for (int k = 0; k <= 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(idsAt(99 - k, 101 - k, k), std::vector<uint16_t>{uint16_t(kMarkBase + k)});
        EXPECT_EQ(idsAt(116 - k, 114 - k, k), std::vector<uint16_t>{kStone});
    }
    EXPECT_TRUE(idsAt(100, 100, 8).empty());
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 7));
    EXPECT_EQ(g_game.getLocalPlayer()->getPosition(), Position(100, 100, 7));
    // "onTeleport" at once; the map events at the next poll.
    EXPECT_EQ(events(), (Strings{"onTeleport player (100,100,7) nil", "onChangeWorldTime 1 2"}));
    clearEvents();
    g_dispatcher.poll();
    EXPECT_EQ(events(), (Strings{"onMapKnown", "onMapDescription"}));

    // A second description raises no "onMapKnown".
    clearEvents();
    feed(protocol, world.mapDescription({101, 100, 7}));
    g_dispatcher.poll();
    Strings gameEvents;
    for (const std::string& e : events())
        if (e.rfind("on", 0) == 0)
            gameEvents.push_back(e);
    EXPECT_EQ(gameEvents, (Strings{"onTeleport player (101,100,7) (100,100,7)", "onMapDescription"}));
    EXPECT_TRUE(g_game.getFirstMapTime().has_value());

    // The events list says when the position before is nil.
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/docs/lua-events.md", std::ios::binary);
    std::string row;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("| \"onTeleport\" |", 0) == 0)
            row = line;
    EXPECT_NE(row.find("the player's position before (position; nil at the first map description of a game"),
              std::string::npos)
        << row;
}

// A whole description tells once its tiles are read: "onTeleport" finds the new centre's tiles,
// and a description cut short tells nothing and leaves the map unknown. A floor description of
// the player's floor still tells before its tiles.
TEST_F(MapMessagesTest, DescriptionsTellTheirEventsAfterTheirTilesAndNotWhenCutShort)
{
    WorldModel world;
    for (int z = 0; z <= 7; ++z)
        for (int x = 92; x <= 109; ++x)
            for (int y = 94; y <= 107; ++y)
                world.put({x + 7 - z, y + 7 - z, z}, gametest::plainItem(kGround));
    world.put({100, 100, 7}, gametest::plainItem(kStone));
    const Bytes whole = world.mapDescription({100, 100, 7});

    struct Case
    {
        const char* name;
        Bytes message;
        std::vector<uint16_t> seenAtTeleport; // the centre tile's items when "onTeleport" runs
        Strings polled;                       // the posted events, at the next poll
    };
    const Case cases[] = {
        {"whole description", whole, {kGround, kStone}, {"onMapKnown", "onMapDescription"}},
        {"whole description cut short", Bytes(whole.begin(), whole.end() - 3), {}, {}},
        {"floor description of the player's floor",
         world.floorDescription({100, 100, 7}, 7),
         {},
         {"onMapKnown", "onMapDescription"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto protocol = session();
        std::vector<std::vector<uint16_t>> seen;
        onEvent("onTeleport", [&] { seen.push_back(idsAt(100, 100, 7)); });
        feed(protocol, c.message);
        if (c.polled.empty()) {
            EXPECT_TRUE(logged("parse message exception"));
            EXPECT_TRUE(seen.empty());
        } else {
            EXPECT_EQ(seen, std::vector<std::vector<uint16_t>>{c.seenAtTeleport});
        }
        clearEvents();
        g_dispatcher.poll();
        EXPECT_EQ(events(), c.polled);
        endSession();
    }

    // A whole description after one cut short is the first the map knows (the player already
    // stood at the centre the cut one placed it on).
    g_lua.loadFunction("g_game.onTeleport = function(...) record('onTeleport', ...) end");
    g_lua.safeCall();
    const auto protocol = session();
    feed(protocol, Bytes(whole.begin(), whole.end() - 3));
    g_dispatcher.poll();
    EXPECT_EQ(events(), Strings{});
    feed(protocol, whole);
    EXPECT_EQ(events(), Strings{"onTeleport player (100,100,7) (100,100,7)"});
    clearEvents();
    g_dispatcher.poll();
    EXPECT_EQ(events(), (Strings{"onMapKnown", "onMapDescription"}));
}

// The description puts every tile where a server's world has it, above and below ground.
TEST_F(MapMessagesTest, DescriptionsMatchTheWorldTileByTile)
{
    const auto protocol = session();
    const WorldModel world = filledWorld();
    for (const MapPos centre : {MapPos{100, 100, 7}, MapPos{100, 100, 9}, MapPos{100, 100, 14}, MapPos{100, 100, 4}}) {
        SCOPED_TRACE(centre.z);
        g_map.clean();
        feed(protocol, joined({world.mapDescription(centre), worldTime(3, 4)}));
        ASSERT_EQ(lastEvent(), "onChangeWorldTime 3 4");
        clearEvents();
        // What the client keeps, from the world directly.
        MapSnapshot expected;
        for (const int z : world.floorsAround(centre.z)) {
            const int offset = centre.z - z;
            for (int x = centre.x - 8; x <= centre.x + 9; ++x)
                for (int y = centre.y - 6; y <= centre.y + 7; ++y)
                    if (const auto* things = world.tile({x + offset, y + offset, z})) {
                        std::vector<uint16_t> ids;
                        for (const Bytes& thing : *things)
                            ids.push_back(uint16_t(thing[0] | thing[1] << 8));
                        expected[{x + offset, y + offset, z}] = ids;
                    }
        }
        EXPECT_EQ(snapshot(), expected);
    }
}

// After a step, the new row or column lands where a fresh description would put it.
TEST_F(MapMessagesTest, MovesMatchAFreshDescription)
{
    struct Case
    {
        MapPos centre;
        int dx, dy;
        bool positions; // feature 31: the move carries the centre
    };
    const Case cases[] = {
        {{100, 100, 7}, 0, -1, false}, {{100, 100, 7}, 1, 0, false},  {{100, 100, 7}, 0, 1, true},
        {{100, 100, 7}, -1, 0, true},  {{100, 100, 9}, 0, -1, false}, {{100, 100, 9}, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre.z << " " << c.dx << "," << c.dy << " " << c.positions);
        const auto protocol = c.positions ? session(1100, 1100, {31}) : session();
        WorldModel world = filledWorld();
        world.layout().movePositions = c.positions;
        feed(protocol, world.mapDescription(c.centre));
        feed(protocol, joined({world.mapMove(c.centre, c.dx, c.dy), worldTime(5, 6)}));
        ASSERT_EQ(lastEvent(), "onChangeWorldTime 5 6");
        const MapPos next{c.centre.x + c.dx, c.centre.y + c.dy, c.centre.z};
        EXPECT_EQ(g_map.getCentralPosition(), Position(next.x, next.y, uint8_t(next.z)));
        const MapSnapshot moved = awarePart(snapshot());

        g_map.clean();
        feed(protocol, world.mapDescription(next));
        const MapSnapshot fresh = snapshot();
        EXPECT_FALSE(fresh.empty());
        EXPECT_EQ(moved, fresh);
        endSession();
    }
}

// Floor changes read the floors that come into view with the offset old floor - floor; the
// setup's range and top floor decide which.
TEST_F(MapMessagesTest, FloorChangesReadTheFloorsThatComeIntoView)
{
    struct Case
    {
        const char* name;
        int range, maxZ;
        MapPos from;
        bool up;
        std::vector<int> floors; // read, in order
        Position centre;
    };
    const Case cases[] = {
        {"up to the sea floor", 2, 15, {100, 100, 8}, true, {5, 4, 3, 2, 1, 0}, Position(101, 101, 7)},
        {"up underground", 2, 15, {100, 100, 12}, true, {9}, Position(101, 101, 11)},
        {"up to the surface, range 1", 1, 15, {100, 100, 8}, true, {6, 5, 4, 3, 2, 1, 0}, Position(101, 101, 7)},
        {"up underground, range 1", 1, 15, {100, 100, 12}, true, {10}, Position(101, 101, 11)},
        {"up above ground", 2, 15, {100, 100, 6}, true, {}, Position(101, 101, 5)},
        {"down from the sea floor", 2, 15, {100, 100, 7}, false, {8, 9, 10}, Position(99, 99, 8)},
        {"down underground", 2, 15, {100, 100, 10}, false, {13}, Position(99, 99, 11)},
        {"down to the last floor but range", 2, 15, {100, 100, 12}, false, {15}, Position(99, 99, 13)},
        {"down past the floors kept", 2, 15, {100, 100, 13}, false, {}, Position(99, 99, 14)},
        {"down, range 1, top floor 12", 1, 12, {100, 100, 7}, false, {8, 9}, Position(99, 99, 8)},
        {"down, range 1, top floor 12, deep", 1, 12, {100, 100, 10}, false, {12}, Position(99, 99, 11)},
        {"down above ground", 2, 15, {100, 100, 3}, false, {}, Position(99, 99, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_gameConfig.setMapAwareUndergroundFloorRange(uint8_t(c.range));
        g_gameConfig.setMapMaxZ(uint8_t(c.maxZ));
        const auto protocol = session();
        WorldModel::Layout layout;
        layout.range = c.range;
        layout.maxZ = c.maxZ;
        WorldModel world(layout);
        // Each floor's first tile, offset by old floor - floor, and the tile one further on.
        for (int k = 0; k <= c.maxZ; ++k) {
            const int offset = c.from.z - k;
            world.put({92 + offset, 94 + offset, k}, gametest::plainItem(uint16_t(kMarkBase + k)));
            world.put({93 + offset, 94 + offset, k}, gametest::plainItem(kStone));
        }
        g_map.setCentralPosition(Position(c.from.x, c.from.y, uint8_t(c.from.z)));
        g_map.setAwareRange(AwareRange{8, 6, 9, 7});
        feed(protocol, joined({c.up ? world.floorChangeUp(c.from) : world.floorChangeDown(c.from), worldTime(7, 8)}));

        for (int k = 0; k <= c.maxZ; ++k) {
            SCOPED_TRACE(k);
            const int offset = c.from.z - k;
            const bool read = std::find(c.floors.begin(), c.floors.end(), k) != c.floors.end();
            EXPECT_EQ(idsAt(92 + offset, 94 + offset, k),
                      read ? std::vector<uint16_t>{uint16_t(kMarkBase + k)} : std::vector<uint16_t>{});
        }
        EXPECT_EQ(g_map.getCentralPosition(), c.centre);
        const Position old(c.from.x, c.from.y, c.centre.z);
        EXPECT_EQ(events(), (Strings{fmt::format("onTeleport player ({},{},{}) ({},{},{})", c.centre.x, c.centre.y,
                                                 c.centre.z, old.x, old.y, old.z),
                                     "onChangeWorldTime 7 8"}));
        endSession();
        g_gameConfig.reset();
        g_gameConfig.setLastSupportedVersion(1600);
        g_gameConfig.setSpriteSize(32);
    }
}

// A centre whose floor the setup does not have stops the message before the map changes.
TEST_F(MapMessagesTest, ACentreOutsideTheFloorsThrowsBeforeAnythingChanges)
{
    struct Case
    {
        const char* name;
        Bytes message;
    };
    WorldModel::Layout layout;
    layout.movePositions = true;
    const WorldModel world(layout);
    Bytes floor16{0x4B};
    gametest::putPosition(floor16, {100, 100, 7});
    floor16.push_back(16);
    const Case cases[] = {
        {"description above the top floor", world.mapDescription({100, 100, 16})},
        {"floor description of floor 16", floor16},
        {"floor change up from floor 0", world.floorChangeUp({100, 100, 0})},
        {"floor change down from the top floor", world.floorChangeDown({100, 100, 15})},
        {"move north on floor 200", world.mapMove({100, 100, 200}, 0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto protocol = session(1100, 1100, {31});
        g_map.setCentralPosition(Position(50, 50, 7));
        feed(protocol, joined({c.message, worldTime(9, 9)}));
        EXPECT_EQ(g_map.getCentralPosition(), Position(50, 50, 7));
        EXPECT_EQ(events(), Strings{});
        EXPECT_TRUE(logged("parse message exception"));
        endSession();
    }
}

// A description near the map's corner reads all its bytes; tiles off the map do not exist.
TEST_F(MapMessagesTest, DescriptionNearTheCornerKeepsOnlyValidTiles)
{
    const auto protocol = session();
    WorldModel world;
    for (int z = 0; z <= 7; ++z)
        for (int x = -12; x <= 20; ++x)
            for (int y = -12; y <= 20; ++y)
                world.put({x, y, z}, gametest::plainItem(kGround));
    feed(protocol, joined({world.mapDescription({3, 3, 7}), worldTime(10, 11)}));
    EXPECT_EQ(lastEvent(), "onChangeWorldTime 10 11");
    const auto tiles = g_map.getTiles(-1);
    EXPECT_FALSE(tiles.empty());
    for (const TilePtr& tile : tiles)
        EXPECT_TRUE(tile->getPosition().isValid());
    EXPECT_EQ(idsAt(0, 0, 7), std::vector<uint16_t>{kGround});
    EXPECT_EQ(idsAt(12, 10, 7), std::vector<uint16_t>{kGround});
}

// ---- tiles, runs and hostile descriptions ----

TEST_F(MapMessagesTest, RunsEmptyTilesAndCarryIntoTheNextFloor)
{
    const auto protocol = session();
    g_map.setAwareRange(AwareRange{0, 0, 1, 1}); // 2 x 2 tiles a floor
    // Things already there are cleaned by the run.
    for (int z = 0; z <= 7; ++z)
        for (int dx = 0; dx <= 1; ++dx)
            for (int dy = 0; dy <= 1; ++dy)
                g_map.addThing(Item::create(kStone), Position(100 + dx + 7 - z, 100 + dy + 7 - z, uint8_t(z)));
    // Floor 7: one ground then a run of 5: the rest of floor 7 and two tiles of floor 6; then
    // a ground on floor 6's third tile and a run of 255, far past the last floor.
    Bytes body{0x64};
    gametest::putPosition(body, {100, 100, 7});
    gametest::putU16(body, kGround);
    gametest::putU16(body, 0xFF05);
    gametest::putU16(body, kGround);
    gametest::putU16(body, 0xFFFF);
    feed(protocol, joined({body, worldTime(12, 30)}));
    EXPECT_EQ(lastEvent(), "onChangeWorldTime 12 30");
    EXPECT_EQ(idsAt(100, 100, 7), std::vector<uint16_t>{kGround});
    EXPECT_TRUE(idsAt(100, 101, 7).empty());
    EXPECT_TRUE(idsAt(101, 101, 7).empty());
    EXPECT_TRUE(idsAt(101, 101, 6).empty());
    EXPECT_EQ(idsAt(102, 101, 6), std::vector<uint16_t>{kGround});
    EXPECT_TRUE(idsAt(102, 102, 6).empty());
    EXPECT_TRUE(idsAt(107, 107, 0).empty());
}

TEST_F(MapMessagesTest, HostileDescriptionsEndTheMessageWithoutHarm)
{
    const auto protocol = session();
    g_map.setAwareRange(AwareRange{1, 1, 1, 1});
    // 257 things on one tile: the tile ends after 256, the 257th starts the next tile.
    Bytes crowded{0x69};
    gametest::putPosition(crowded, {100, 100, 7});
    for (int i = 0; i < 257; ++i)
        gametest::putU16(crowded, kStone);
    gametest::putU16(crowded, 0xFF00);
    feed(protocol, joined({crowded, worldTime(1, 1)}));
    EXPECT_TRUE(logged("ProtocolGame::setTileDescription: too many things, pos=100,100,7, stackpos=11"));
    EXPECT_LE(idsAt(100, 100, 7).size(), 256u);

    // Every prefix of a description fails cleanly and leaves the next network message intact.
    // A thing on every tile: no run marker ends the description early.
    WorldModel world;
    world.layout().left = world.layout().top = world.layout().right = world.layout().bottom = 1;
    for (int z = 0; z <= 7; ++z)
        for (int x = 99; x <= 101; ++x)
            for (int y = 99; y <= 101; ++y)
                world.put({x + 7 - z, y + 7 - z, z}, gametest::plainItem(kGround));
    const Bytes whole = world.mapDescription({100, 100, 7});
    for (size_t size = 1; size < whole.size(); ++size) {
        g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
        SCOPED_TRACE(size);
        g_logger.clearHistory();
        feed(protocol, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
        EXPECT_TRUE(logged("parse message exception"));
    }
    clearEvents();
    feed(protocol, worldTime(2, 2));
    EXPECT_EQ(lastEvent(), "onChangeWorldTime 2 2");

    // Thing id 0 and an item id past the item count end the message.
    for (const uint16_t id : {uint16_t(0), uint16_t(kItemEnd + 50)}) {
        g_protocolErrorLog.clear(); // each message stands for a new server's first faulty one
        SCOPED_TRACE(id);
        Bytes bad{0x69};
        gametest::putPosition(bad, {100, 100, 7});
        gametest::putU16(bad, id);
        gametest::putU16(bad, 0xFF00);
        g_logger.clearHistory();
        clearEvents();
        feed(protocol, joined({bad, worldTime(3, 3)}));
        EXPECT_TRUE(logged("parse message exception"));
        EXPECT_NE(lastEvent(), "onChangeWorldTime 3 3");
    }
}

TEST_F(MapMessagesTest, TileMessagesAddTransformAndRemoveThings)
{
    const auto protocol = session();
    g_map.addThing(Item::create(kGround), Position(100, 100, 7));
    Bytes add{0x6A};
    gametest::putPosition(add, {100, 100, 7});
    gametest::putU16(add, kStone);
    Bytes transform{0x6B};
    gametest::putPosition(transform, {100, 100, 7});
    transform.push_back(1);
    gametest::putU16(transform, kMarkBase);
    Bytes remove{0x6C};
    gametest::putPosition(remove, {100, 100, 7});
    remove.push_back(0);
    feed(protocol, add);
    EXPECT_EQ(idsAt(100, 100, 7), (std::vector<uint16_t>{kGround, kStone}));
    feed(protocol, transform);
    EXPECT_EQ(idsAt(100, 100, 7), (std::vector<uint16_t>{kGround, kMarkBase}));
    feed(protocol, joined({remove, worldTime(4, 4)}));
    EXPECT_EQ(idsAt(100, 100, 7), std::vector<uint16_t>{kMarkBase});
    EXPECT_EQ(lastEvent(), "onChangeWorldTime 4 4");

    // Nothing at the mapped place: logged, the records still read whole.
    Bytes missing{0x6B};
    gametest::putPosition(missing, {90, 90, 7});
    missing.push_back(0);
    gametest::putU16(missing, kStone);
    Bytes missingRemove{0x6C};
    gametest::putPosition(missingRemove, {90, 90, 7});
    missingRemove.push_back(0);
    clearEvents();
    feed(protocol, joined({missing, missingRemove, worldTime(5, 5)}));
    EXPECT_TRUE(logged("ProtocolGame::parseTileTransformThing: no thing"));
    EXPECT_TRUE(logged("ProtocolGame::parseTileRemoveThing: no thing"));
    EXPECT_EQ(lastEvent(), "onChangeWorldTime 5 5");
}

// ---- creature moves ----

TEST_F(MapMessagesTest, CreatureMovesWalkOneTileAndReappearFurther)
{
    const auto protocol = session();
    for (int x = 98; x <= 103; ++x)
        for (int y = 98; y <= 103; ++y)
            g_map.addThing(Item::create(kGround), Position(x, y, 7));
    g_map.setCentralPosition(Position(100, 100, 7));
    const auto orc = monsterAt(0x40000001, "orc", Position(100, 100, 7));
    const auto move = [](uint32_t id, MapPos to) {
        Bytes out{0x6D};
        gametest::putU16(out, 0xFFFF);
        gametest::putU32(out, id);
        gametest::putPosition(out, to);
        return out;
    };
    clearEvents();
    feed(protocol, move(0x40000001, {101, 100, 7}));
    EXPECT_EQ(events(), Strings{"orc.onWalk (100,100,7) (101,100,7)"});
    EXPECT_EQ(orc->getPosition(), Position(101, 100, 7));

    clearEvents();
    feed(protocol, move(0x40000001, {103, 100, 7}));
    EXPECT_EQ(events(), (Strings{"orc.onDisappear", "orc.onAppear"}));
    EXPECT_EQ(orc->getPosition(), Position(103, 100, 7));

    clearEvents();
    feed(protocol, joined({move(0x40000099, {102, 100, 7}), worldTime(12, 30)}));
    EXPECT_TRUE(logged("ProtocolGame::parseCreatureMove: no creature found to move"));
    EXPECT_EQ(lastEvent(), "onChangeWorldTime 12 30");
}

// ---- effects and missiles ----

TEST_F(MapMessagesTest, EffectListsAddEffectsAndMissilesAndGoOnPastInvalidIds)
{
    struct Case
    {
        const char* name;
        Bytes list; // after the position, up to and with the closing 0
        int effects;
        int missiles;
        const char* log;
        bool restRead; // the message after it is read
    };
    const Case cases[] = {
        {"effect and missile", {3, 2, 4, 3, 2, 0xFE, 0}, 1, 1, nullptr, true},
        {"missile towards the position", {5, 3, 0xFF, 1, 0}, 0, 1, nullptr, true},
        {"invalid effect, then an effect", {3, 60, 3, 2, 0}, 1, 0, "invalid effect id 60", true},
        {"invalid missile, then an effect", {4, 99, 1, 1, 3, 2, 0}, 1, 0, "invalid missile id 99", true},
        {"dropped bytes", {1, 9, 2, 9, 3, 4, 0}, 1, 0, nullptr, true},
        {"unknown entry type", {3, 2, 8, 1, 1, 0}, 1, 0, "Unknown effect list entry type 8", false},
    };
    const auto protocol = session(1100, 1203);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        g_map.setCentralPosition(Position(100, 100, 7));
        for (int x = 98; x <= 103; ++x)
            for (int y = 98; y <= 103; ++y)
                g_map.addThing(Item::create(kGround), Position(x, y, 7));
        Bytes body{0x83};
        gametest::putPosition(body, {100, 100, 7});
        body.insert(body.end(), c.list.begin(), c.list.end());
        g_logger.clearHistory();
        clearEvents();
        feed(protocol, joined({body, worldTime(6, 7)}));
        const auto* effects = g_map.getTile(Position(100, 100, 7))->getEffects();
        EXPECT_EQ(effects ? int(effects->size()) : 0, c.effects);
        EXPECT_EQ(int(g_map.getFloorMissiles(7).size()), c.missiles);
        if (c.log) {
            EXPECT_TRUE(logged(c.log));
        }
        EXPECT_EQ(!events().empty() && lastEvent() == "onChangeWorldTime 6 7", c.restRead);
    }
    // Below protocol 1203 one effect id; 0x85 a missile between two positions.
    g_map.clean();
    g_map.setCentralPosition(Position(100, 100, 7));
    g_map.addThing(Item::create(kGround), Position(100, 100, 7));
    endSession();
    const auto old = session(1100, 1100);
    g_map.addThing(Item::create(kGround), Position(100, 100, 7));
    Bytes single{0x83};
    gametest::putPosition(single, {100, 100, 7});
    single.push_back(4);
    Bytes missile{0x85};
    gametest::putPosition(missile, {100, 100, 7});
    gametest::putPosition(missile, {103, 102, 7});
    missile.push_back(2);
    feed(old, joined({single, missile, worldTime(8, 9)}));
    ASSERT_NE(g_map.getTile(Position(100, 100, 7))->getEffects(), nullptr);
    EXPECT_EQ(g_map.getTile(Position(100, 100, 7))->getEffects()->size(), 1u);
    ASSERT_EQ(g_map.getFloorMissiles(7).size(), 1u);
    EXPECT_EQ(g_map.getFloorMissiles(7).front()->getId(), 2u);
    EXPECT_EQ(lastEvent(), "onChangeWorldTime 8 9");
}

// ---- world light, time, aware range, walking ----

TEST_F(MapMessagesTest, LightAwareRangeAndWalkMessages)
{
    const auto protocol = session();
    g_map.setLight(Light{});
    feed(protocol, {0x82, 40, 215});
    feed(protocol, {0x82, 40, 215});
    feed(protocol, {0x82, 41, 200});
    EXPECT_EQ(events(), (Strings{"onWorldLightChange 40 215 0 215", "onWorldLightChange 41 200 40 215"}));

    struct Range
    {
        uint8_t x, y;
        AwareRange expected;
    };
    for (const Range& r : {Range{17, 13, AwareRange{8, 6, 8, 6}}, Range{18, 14, AwareRange{8, 6, 9, 7}},
                           Range{1, 2, AwareRange{0, 0, 0, 1}}}) {
        clearEvents();
        feed(protocol, {0x33, r.x, r.y});
        EXPECT_EQ(g_map.getAwareRange(), r.expected);
        EXPECT_EQ(events(), Strings{fmt::format("onMapChangeAwareRange {} {}", r.x, r.y)});
    }
    // A width or a height of 0 is refused.
    for (const Bytes& zero : {Bytes{0x33, 0, 14}, Bytes{0x33, 18, 0}}) {
        clearEvents();
        g_logger.clearHistory();
        feed(protocol, joined({zero, worldTime(1, 0)}));
        EXPECT_EQ(g_map.getAwareRange(), (AwareRange{0, 0, 0, 1}));
        EXPECT_EQ(events(), Strings{"onChangeWorldTime 1 0"});
        EXPECT_TRUE(logged("aware range"));
    }

    // A direction byte past the last one reaches the player as "no direction".
    clearEvents();
    feed(protocol, {0xB5, 200});
    feed(protocol, {0xB5, 2});
    EXPECT_EQ(events(), (Strings{"onCancelWalk 8", "onCancelWalk 2"}));
    g_game.getLocalPlayer()->unlockWalk();
    feed(protocol, {0xB6, 0xE8, 0x03});
    EXPECT_TRUE(g_game.getLocalPlayer()->isWalkLocked());
}

} // namespace protocolgamemap_test
