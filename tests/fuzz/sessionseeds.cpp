// The game-session target's seeds (see sessionseeds.h), made with the scripted server's
// builders, which write each message in the layout of a profile (client version and features).

#include "sessionseeds.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/serverreadertable.h"
#include "protocolgame_input.h"
#include "protocolgame_versions.h"
#include "session_things.h"
#include "support/game_cyclopedia_builders.h"
#include "support/game_forge_builders.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_store_builders.h"
#include "support/game_testserver.h"
#include "support/game_trade_builders.h"
#include "support/game_world_builders.h"

namespace sessionseeds {

namespace {

namespace fs = std::filesystem;
namespace msg = gametest::msg;
namespace rec = gametest::rec;
namespace trade = gametest::trade;
using gametest::Bytes;
using gametest::cat;
using gametest::putString;
using gametest::putU16;
using gametest::putU32;
using gametest::putU64;
using gametest::putU8;

// The world's creatures: the local player (the name the target logs in with), another player,
// a monster, the player's summon and an NPC.
constexpr uint32_t PlayerId = 0x10000001;
constexpr uint32_t OtherPlayerId = 0x10000002;
constexpr uint32_t MonsterId = 0x40000001;
constexpr uint32_t SummonId = 0x40000002;
constexpr uint32_t NpcId = 0x80000001;
constexpr uint32_t Creatures[] = {PlayerId, OtherPlayerId, MonsterId, SummonId, NpcId};
constexpr gametest::MapPos Centre{100, 100, 7};
// A plain item on a tile of its own (stack position 1, over the ground).
constexpr gametest::MapPos PlainItemAt{101, 100, 7};
constexpr uint16_t Plain = 106;
constexpr uint16_t Bag = 101;
constexpr uint16_t Stack = 102;
constexpr uint16_t Fluid = 103;
constexpr uint16_t Splash = 104;
constexpr uint16_t Ground = 100;

// The features no version's set holds that the readers ask for.
constexpr uint8_t ExtraFeatures[] = {5, 25, 31, 38, 39, 48, 49, 57, 61, 74, 82, 93, 98, 110, 119, 123, 134, 136};

// One session of a seed: the version and the features it is written for.
struct Session
{
    uint16_t version = 0;
    int choice = 0; // 0 no features, 1 the version's, 2 those and the extra ones
    gametest::Profile p;

    bool has(uint8_t feature) const { return p.has(feature); }
    bool legacy() const { return has(uint8_t(Lmr::FeatureLegacyAssetFiles)); }

    // An item record as the world's type gives it its fields.
    gametest::ItemRecord item(uint16_t id, uint16_t count = 3) const
    {
        gametest::ItemRecord r;
        r.id = id;
        const fuzzsession::ItemKind kind = fuzzsession::itemKind(id, version, legacy());
        r.traits.countable = kind.countable;
        r.traits.animated = kind.animated;
        r.traits.container = kind.container;
        r.traits.podium = kind.podium;
        r.traits.classified = kind.classified;
        r.traits.expiring = kind.expiring;
        r.traits.wearOut = kind.wearOut;
        r.traits.decoKit = kind.decoKit;
        r.count = count;
        r.phase = 1;
        r.mark = 2;
        r.container.kind = uint8_t(id % 12);
        r.container.values = {7, 8, 9};
        if (id % 2)
            r.container.lootValue = 5;
        else
            r.container.quickLootValue = 6;
        r.podium.lookType = id % 2 ? 1 : 0;
        r.podium.lookTypeEx = Ground;
        r.podium.mount = id % 2 ? 2 : 0;
        r.tier = 2;
        r.duration = 600;
        r.durationFlag = 1;
        r.charges = 5;
        r.decoKitValue = 7;
        r.tooltip = "tip";
        return r;
    }
    Bytes itemBytes(uint16_t id, uint16_t count = 3) const { return rec::item(p, item(id, count)); }

    gametest::OutfitRecord outfit(uint16_t lookType) const
    {
        gametest::OutfitRecord o;
        o.lookType = lookType;
        o.head = 1, o.body = 2, o.legs = 3, o.feet = 4;
        o.addons = 3;
        o.mount = lookType % 3 == 0 ? 2 : 0;
        o.mountColours[0] = 5;
        o.wings = 1, o.aura = 2, o.effect = 3;
        return o;
    }

    gametest::CreatureRecord creature(uint32_t id) const
    {
        const uint8_t type = id == PlayerId || id == OtherPlayerId ? 0 : id == NpcId ? 2 : id == SummonId ? 3 : 1;
        const char* name = id == PlayerId        ? "Aya"
                           : id == OtherPlayerId ? "Bob"
                           : id == NpcId         ? "Ada"
                           : id == SummonId      ? "Spark"
                                                 : "Rat";
        gametest::CreatureRecord c = gametest::creatureRecord(id, type, name);
        c.masterId = PlayerId;
        c.outfit = outfit(uint16_t(1 + id % 20));
        c.health = uint8_t(40 + id % 60);
        c.direction = uint8_t(id % 4);
        c.speed = uint16_t(200 + id % 50);
        c.icons = {{1, 2, 3}};
        c.skull = uint8_t(id % 6);
        c.shield = uint8_t(id % 5);
        c.emblem = uint8_t(id % 4);
        c.creatureType = type;
        c.typeMasterId = PlayerId;
        c.vocation = 1;
        c.icon = uint8_t(id % 3);
        c.square = id == MonsterId ? 5 : 255;
        c.unpassable = id == NpcId ? 1 : 0;
        if (id == NpcId)
            c.lightIntensity = 3, c.lightColour = 215;
        c.paperdolls = {gametest::PaperdollRecord{1, 2, 3, 4, 5, 6, 7, ""}};
        c.effects = {1, 2};
        return c;
    }
    Bytes creatureBytes(uint32_t id) const { return rec::creature(p, creature(id)); }

    gametest::WirePosition wire(const gametest::MapPos& pos) const
    {
        return {uint16_t(pos.x), uint16_t(pos.y), uint8_t(pos.z)};
    }
};

Session sessionFor(uint16_t version, int choice)
{
    Session s;
    s.version = version;
    s.choice = choice;
    s.p.clientVersion = version;
    s.p.protocolVersion = version;
    if (choice > 0)
        s.p.features = fuzzsession::featureSet(version);
    if (choice > 1)
        s.p.features.insert(s.p.features.end(), std::begin(ExtraFeatures), std::end(ExtraFeatures));
    return s;
}

// ---- the world ----

gametest::WorldModel worldOf(const Session& s)
{
    gametest::WorldModel::Layout layout;
    layout.movePositions = s.has(31);
    gametest::WorldModel world(layout);
    const auto tile = [&](gametest::MapPos pos, const std::vector<Bytes>& things) {
        // The tile's environment word comes first with feature 13.
        if (s.has(13))
            world.put(pos, Bytes{0x01, 0x00});
        for (const Bytes& thing : things)
            world.put(pos, thing);
    };
    const Bytes ground = s.itemBytes(Ground);
    std::map<gametest::MapPos, std::vector<Bytes>> tiles;
    for (int x = 97; x <= 103; ++x)
        for (int y = 97; y <= 103; ++y)
            tiles[{x, y, 7}] = {x == 102 && y == 98 ? s.itemBytes(fuzzsession::ItemFullGround) : ground};
    const auto add = [&](gametest::MapPos pos, const Bytes& thing) { tiles[pos].push_back(thing); };
    add(Centre, s.creatureBytes(PlayerId));
    add(PlainItemAt, s.itemBytes(Plain));
    add({99, 100, 7}, s.creatureBytes(MonsterId));
    add({100, 101, 7}, s.creatureBytes(NpcId));
    add({100, 99, 7}, s.creatureBytes(OtherPlayerId));
    add({101, 101, 7}, s.creatureBytes(SummonId));
    add({102, 100, 7}, s.itemBytes(Stack, 5));
    add({102, 101, 7}, s.itemBytes(Fluid, 2));
    add({102, 99, 7}, s.itemBytes(Splash, 4));
    add({98, 98, 7}, s.itemBytes(Bag));
    add({98, 99, 7}, s.itemBytes(fuzzsession::ItemCorpse));
    add({98, 100, 7}, s.itemBytes(fuzzsession::ItemGroundBorder));
    add({98, 101, 7}, s.itemBytes(fuzzsession::ItemBlocking));
    add({98, 102, 7}, s.itemBytes(fuzzsession::ItemOnTop));
    add({99, 98, 7}, s.itemBytes(fuzzsession::ItemHookSouth));
    add({99, 98, 7}, s.itemBytes(fuzzsession::ItemHookEast));
    add({99, 102, 7}, s.itemBytes(fuzzsession::ItemLight));
    add({100, 98, 7}, s.itemBytes(fuzzsession::ItemTranslucent));
    add({100, 102, 7}, s.itemBytes(fuzzsession::ItemElevated));
    add({100, 102, 7}, s.itemBytes(fuzzsession::ItemElevated));
    add({101, 98, 7}, s.itemBytes(fuzzsession::ItemAnimateAlways));
    add({101, 102, 7}, s.itemBytes(fuzzsession::ItemMinimap));
    add({102, 102, 7}, s.itemBytes(fuzzsession::ItemPodium));
    add({103, 100, 7}, s.itemBytes(fuzzsession::ItemTiered));
    add({103, 100, 7}, s.itemBytes(fuzzsession::ItemAnimated));
    add({103, 101, 7}, s.itemBytes(fuzzsession::ItemAnimatedStack, 9));
    add({97, 100, 7}, s.itemBytes(fuzzsession::ItemWearOut));
    add({97, 101, 7}, s.itemBytes(fuzzsession::ItemClockExpire));
    add({97, 102, 7}, s.itemBytes(fuzzsession::ItemDecoKit));
    add({97, 99, 7}, s.itemBytes(fuzzsession::ItemTopEffect));
    add({97, 98, 7}, s.itemBytes(fuzzsession::ItemFloorChange));
    add({103, 99, 7}, s.itemBytes(fuzzsession::ItemTieredContainer));
    add({103, 102, 7}, s.itemBytes(fuzzsession::ItemNotPathable));
    // A column of bags of every container kind that carries values (and the reward kind),
    // the items whose types only some layouts have, and a podium showing an outfit and a mount.
    const uint8_t kinds[] = {1, 2, 3, 8, 9, 11, 4};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        gametest::ItemRecord bag = s.item(Bag);
        bag.container.kind = kinds[i];
        add({96, 97 + int(i), 7}, rec::item(s.p, bag));
    }
    add({95, 97, 7}, s.itemBytes(fuzzsession::ItemChargeable, 4));
    add({95, 98, 7}, s.itemBytes(fuzzsession::ItemExpire));
    add({95, 99, 7}, s.itemBytes(fuzzsession::ItemExpireStop));
    gametest::ItemRecord podium = s.item(fuzzsession::ItemPodium);
    podium.podium.lookType = 3;
    podium.podium.head = 1, podium.podium.addons = 2;
    podium.podium.mount = 2;
    podium.podium.mountBody = 5;
    add({95, 100, 7}, rec::item(s.p, podium));
    // A roof over part of the area and a floor further up.
    add({101, 101, 6}, s.itemBytes(fuzzsession::ItemFullGround));
    add({102, 102, 6}, s.itemBytes(Ground));
    add({103, 103, 5}, s.itemBytes(fuzzsession::ItemLight));
    for (const auto& [pos, things] : tiles)
        tile(pos, things);
    return world;
}

gametest::ContainerOpenRecord containerOf(const Session& s, uint8_t id)
{
    gametest::ContainerOpenRecord open;
    open.id = id;
    open.item = s.item(id == 0 ? Bag : uint16_t(fuzzsession::ItemTieredContainer));
    open.name = id == 0 ? "bag" : "chest";
    open.capacity = 8;
    open.hasParent = id != 0;
    open.hasPages = id != 0;
    open.size = 20;
    open.firstIndex = 0;
    open.items = {s.item(Stack, 7), s.item(105), s.item(fuzzsession::ItemTiered), s.item(fuzzsession::ItemAnimated)};
    if (id == 0)
        open.items.push_back(s.item(fuzzsession::ItemWearOut));
    open.seekPairs = {{1, "all"}};
    return open;
}

// Container 2: the second page of a paged chest of 20 items, from slot 8, full.
gametest::ContainerOpenRecord secondPage(const Session& s)
{
    gametest::ContainerOpenRecord open = containerOf(s, 2);
    open.firstIndex = 8;
    open.items.resize(8, s.item(Plain));
    return open;
}

// The login, the map around the player and the two open containers.
std::vector<Bytes> worldMessages(const Session& s)
{
    std::vector<Bytes> messages;
    if (s.has(3))
        messages.push_back(msg::challenge(s.p, 1, 2));
    messages.push_back(msg::login(s.p, PlayerId));
    if (s.has(35))
        messages.push_back(msg::enterGame());
    messages.push_back(worldOf(s).mapDescription(Centre));
    messages.push_back(
        cat({trade::openContainer(s.p, containerOf(s, 0)), trade::openContainer(s.p, containerOf(s, 1))}));
    return messages;
}

// ---- the messages of each opcode ----

using Generator = std::function<std::vector<Bytes>(const Session&)>;

struct OpcodeSeeds
{
    uint8_t opcode;
    bool drawn; // the map, its tiles and creatures: the player acts, a frame every second message
    Generator generate;
};

Bytes bytesOf(std::initializer_list<int> values)
{
    Bytes out;
    for (const int v : values)
        out.push_back(uint8_t(v));
    return out;
}

Bytes withOpcode(uint8_t opcode, const Bytes& body)
{
    Bytes out = body;
    if (!out.empty())
        out[0] = opcode;
    return out;
}

Bytes position(const gametest::MapPos& pos)
{
    Bytes out;
    gametest::putPosition(out, pos);
    return out;
}

// The server code of a message mode in the session's protocol version; none when it has none.
std::optional<uint8_t> modeCode(const Session& s, int mode)
{
    ProtocolGame::buildMessageModesMap(s.version);
    const uint8_t code = ProtocolGame::translateMessageModeToServer(Lmr::MessageMode(mode));
    if (code == 255)
        return std::nullopt;
    return code;
}

// A thing added to the tile at `pos` (0x6A): the position, the stack place the clients with
// feature 124 read, then the thing's bytes.
Bytes addedThing(const Session& s, const gametest::MapPos& pos, const Bytes& thing, uint8_t stackPlace = 1)
{
    Bytes add{0x6A};
    gametest::putPosition(add, pos);
    if (s.has(124))
        add.push_back(stackPlace);
    add.insert(add.end(), thing.begin(), thing.end());
    return add;
}

std::vector<OpcodeSeeds> opcodeSeeds()
{
    std::vector<OpcodeSeeds> all;
    const auto add = [&](uint8_t opcode, bool drawn, Generator generate) {
        all.push_back({opcode, drawn, std::move(generate)});
    };

    // ---- login and session ----
    add(0x0A, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.has(35))
            return {{0x0A}};
        return {withOpcode(0x0A, msg::login(s.p, PlayerId))};
    });
    add(0x0B, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::gmActions(s.p, 1), msg::gmActions(s.p, 0)};
    });
    add(0x0F, false, [](const Session&) -> std::vector<Bytes> { return {msg::enterGame(), msg::enterGame()}; });
    add(0x11, false, [](const Session&) -> std::vector<Bytes> { return {msg::updateNeeded("sig")}; });
    add(0x14, false, [](const Session& s) -> std::vector<Bytes> {
        Bytes error = msg::loginError("refused");
        if (s.version >= 1523)
            error.push_back(1);
        return {error};
    });
    add(0x15, false, [](const Session&) -> std::vector<Bytes> { return {msg::loginAdvice("advice")}; });
    add(0x16, false, [](const Session&) -> std::vector<Bytes> { return {msg::loginWait("wait", 5)}; });
    add(0x17, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::login(s.p, PlayerId, 40, false), msg::login(s.p, 0x10000009)};
    });
    add(0x18, false, [](const Session&) -> std::vector<Bytes> { return {msg::sessionEnd(2)}; });
    add(0x1A, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::bugReport(true), msg::bugReport(false)};
    });
    add(0x1D, false, [](const Session&) -> std::vector<Bytes> { return {{0x1D}, {0x1D, 0x1D}}; });
    add(0x1E, false, [](const Session&) -> std::vector<Bytes> { return {{0x1E}, {0x1E, 0x1D}}; });
    add(0x1F, false, [](const Session& s) -> std::vector<Bytes> { return {msg::challenge(s.p, 7, 9)}; });
    add(0x32, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::extendedOpcode(0, ""), msg::extendedOpcode(2, ""), msg::extendedOpcode(9, "data")};
    });
    add(0x43, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::features({{31, 1}, {38, 1}, {200, 1}, {13, 0}})};
    });
    add(0x75, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.version <= 1520)
            return {{0x75, 3}};
        std::vector<Bytes> events;
        const auto event = [&](uint8_t type, const Bytes& fields) { events.push_back(msg::clientEvent(type, fields)); };
        event(1, {3});
        event(1, {20});
        Bytes text;
        putString(text, "text");
        event(2, text);
        event(3, text);
        for (const uint8_t type : {4, 11, 12})
            event(type, {5, 0});
        event(5, {1, 2, 0});
        event(6, {2, 0, 1});
        event(7, {2, 0, 1});
        Bytes named = text;
        named.push_back(3);
        event(8, named);
        Bytes nine{4, 0};
        nine.insert(nine.end(), text.begin(), text.end());
        Bytes ten = nine;
        nine.push_back(1);
        event(9, nine);
        event(10, ten);
        event(13, {1, 2, 3, 4});
        event(99, {});
        return events;
    });
    add(0xED, false, [](const Session&) -> std::vector<Bytes> { return {msg::serverError(1, "error")}; });
    // Records read past.
    add(0x19, false, [](const Session&) -> std::vector<Bytes> { return {{0x19, 1, 2}}; });
    add(0x61, false, [](const Session&) -> std::vector<Bytes> { return {cat({{0x61}, Bytes(36, 1)})}; });
    add(0x63, false, [](const Session&) -> std::vector<Bytes> { return {{0x63, 3, 0, 0, 0, 1, 2, 3}}; });
    add(0x98, false, [](const Session&) -> std::vector<Bytes> { return {{0x98, 1, 2, 3, 4, 5}}; });
    add(0x9A, false, [](const Session&) -> std::vector<Bytes> { return {{0x9A}}; });
    add(0x9D, false, [](const Session&) -> std::vector<Bytes> { return {{0x9D, 1, 2, 3, 4}}; });
    add(0x9E, false, [](const Session& s) -> std::vector<Bytes> {
        Bytes record{0x9E, 2, 1, 2};
        if (s.version <= 1096)
            record.push_back(3);
        return {record};
    });
    add(0xA8, false, [](const Session&) -> std::vector<Bytes> { return {{0xA8, 1}}; });
    add(0xBB, false, [](const Session& s) -> std::vector<Bytes> {
        std::vector<Bytes> records{
            bytesOf({0xBB, 1, 0, 1, 0, 0, 0, 0}), bytesOf({0xBB, 1, 2, 1, 0, 5, 0, 1, 0, 0, 0, 0}),
            bytesOf({0xBB, 1, 3, 0, 0, 0, 0, 0, 0}), bytesOf({0xBB, 1, 4, 1, 0, 2, 3, 0, 4, 0, 5, 0, 0, 0, 0}),
            bytesOf({0xBB, 1, 7, 0, 0, 0, 0})};
        Bytes five = bytesOf({0xBB, 1, 5, 1, 0, 2, 3, 0, 4, 0});
        if (s.version > 1284)
            five.push_back(1);
        five.insert(five.end(), {0, 0, 0, 0});
        records.push_back(five);
        return records;
    });
    add(0xC3, false, [](const Session&) -> std::vector<Bytes> {
        return {bytesOf({0xC3, 1, 2, 3, 4, 1, 9, 5}), bytesOf({0xC3, 1, 2, 3, 4, 0, 5})};
    });
    add(0xC6, false, [](const Session&) -> std::vector<Bytes> {
        return {cat({{0xC6}, Bytes(15, 1), {2, 0}, Bytes(8, 2)})};
    });
    add(0xC7, false, [](const Session&) -> std::vector<Bytes> {
        // A record's head: its id, its count and its kind.
        const auto head = [](Bytes& to, uint8_t kind) {
            putU32(to, 1);
            putU8(to, 2);
            putU8(to, kind);
        };
        Bytes list{0xC7, 4, 0};
        const auto entry = [&](uint8_t kind) { head(list, kind); };
        entry(0);
        putString(list, "x");
        list.insert(list.end(), {1, 2});
        list.insert(list.end(), 12, 0);
        list.insert(list.end(), 8, 0);
        entry(2);
        putString(list, "y");
        putU32(list, 1);
        list.insert(list.end(), {1, 5, 0});
        entry(3);
        putString(list, "z");
        putU32(list, 1);
        list.push_back(1);
        putU16(list, 2);
        putU32(list, 3);
        putString(list, "w");
        list.push_back(1);
        putU64(list, 4);
        list.push_back(1);
        putU16(list, 5);
        list.push_back(6);
        entry(4);
        putString(list, "v");
        putU32(list, 1);
        list.push_back(1);
        list.insert(list.end(), {1, 2, 0, 0, 0, 0, 3});
        // Each kind with its flags clear (and kind 0 with an empty text), then a kind of no fields.
        Bytes clear{0xC7, 5, 0};
        const auto clearHead = [&](uint8_t kind) { head(clear, kind); };
        clearHead(0);
        putString(clear, "");
        clear.insert(clear.end(), {0, 2});
        clearHead(2);
        putString(clear, "y");
        putU32(clear, 1);
        clear.push_back(0);
        clearHead(3);
        putString(clear, "z");
        putU32(clear, 1);
        clear.push_back(0);
        putU32(clear, 3);
        putString(clear, "w");
        clear.push_back(1);
        putU64(clear, 4);
        clear.push_back(0);
        clearHead(4);
        putString(clear, "v");
        putU32(clear, 1);
        clear.push_back(0);
        putU32(clear, 2);
        clearHead(9);
        return {list, clear};
    });
    add(0xD9, false, [](const Session&) -> std::vector<Bytes> { return {{0xD9, 1, 2}}; });
    add(0xE1, false, [](const Session&) -> std::vector<Bytes> { return {{0xE1, 1, 2, 3, 4, 5}}; });

    // ---- map ----
    add(0x33, true, [](const Session&) -> std::vector<Bytes> {
        return {{0x33, 21, 17}, {0x33, 0, 3}, {0x33, 5, 0}, {0x33, 18, 14}};
    });
    add(0x37, true, [](const Session&) -> std::vector<Bytes> {
        Bytes shader{0x37};
        putString(shader, "Map - Party");
        return {shader};
    });
    add(0x4B, true, [](const Session& s) -> std::vector<Bytes> {
        const gametest::WorldModel world = worldOf(s);
        return {world.floorDescription(Centre, 7), world.floorDescription(Centre, 6)};
    });
    add(0x64, true, [](const Session& s) -> std::vector<Bytes> {
        const gametest::WorldModel world = worldOf(s);
        // The last names a floor below the deepest.
        return {world.mapDescription({102, 101, 7}), world.mapDescription({100, 100, 8}), world.mapDescription(Centre),
                cat({{0x64}, position({100, 100, 16})})};
    });
    for (const auto& [opcode, dx, dy] : {std::tuple{0x65, 0, -1}, {0x66, 1, 0}, {0x67, 0, 1}, {0x68, -1, 0}}) {
        const int mx = dx, my = dy;
        add(uint8_t(opcode), true, [mx, my](const Session& s) -> std::vector<Bytes> {
            gametest::WorldModel world = worldOf(s);
            const gametest::MapPos next{Centre.x + mx, Centre.y + my, 7};
            return {world.mapMove(Centre, mx, my), world.mapMove(next, -mx, -my)};
        });
    }
    add(0x69, true, [](const Session& s) -> std::vector<Bytes> {
        const gametest::WorldModel world = worldOf(s);
        // A tile of more things than a tile holds.
        gametest::WorldModel crowded = world;
        for (int i = 0; i < 12; ++i)
            crowded.put({101, 99, 7}, s.itemBytes(Plain));
        // And on a tile a creature the map does not know.
        gametest::CreatureRecord unknown = s.creature(0x40000078);
        unknown.kind = gametest::CreatureRecord::Known;
        crowded.put({100, 98, 7}, rec::creature(s.p, unknown));
        return {world.updateTile({102, 100, 7}), world.updateTile({99, 100, 7}), world.updateTile({50, 50, 7}),
                crowded.updateTile({101, 99, 7}), crowded.updateTile({100, 98, 7})};
    });
    add(0x6A, true, [](const Session& s) -> std::vector<Bytes> {
        std::vector<Bytes> adds;
        for (const auto& thing : {s.itemBytes(Plain), s.itemBytes(fuzzsession::ItemOnTop), s.itemBytes(Stack, 2),
                                  rec::creature(s.p, gametest::creatureRecord(0x40000009, 1, "wolf"))}) {
            adds.push_back(addedThing(s, gametest::MapPos{101, 99, 7}, thing));
        }
        // Creature records the world does not expect, each on a tile of its own: a turn and a
        // known record of creatures nobody announced, a new record that names its creature as
        // the one it replaces, a creature id below the players' range, a summon of another
        // player, a type no creature has, and a creature with attached effects twice over, one
        // nobody registered and a paperdoll nobody registered.
        const auto odd = [&](gametest::MapPos pos, uint32_t id,
                             const std::function<void(gametest::CreatureRecord&)>& tweak) {
            gametest::CreatureRecord c = s.creature(id);
            tweak(c);
            adds.push_back(addedThing(s, pos, rec::creature(s.p, c)));
        };
        odd({99, 99, 7}, 0x40000077, [](gametest::CreatureRecord& c) { c.kind = gametest::CreatureRecord::Turn; });
        odd({99, 99, 7}, 0x40000078, [](gametest::CreatureRecord& c) { c.kind = gametest::CreatureRecord::Known; });
        odd({99, 99, 7}, 0x10000078, [](gametest::CreatureRecord& c) {
            c.kind = gametest::CreatureRecord::Known;
            c.creatureType = 0;
        });
        odd({99, 100, 7}, MonsterId, [](gametest::CreatureRecord& c) { c.removeId = MonsterId; });
        odd({101, 97, 7}, 5, [](gametest::CreatureRecord&) {});
        odd({102, 97, 7}, SummonId, [](gametest::CreatureRecord& c) {
            c.removeId = SummonId;
            c.masterId = OtherPlayerId;
            c.typeMasterId = OtherPlayerId;
        });
        odd({103, 97, 7}, 0x40000079, [](gametest::CreatureRecord& c) { c.type = 9; });
        odd({103, 98, 7}, 0x4000007A, [](gametest::CreatureRecord& c) {
            c.effects = {1, 1, 40};
            c.paperdolls.push_back(gametest::PaperdollRecord{40, 1, 0, 0, 0, 0, 0, ""});
        });
        // A tile past its limit of things: each add drops the thing at the limit.
        for (int i = 0; i < 12; ++i) {
            adds.push_back(addedThing(s, PlainItemAt, s.itemBytes(i % 2 ? Plain : uint16_t(fuzzsession::ItemOnTop)),
                                      uint8_t(i % 3)));
        }
        return adds;
    });
    add(0x6B, true, [](const Session& s) -> std::vector<Bytes> {
        Bytes item = cat({{0x6B}, rec::mappedThing(101, 100, 7, 1), s.itemBytes(105)});
        gametest::CreatureRecord turn = s.creature(MonsterId);
        turn.kind = gametest::CreatureRecord::Turn;
        turn.direction = 3;
        Bytes creature = cat({{0x6B}, rec::mappedCreature(MonsterId), rec::creature(s.p, turn)});
        gametest::CreatureRecord known = s.creature(NpcId);
        known.kind = gametest::CreatureRecord::Known;
        Bytes npc = cat({{0x6B}, rec::mappedCreature(NpcId), rec::creature(s.p, known)});
        return {item, creature, npc, cat({{0x6B}, rec::mappedThing(10, 10, 7, 0), s.itemBytes(105)})};
    });
    add(0x6C, true, [](const Session&) -> std::vector<Bytes> {
        return {cat({{0x6C}, rec::mappedThing(101, 100, 7, 1)}), cat({{0x6C}, rec::mappedCreature(OtherPlayerId)}),
                cat({{0x6C}, rec::mappedThing(9, 9, 7, 0)}), cat({{0x6C}, rec::mappedCreature(9)})};
    });
    add(0x6D, true, [](const Session&) -> std::vector<Bytes> {
        return {cat({{0x6D}, rec::mappedCreature(MonsterId), position({99, 101, 7})}),
                cat({{0x6D}, rec::mappedCreature(PlayerId), position({100, 101, 7})}),
                cat({{0x6D}, rec::mappedThing(100, 99, 7, 1), position({101, 97, 7})}),
                cat({{0x6D}, rec::mappedCreature(SummonId), position({105, 105, 6})}),
                // An item, and a place with nothing.
                cat({{0x6D}, rec::mappedThing(101, 100, 7, 1), position({101, 101, 7})}),
                cat({{0x6D}, rec::mappedThing(50, 50, 7, 0), position({51, 50, 7})})};
    });
    add(0x82, true, [](const Session&) -> std::vector<Bytes> {
        return {{0x82, 40, 215}, {0x82, 250, 12}, {0x82, 250, 12}};
    });
    add(0x83, true, [](const Session& s) -> std::vector<Bytes> {
        const auto id = [&](Bytes& out, uint16_t value, bool wide) {
            if (wide)
                putU16(out, value);
            else
                putU8(out, uint8_t(value));
        };
        if (s.version < 1203) {
            std::vector<Bytes> effects;
            for (const uint16_t effect : {uint16_t(3), uint16_t(200)}) {
                Bytes e = cat({{0x83}, position(Centre)});
                id(e, effect, s.has(16));
                effects.push_back(e);
            }
            return effects;
        }
        const bool wide = s.has(105);
        const bool sources = s.has(132);
        Bytes list = cat({{0x83}, position(Centre)});
        list.insert(list.end(), {1, 2, 2, 3});
        list.push_back(3);
        id(list, 4, wide);
        if (sources)
            list.push_back(1);
        for (const uint8_t type : {4, 5}) {
            list.push_back(type);
            id(list, 2, wide);
            list.insert(list.end(), {2, 0xFE});
            if (sources)
                list.push_back(2);
        }
        list.push_back(3);
        id(list, 300, wide);
        if (sources)
            list.push_back(0);
        list.push_back(4);
        id(list, 300, wide);
        list.insert(list.end(), {1, 1});
        if (sources)
            list.push_back(0);
        list.insert(list.end(), {6, 1, 5, 0, 7, 1, 2, 6, 0, 0});
        Bytes unknown = cat({{0x83}, position(Centre), {9, 1}});
        return {list, unknown};
    });
    add(0x84, true, [](const Session& s) -> std::vector<Bytes> {
        if (s.version >= 1320) {
            Bytes removal = cat({{0x84}, position(Centre)});
            if (s.has(105))
                putU16(removal, 4);
            else
                putU8(removal, 4);
            Bytes invalid = cat({{0x84}, position(Centre), s.has(105) ? Bytes{0xFF, 0x00} : Bytes{0xFF}});
            // Effect 4 shown at the centre and taken off again, then a removal where no tile is.
            Bytes shown = cat({{0x83}, position(Centre), {3}});
            if (s.has(105))
                putU16(shown, 4);
            else
                putU8(shown, 4);
            if (s.has(132))
                shown.push_back(0);
            shown.push_back(0);
            Bytes nowhere = removal;
            nowhere[1] = 50;
            return {removal, invalid, shown, removal, nowhere};
        }
        Bytes text = cat({{0x84}, position(Centre), {180}});
        putString(text, "12");
        return {text};
    });
    add(0x85, true, [](const Session& s) -> std::vector<Bytes> {
        if (s.has(95))
            return {{0x85, 1, 2, 0}, {0x85, 5}};
        std::vector<Bytes> missiles;
        for (const uint16_t missile : {uint16_t(2), uint16_t(300)}) {
            Bytes m = cat({{0x85}, position(Centre), position({103, 97, 7})});
            if (s.has(77))
                putU16(m, missile);
            else
                putU8(m, uint8_t(missile));
            missiles.push_back(m);
        }
        return missiles;
    });
    add(0xB5, true, [](const Session&) -> std::vector<Bytes> { return {{0xB5, 2}, {0xB5, 9}}; });
    add(0xB6, true, [](const Session&) -> std::vector<Bytes> { return {{0xB6, 200, 0}}; });
    add(0xBE, true, [](const Session& s) -> std::vector<Bytes> {
        const gametest::WorldModel world = worldOf(s);
        return {world.floorChangeUp(Centre), world.floorChangeUp({100, 100, 9}), world.floorChangeUp({100, 100, 8})};
    });
    add(0xBF, true, [](const Session& s) -> std::vector<Bytes> {
        const gametest::WorldModel world = worldOf(s);
        // Down from the two deepest floors: the floors "range" below are past the deepest, then
        // there is none below.
        return {world.floorChangeDown(Centre),         world.floorChangeDown({100, 100, 9}),
                world.floorChangeDown({100, 100, 6}),  world.mapDescription({100, 100, 14}),
                world.floorChangeDown({100, 100, 14}), world.mapDescription({100, 100, 15}),
                world.floorChangeDown({100, 100, 15})};
    });
    add(0xDD, true, [](const Session& s) -> std::vector<Bytes> {
        std::vector<Bytes> flags;
        for (const uint8_t remove : {0, 1}) {
            Bytes flag{0xDD};
            if (s.version >= 1200)
                flag.push_back(0);
            gametest::putPosition(flag, gametest::MapPos{101, 101, 7});
            flag.push_back(3);
            putString(flag, "camp");
            if (s.has(38))
                flag.push_back(remove);
            flags.push_back(flag);
        }
        if (s.version >= 1200)
            flags.push_back({0xDD, 1});
        return flags;
    });
    add(0xEF, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::worldTime(12, 30), msg::worldTime(23, 59)};
    });

    // ---- creatures ----
    add(0x8B, true, [](const Session& s) -> std::vector<Bytes> {
        gametest::CreatureRecord known = s.creature(MonsterId);
        known.kind = gametest::CreatureRecord::Known;
        return {msg::creatureData(MonsterId, 0, rec::creature(s.p, known)),
                msg::creatureData(OtherPlayerId, 11, {3}),
                msg::creatureData(MonsterId, 14, rec::icons({{1, 2, 3}, {4, 5, 6}})),
                msg::creatureData(NpcId, 7, {}),
                msg::creatureData(0x12345678, 12, {1}),
                msg::creatureData(MonsterId, 0, {0x64, 0x00}),
                msg::creatureData(9, 14, rec::icons({{1, 2, 3}}))};
    });
    add(0x8C, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::creatureHealth(MonsterId, 10), msg::creatureHealth(PlayerId, 0), msg::creatureHealth(7, 5)};
    });
    add(0x8D, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::creatureLight(MonsterId, 5, 100), msg::creatureLight(9, 1, 1)};
    });
    add(0x8E, true, [](const Session& s) -> std::vector<Bytes> {
        gametest::OutfitRecord item;
        item.lookTypeEx = Plain;
        gametest::OutfitRecord invisible;
        return {msg::creatureOutfit(s.p, MonsterId, s.outfit(3)), msg::creatureOutfit(s.p, PlayerId, item),
                msg::creatureOutfit(s.p, OtherPlayerId, invisible), msg::creatureOutfit(s.p, NpcId, s.outfit(300)),
                msg::creatureOutfit(s.p, 9, s.outfit(2))};
    });
    add(0x8F, true, [](const Session& s) -> std::vector<Bytes> {
        return {msg::creatureSpeed(s.p, PlayerId, 110, 300), msg::creatureSpeed(s.p, MonsterId, 0, 100),
                msg::creatureSpeed(s.p, 9, 1, 1)};
    });
    add(0x90, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::creatureSkull(OtherPlayerId, 4), msg::creatureSkull(9, 1)};
    });
    add(0x91, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::creatureShield(OtherPlayerId, 3), msg::creatureShield(9, 1)};
    });
    add(0x92, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::creatureUnpass(MonsterId, 0), msg::creatureUnpass(NpcId, 1), msg::creatureUnpass(9, 1)};
    });
    add(0x86, true, [](const Session& s) -> std::vector<Bytes> {
        if (s.version >= 1281)
            return {};
        return {msg::creatureMark(MonsterId, 180), msg::creatureMark(9, 1)};
    });
    add(0x93, true, [](const Session& s) -> std::vector<Bytes> {
        return {msg::creaturesMark(s.p, MonsterId, 1, 180), msg::creaturesMark(s.p, MonsterId, 2, 0),
                msg::creaturesMark(s.p, MonsterId, 0, 0), msg::creaturesMark(s.p, 9, 1, 1)};
    });
    add(0x94, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::playerHelpers(PlayerId, 3), msg::playerHelpers(9, 1)};
    });
    add(0x95, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::creatureType(MonsterId, 3), msg::creatureType(9, 1)};
    });
    add(0x38, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::creatureTyping(OtherPlayerId, 1), msg::creatureTyping(OtherPlayerId, 0),
                msg::creatureTyping(9, 1)};
    });
    add(0x36, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::creatureShader(MonsterId, "Outfit - Rainbow"), msg::creatureShader(9, "")};
    });
    add(0x87, true, [](const Session& s) -> std::vector<Bytes> {
        if (s.version >= 1281)
            return {};
        return {msg::trappers({MonsterId, OtherPlayerId, 9}), msg::trappers(std::vector<uint32_t>(9, MonsterId)),
                msg::trappers({})};
    });
    add(0x34, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::attachedEffect(MonsterId, 1), msg::attachedEffect(MonsterId, 40), msg::attachedEffect(9, 1)};
    });
    add(0x35, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::attachedEffect(PlayerId, 2), msg::detachEffect(PlayerId, 2), msg::detachEffect(9, 2)};
    });
    add(0x3C, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::attachedPaperdoll(MonsterId, {2, 255, 0, 0, 0, 0, 0, ""}),
                msg::attachedPaperdoll(PlayerId, {3, 1, 2, 3, 4, 5, 6, "s"}), msg::attachedPaperdoll(9, {1})};
    });
    add(0x3D, true, [](const Session&) -> std::vector<Bytes> {
        return {msg::attachedPaperdoll(MonsterId, {2, 4}), msg::detachPaperdoll(MonsterId, 1, 4),
                msg::detachPaperdoll(PlayerId, 0, 1), msg::detachPaperdoll(9, 0, 1)};
    });

    // ---- the player ----
    add(0x9F, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::playerInfo(s.p, true, 4, {1, 2, 300}), msg::playerInfo(s.p, false, 0, {})};
    });
    add(0xA0, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::PlayerStatsRecord stats;
        stats.health = 150, stats.maxHealth = 200, stats.freeCapacity = 40000, stats.totalCapacity = 50000;
        stats.experience = 123456, stats.level = 30, stats.levelPercent = 40, stats.experienceRate = 1.5;
        stats.experienceRates = s.version >= 1281 ? std::vector<uint16_t>{100, 50, 20, 10}
                                                  : std::vector<uint16_t>{100, 50, 20, 10, 5};
        stats.mana = 50, stats.maxMana = 90, stats.magicLevel = 5, stats.baseMagicLevel = 4,
        stats.magicLevelPercent = 30;
        stats.soul = 100, stats.stamina = 2520, stats.baseSpeed = 220, stats.regeneration = 300, stats.training = 60;
        stats.expBoostTime = 10, stats.manaShield = 5, stats.maxManaShield = 10;
        gametest::PlayerStatsRecord empty;
        empty.experienceRates = stats.experienceRates;
        // A rate past what 16 bits hold.
        gametest::PlayerStatsRecord boosted = stats;
        boosted.experienceRate = 800;
        return {msg::playerStats(s.p, stats), msg::playerStats(s.p, empty), msg::playerStats(s.p, boosted)};
    });
    add(0xA1, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::PlayerSkillsRecord skills;
        skills.magicLevel = 10, skills.baseMagicLevel = 9, skills.magicPercent = 5000;
        for (size_t i = 0; i < skills.skills.size(); ++i)
            skills.skills[i] = {uint16_t(10 + i), uint16_t(9 + i), uint16_t(50)};
        skills.forgeTotalCapacity = 100000, skills.totalCapacity = 70000, skills.baseCapacity = 60000;
        return {msg::playerSkills(s.p, skills)};
    });
    add(0xA2, false, [](const Session& s) -> std::vector<Bytes> {
        std::vector<Bytes> states;
        for (const uint64_t value : {uint64_t(0x1FF), uint64_t(0)}) {
            Bytes state{0xA2};
            if (s.version < 1281) {
                if (s.has(48))
                    putU16(state, uint16_t(value));
                else
                    putU8(state, uint8_t(value));
            } else if (s.version < 1405) {
                putU32(state, uint32_t(value));
            } else {
                putU64(state, value);
            }
            if (s.version >= 1281 && s.has(108))
                state.push_back(0);
            states.push_back(state);
        }
        return states;
    });
    add(0xA3, false, [](const Session& s) -> std::vector<Bytes> { return {msg::cancelAttack(s.p, 4)}; });
    add(0xA4, false, [](const Session& s) -> std::vector<Bytes> { return {msg::spellCooldown(s.p, 300, 2000)}; });
    add(0xA5, false, [](const Session&) -> std::vector<Bytes> { return {msg::spellGroupCooldown(1, 2000)}; });
    add(0xA6, false, [](const Session&) -> std::vector<Bytes> { return {msg::multiUseCooldown(1000)}; });
    add(0xA7, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::playerModes(s.p, 1, 1, 1, 2), msg::playerModes(s.p, 3, 0, 0, 0)};
    });
    add(0x78, true, [](const Session& s) -> std::vector<Bytes> {
        return {cat({{0x78, 3}, s.itemBytes(Bag)}), cat({{0x78, 6}, s.itemBytes(fuzzsession::ItemTiered)}),
                cat({{0x78, 10}, s.itemBytes(Stack, 20)}), cat({{0x78, 1}, s.itemBytes(fuzzsession::ItemWearOut)})};
    });
    add(0x79, true, [](const Session& s) -> std::vector<Bytes> {
        return {cat({{0x78, 3}, s.itemBytes(Bag)}), {0x79, 3}, {0x79, 40}};
    });
    add(0xF5, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::inventoryList(
                    s.p,
                    {{Stack, 0, 5}, {Stack, 0, 70000}, {Stack, 0, 300}, {fuzzsession::ItemTiered, 2, 1}, {9999, 1, 3}}),
                msg::inventoryList(s.p, {}, 20000)};
    });
    add(0x9C, false, [](const Session& s) -> std::vector<Bytes> {
        Bytes blessings{0x9C, 0x1F, 0};
        if (s.version >= 1200)
            blessings.push_back(1);
        return {blessings};
    });
    add(0x9B, false, [](const Session&) -> std::vector<Bytes> {
        gametest::BlessDialogRecord dialog;
        dialog.total = 2;
        dialog.entries = {{1, 1, 0}, {2, 0, 1}};
        dialog.logs = {{100, 1, "bought"}};
        return {msg::blessDialog(dialog)};
    });
    add(0x28, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::death(s.p, 0, 80), msg::death(s.p, 1, 0)};
    });
    add(0xA9, false, [](const Session&) -> std::vector<Bytes> {
        Bytes state{0xA9, 1, 1};
        putString(state, "resting");
        return {state};
    });
    add(0xB7, false, [](const Session&) -> std::vector<Bytes> { return {{0xB7, 1, 2, 3, 4, 5, 6, 7}}; });
    add(0xB8, false, [](const Session&) -> std::vector<Bytes> { return {{0xB8, 2}}; });
    add(0xEE, false, [](const Session&) -> std::vector<Bytes> {
        std::vector<Bytes> balances{msg::resourceBalance(0, 100), msg::resourceBalance(1, 2000),
                                    msg::resourceBalance(90, 8)};
        // Every type of a 32-bit value.
        for (const uint8_t type : {30, 31, 32, 33, 86, 87})
            balances.push_back(msg::resourceBalance(type, type));
        return balances;
    });
    add(0xDF, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.version >= 1281)
            return {msg::coinBalance({1, 2, 3, 4}), msg::coinBalance({})};
        return {msg::coinBalance({1, 2}), msg::coinBalance({})};
    });
    add(0x5E, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::passiveData(1, 2, true), {0x5E, 0, 1, 3, 4}, {0x5E, 0, 9}};
    });
    add(0xCD, false, [](const Session& s) -> std::vector<Bytes> {
        std::optional<uint8_t> tier;
        if (s.version >= 1281)
            tier = 1;
        return {msg::itemPrices(
                    s.p, {{Stack, std::nullopt, 10}, {fuzzsession::ItemTiered, tier, 500}, {9999, std::nullopt, 1}}),
                msg::itemPrices(s.p, {})};
    });
    add(0xDC, false, [](const Session&) -> std::vector<Bytes> { return {{0xDC, 3}}; });
    add(0x1B, false, [](const Session&) -> std::vector<Bytes> { return {{0x1B}}; });

    // ---- chat and dialogs ----
    add(0xAA, true, [](const Session& s) -> std::vector<Bytes> {
        std::vector<Bytes> lines;
        for (int mode = 0; mode < Lmr::MessageModeCount; ++mode) {
            const std::optional<uint8_t> code = modeCode(s, mode);
            if (!code)
                continue;
            gametest::TalkLine line;
            line.statement = mode % 2 ? 0 : 77;
            line.name = mode % 3 ? "bob" : "Ada the trader";
            line.level = 20;
            line.code = *code;
            line.text = "hello there";
            switch (mode) {
                case 1:
                case 2:
                case 3:
                case 9:
                case 11:
                case 34:
                case 35:
                case 43:
                case 44:
                case 51:
                case 56: line.position = s.wire({100, 99, 7}); break;
                case 6:
                case 7:
                case 8:
                case 13: line.channel = 5; break;
                case 47: line.extra = 1; break;
                case 4:
                case 5:
                case 10:
                case 12:
                case 14:
                case 48:
                case 49: break;
                default: continue;
            }
            lines.push_back(msg::talk(s.p, line));
        }
        return lines;
    });
    add(0xB4, true, [](const Session& s) -> std::vector<Bytes> {
        std::vector<Bytes> texts;
        for (int mode = 0; mode < Lmr::MessageModeCount; ++mode) {
            const std::optional<uint8_t> code = modeCode(s, mode);
            if (!code)
                continue;
            switch (mode) {
                case 6:
                case 31:
                case 32:
                case 33: {
                    Bytes t{0xB4, *code, 5, 0};
                    putString(t, "channel text");
                    texts.push_back(t);
                    break;
                }
                case 21:
                case 22:
                case 25:
                    texts.push_back(msg::textMessageNumbers(*code, s.wire({99, 100, 7}), {{25, 180}, {7, 35}}, "hit"));
                    break;
                case 23:
                case 26:
                case 41:
                case 24:
                case 27:
                    texts.push_back(msg::textMessageNumbers(*code, s.wire({99, 100, 7}), {{300, 215}}, "gain",
                                                            (mode == 24 || mode == 27) && s.version >= 1332));
                    break;
                default: texts.push_back(msg::textMessage(*code, "a text")); break;
            }
        }
        // A code no mode of the version has.
        for (int code = 255; code > 0; --code) {
            ProtocolGame::buildMessageModesMap(s.version);
            if (ProtocolGame::translateMessageModeFromServer(uint8_t(code)) == Lmr::MessageInvalid) {
                texts.push_back(msg::textMessage(uint8_t(code), "a text"));
                break;
            }
        }
        return texts;
    });
    add(0xAB, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::channelList({{1, "World"}, {5, "Trade"}, {0xFFFF, "Private"}})};
    });
    add(0xAC, false, [](const Session& s) -> std::vector<Bytes> { return {msg::openChannel(s.p, 5, "Trade")}; });
    add(0xB2, false,
        [](const Session& s) -> std::vector<Bytes> { return {withOpcode(0xB2, msg::openChannel(s.p, 9, "Own"))}; });
    add(0xAD, false, [](const Session&) -> std::vector<Bytes> { return {msg::openPrivateChannel("bob smith")}; });
    add(0xB3, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::openChannel(s.p, 5, "Trade"), {0xB3, 5, 0}};
    });
    add(0xAE, false, [](const Session&) -> std::vector<Bytes> { return {{0xAE, 3, 0}}; });
    add(0xAF, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.version >= 1200)
            return {cat({{0xAF}, Bytes(16, 1)})};
        Bytes remove{0xAF};
        putString(remove, "bob");
        return {remove};
    });
    add(0xB0, false, [](const Session&) -> std::vector<Bytes> {
        Bytes cancel{0xB0};
        putString(cancel, "bob");
        return {cancel};
    });
    add(0xD2, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::VipRecord vip{OtherPlayerId, "bob", "friend", 3, true, 1, {1, 2}};
        return {msg::vipAdd(s.p, vip)};
    });
    add(0xD3, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::vipAdd(s.p, {OtherPlayerId, "bob", "", 0, false, 0, {}}), msg::vipState(s.p, OtherPlayerId, 1),
                msg::vipState(s.p, 9, 2)};
    });
    add(0xD4, false, [](const Session& s) -> std::vector<Bytes> {
        if (!s.has(96))
            return {msg::vipLogout(OtherPlayerId)};
        Bytes groups{0xD4, 2, 1};
        putString(groups, "Friends");
        groups.push_back(1);
        groups.push_back(2);
        putString(groups, "Enemies");
        groups.insert(groups.end(), {0, 5});
        return {groups};
    });
    add(0x1C, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::npcChatWindow({NpcId, 9}, {{1, "trade"}, {2, "bye"}}), {0x1C, 1}};
    });
    add(0xFA, false, [](const Session&) -> std::vector<Bytes> {
        gametest::ModalDialogRecord dialog{7, "Title", "Message", {{"Yes", 1}, {"No", 2}}, {{"one", 1}}, 1, 2, true};
        return {msg::modalDialog(dialog)};
    });
    add(0x96, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::EditTextRecord edit{3, 105, 200, "text", "writer", "today"};
        return {msg::editText(s.p, edit)};
    });
    add(0x97, false, [](const Session&) -> std::vector<Bytes> { return {msg::editList(1, 4, "a\nb")}; });
    add(0xF3, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::channelEvent(5, "bob", 0), msg::channelEvent(5, "bob", 3)};
    });

    // ---- containers, trade, market, loot, stash ----
    add(0x6E, true, [](const Session& s) -> std::vector<Bytes> {
        gametest::ContainerOpenRecord empty = containerOf(s, 2);
        empty.items.clear();
        empty.unlocked = false;
        empty.seekPairs.clear();
        gametest::ContainerOpenRecord paired = containerOf(s, 1);
        paired.seekPairs = {{1, "all"}, {2, "new"}, {3, "old"}};
        return {trade::openContainer(s.p, containerOf(s, 0)), trade::openContainer(s.p, empty),
                trade::openContainer(s.p, paired)};
    });
    add(0x6F, true, [](const Session&) -> std::vector<Bytes> {
        return {trade::closeContainer(1), trade::closeContainer(9)};
    });
    // Container 2: the second page (from slot 8) of a paged container, full.
    add(0x70, true, [](const Session& s) -> std::vector<Bytes> {
        return {trade::containerAdd(s.p, 0, 0, s.item(Stack, 2)),
                trade::containerAdd(s.p, 1, 3, s.item(fuzzsession::ItemTiered)),
                trade::containerAdd(s.p, 9, 0, s.item(Plain)),
                // The bag fills up: its last item leaves the page.
                trade::containerAdd(s.p, 0, 5, s.item(Plain)), trade::containerAdd(s.p, 0, 2, s.item(Bag)),
                trade::containerAdd(s.p, 0, 0, s.item(Stack, 4)), trade::containerAdd(s.p, 0, 1, s.item(Fluid, 1)),
                trade::openContainer(s.p, secondPage(s)), trade::containerAdd(s.p, 2, 3, s.item(Plain)),
                trade::containerAdd(s.p, 2, 30, s.item(Plain)), trade::containerAdd(s.p, 2, 9, s.item(Stack, 6))};
    });
    add(0x71, true, [](const Session& s) -> std::vector<Bytes> {
        return {trade::containerUpdate(s.p, 0, 1, s.item(Plain)), trade::containerUpdate(s.p, 1, 30, s.item(Plain)),
                trade::containerUpdate(s.p, 9, 0, s.item(Plain)), trade::openContainer(s.p, secondPage(s)),
                trade::containerUpdate(s.p, 2, 2, s.item(Plain)), trade::containerUpdate(s.p, 2, 10, s.item(Stack, 1))};
    });
    add(0x72, true, [](const Session& s) -> std::vector<Bytes> {
        return {trade::containerRemove(s.p, 0, 0),
                trade::containerRemove(s.p, 1, 1, s.item(Stack, 3)),
                trade::containerRemove(s.p, 9, 0),
                trade::containerRemove(s.p, 0, 9),
                trade::openContainer(s.p, secondPage(s)),
                trade::containerRemove(s.p, 2, 30),
                trade::containerRemove(s.p, 2, 9, s.item(Plain)),
                trade::containerRemove(s.p, 2, 2),
                trade::containerRemove(s.p, 2, 8)};
    });
    add(0x7A, false, [](const Session& s) -> std::vector<Bytes> {
        return {
            trade::npcTrade(s.p, "Ada", {{Plain, 1, "a thing", 100, 20, 10}, {Stack, 0, "stack", 5, 0xFFFFFFFF, 0}}),
            trade::npcTrade(s.p, "Ada", {})};
    });
    add(0x7B, false, [](const Session& s) -> std::vector<Bytes> {
        return {trade::playerGoods(s.p, 500, {{Plain, 2}, {Stack, 30}}), trade::playerGoods(s.p, 0, {})};
    });
    add(0x7C, false, [](const Session&) -> std::vector<Bytes> { return {trade::closeNpcTrade()}; });
    add(0x7D, false, [](const Session& s) -> std::vector<Bytes> {
        return {trade::ownTrade(s.p, "bob", {s.item(Plain), s.item(Stack, 4), s.item(Bag)})};
    });
    add(0x7E, false, [](const Session& s) -> std::vector<Bytes> {
        return {trade::counterTrade(s.p, "bob", {s.item(fuzzsession::ItemTiered)})};
    });
    add(0x7F, false, [](const Session&) -> std::vector<Bytes> { return {trade::closeTrade()}; });
    add(0xF6, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.version >= 1281)
            return {trade::marketEnter(2, {{Plain, std::nullopt, 3}, {fuzzsession::ItemTiered, 1, 1}}),
                    trade::marketEnter(0, {})};
        return {trade::marketEnterOld(s.p, 1000, 1, 2, {{Plain, std::nullopt, 3}}),
                trade::marketEnterOld(s.p, 0, 0, 0, {})};
    });
    add(0xF8, false, [](const Session& s) -> std::vector<Bytes> {
        const int slots = protocolreaders::getMarketDetailCount(s.version);
        gametest::MarketDetailRecord detail;
        detail.itemId = fuzzsession::ItemTiered;
        if (s.version >= 1281)
            detail.tier = 1;
        detail.descriptions.assign(size_t(slots - (slots >= 16 && !s.has(110) ? 1 : 0)), "");
        detail.descriptions[0] = "text";
        detail.descriptions[2] = "more";
        detail.purchases = {{1, 2, 3, 4}};
        detail.sales = {{5, 6, 7, 8}, {1, 1, 1, 1}};
        return {trade::marketDetail(s.p, detail)};
    });
    add(0xF9, false, [](const Session& s) -> std::vector<Bytes> {
        const bool tiered = s.version >= 1281;
        std::vector<Bytes> browses;
        for (const uint16_t request :
             {uint16_t(tiered ? 1 : 0xFFFF), uint16_t(tiered ? 2 : 0xFFFE), uint16_t(tiered ? 3 : Plain)}) {
            gametest::MarketBrowseRecord browse{request, fuzzsession::ItemTiered};
            if (tiered && request == 3)
                browse.tier = 1;
            const std::optional<uint8_t> tier = tiered ? std::optional<uint8_t>(1) : std::nullopt;
            browse.buyOffers = {{1, 2, fuzzsession::ItemTiered, tier, 3, 400, 1, "Bob"}};
            browse.sellOffers = {{5, 6, Plain, std::nullopt, 7, 8, 0, "Ann"},
                                 {9, 1, Plain, std::nullopt, 1, 1, 2, "Cy"}};
            browses.push_back(trade::marketBrowse(s.p, browse));
        }
        return browses;
    });
    add(0xC0, false, [](const Session& s) -> std::vector<Bytes> {
        return {trade::lootContainers(s.p, true, {{1, Bag, 0}, {2, fuzzsession::ItemTieredContainer, Bag}}),
                trade::lootContainers(s.p, false, {})};
    });
    add(0x29, false, [](const Session& s) -> std::vector<Bytes> {
        return {trade::supplyStash(s.p, {{Stack, 50}, {Plain, 2}})};
    });
    add(0x2A, false, [](const Session& s) -> std::vector<Bytes> {
        return {trade::supplyStashAvailable(s.p, true), trade::supplyStashAvailable(s.p, false)};
    });
    add(0xF4, false, [](const Session& s) -> std::vector<Bytes> {
        return {trade::itemInfo(s.p, {{Plain, 1, "a thing"}, {Stack, 20, "stack"}}), trade::itemInfo(s.p, {})};
    });

    // ---- store and rewards ----
    add(0xFB, false, [](const Session& s) -> std::vector<Bytes> {
        // Then a top-level category of no sub-categories, and 65 top-level categories of one name
        // that each take its 64 sub-categories: more joins than one message may make.
        std::vector<gametest::StoreCategoryRecord> many(65, gametest::StoreCategoryRecord{"T", 0, {}, ""});
        many.resize(129, gametest::StoreCategoryRecord{"s", 0, {}, "T"});
        many.push_back({"L", 0, {}, ""});
        return {
            msg::storeCategories(
                s.p, {{"A", 1, {"a.png"}, ""}, {"B", 0, {}, "A"}, {"C", 2, {"c.png", "d.png"}, "X"}, {"D", 0, {}, ""}}),
            msg::storeCategories(s.p, many), msg::storeCategories(s.p, {})};
    });
    add(0xFC, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.version < 1291)
            return {msg::storeOldPage(s.p, "Runes",
                                      {{4, "rune", "hot", 30, 2, 1, 2, true, "why", {"i"}, {{"n", "d", {"i"}, "p"}}},
                                       {5, "potion", "cold", 10, 0, 0, 0, false, "", {}, {}}}),
                    msg::storeOldPage(s.p, "Empty", {}),
                    msg::storeOldPage(s.p, "Packs",
                                      {{6,
                                        "pack",
                                        "many",
                                        5,
                                        1,
                                        1,
                                        1,
                                        false,
                                        "",
                                        {"a", "b", "c"},
                                        {{"x", "d", {"i", "j"}, "p"}, {"y", "e", {}, "q"}, {"z", "f", {"k"}, "r"}}}})};
        gametest::StorePageHeader header;
        header.category = "Items";
        header.menuFilter = {"all", "new"};
        header.skipped = {1, 2};
        header.disableReasons = {"why", "no"};
        std::vector<gametest::StoreProductOfferRecord> offers;
        for (uint8_t type = 0; type <= 5; ++type) {
            gametest::StoreProductOfferRecord offer;
            offer.name = "offer " + std::to_string(type);
            gametest::StoreSubOfferRecord sub;
            sub.id = type;
            sub.count = 2;
            sub.price = 30;
            sub.disabled = type % 2 == 1;
            sub.reasons = {0, 1};
            sub.state = uint8_t(type % 3);
            offer.subOffers = {sub, gametest::StoreSubOfferRecord{}};
            offer.type = type;
            offer.icon = "icon.png";
            offer.id = 3;
            offer.maleOutfit = 1, offer.femaleOutfit = 2;
            offer.tryOnType = 1;
            offer.configurable = type == 2;
            offer.productsCapacity = 2;
            offers.push_back(offer);
        }
        gametest::StorePageHeader home = header;
        home.category = "Home";
        std::vector<gametest::StoreHomeOfferRecord> homeOffers;
        for (uint8_t type = 0; type <= 3; ++type) {
            gametest::StoreHomeOfferRecord offer;
            offer.name = "pack " + std::to_string(type);
            offer.id = type;
            offer.price = 5;
            offer.disabled = type == 1;
            offer.type = type;
            offer.icon = "p.png";
            offer.id16 = 3;
            offer.productsCapacity = 1;
            homeOffers.push_back(offer);
        }
        return {msg::storeProductPage(s.p, header, offers), msg::storeProductPage(s.p, header, {}, true),
                msg::storeHomePage(s.p, home, homeOffers, {{"b.png", 1, 2}, {"c.png", 0, 0}}, 5)};
    });
    add(0xEA, false, [](const Session&) -> std::vector<Bytes> { return {msg::storeOfferDescription(7, "text")}; });
    add(0xE0, false, [](const Session&) -> std::vector<Bytes> { return {msg::storeError(1, "error")}; });
    add(0xF2, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::storeCoinBalance(s.p, true, 5, 6), msg::storeCoinBalance(s.p, false, 0, 0)};
    });
    add(0xFE, false,
        [](const Session& s) -> std::vector<Bytes> { return {msg::storePurchaseStatus(s.p, "bought", 5, 6)}; });
    add(0xFD, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::storeHistory(s.p, 1, 2, {{10, 1, 0xFFFFFF9C, 1, "spent"}, {11, 0, 50, 0, "got"}}),
                msg::storeHistory(s.p, 0, 0, {})};
    });
    add(0xE2, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::rewardWall(1, 2, 3, 1, "m", true, 4, 0, 0, 5), msg::rewardWall(1, 2, 3, 0, "", false, 4, 5, 6, 7),
                msg::rewardWall(1, 2, 3, 2, "n", false, 4, 0, 0, 5)};
    });
    add(0xE4, false, [](const Session&) -> std::vector<Bytes> {
        gametest::RewardCollectionRecord bundle;
        bundle.mode = 2;
        bundle.bundle = {{1, 3043, "crystal", 5}, {2, 0, "", 3}, {3, 60, "", 0}};
        gametest::RewardCollectionRecord select;
        select.mode = 1;
        select.itemsToSelect = 2;
        select.selectable = {{3031, "gold", 10}, {Plain, "thing", 1}};
        // And a mode no reward has, an empty bundle, and no days.
        gametest::RewardCollectionRecord other;
        other.mode = 7;
        gametest::RewardCollectionRecord empty;
        empty.mode = 2;
        return {msg::dailyReward({{select, bundle}, {bundle, select}}, {{"bonus", 1}, {"more", 2}}, 2),
                msg::dailyReward({{empty, other}}, {}, 0), msg::dailyReward({}, {}, 0)};
    });
    add(0xDE, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::dailyRewardState(1), msg::dailyRewardState(0)};
    });
    add(0xE5, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::rewardHistory({{1, 1, "r", 2}, {2, 0, "s", 3}}), msg::rewardHistory({})};
    });

    // ---- task board and feature windows ----
    add(0x5B, false, [](const Session&) -> std::vector<Bytes> {
        gametest::BountyPageRecord bounty;
        bounty.tasks = {{0, 5, 100, 1000, 3, 40, 2, 7}, {1, 6, 50, 500, 1, 0, 0, 1}};
        bounty.talismans = {{26, 1, 5}, {166, 0, 9}, {0, 0, 0}, {20, 1, 1}};
        bounty.slots = {{0, 5, 3}, {1, 0, 0}};
        gametest::WeeklyPageRecord weekly;
        weekly.a = 5;
        weekly.b = 7;
        weekly.kills = {{21, 10, 10}, {22, 5, 1}};
        weekly.deliveries = {{1, 3031, 5, 2, 1}};
        // A page of tasks in the other states and one without tasks or slots.
        gametest::BountyPageRecord other;
        other.tasks = {{2, 1, 10, 100, 1, 5, 1, 9}, {3, 2, 10, 100, 1, 10, 3, 1}};
        // Weekly pages that say nothing, and each that says something through one list or field
        // alone: the kill and delivery counts, the finished flag, the kill totals of the player's
        // level below and above its goal.
        gametest::WeeklyPageRecord nothing;
        gametest::WeeklyPageRecord kills;
        kills.kills = {{21, 0, 0}, {22, 9, 5}};
        gametest::WeeklyPageRecord deliveries;
        deliveries.deliveries = {{1, 3031, 0, 0, 0}, {2, 3031, 9, 5, 0}, {3, 3031, 5, 9, 0}};
        gametest::WeeklyPageRecord finished;
        finished.progressFinished = 1;
        finished.extraSlot = 1;
        gametest::WeeklyPageRecord started;
        started.b = 3;
        gametest::WeeklyPageRecord behind;
        behind.a = 5;
        behind.b = 2;
        return {msg::bountyTasks(bounty),
                msg::weeklyTasks(weekly),
                msg::huntingShop({{4, "", "", 1, 0, 2, 0},
                                  {2, "t", "d", 1, 1, 2, 4},
                                  {3, "u", "e", 2, 0, 3, 1},
                                  {1, "v", "f", 3, 0, 0, 0}}),
                {0x5B, 7},
                msg::bountyTasks(other),
                msg::bountyTasks(gametest::BountyPageRecord{}),
                msg::weeklyTasks(nothing),
                msg::weeklyTasks(kills),
                msg::weeklyTasks(deliveries),
                msg::weeklyTasks(finished),
                msg::weeklyTasks(started),
                msg::weeklyTasks(behind),
                msg::huntingShop({}),
                msg::huntingShop({{4, "", "", 0, 0, 0, 4}, {4, "", "", 3, 0, 5, 4}, {0, "w", "g", 4, 0, 1, 0}})};
    });
    add(0xBA, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.has(134))
            // Races without a category, a boss, an id no race has (twice) and the id 0 named too.
            return {msg::soulseals({1, 2, 3}), msg::soulseals({}), msg::soulseals({0, 4, 99, 1, 99, 1000})};
        return {msg::soulsealsOld(2, 1)};
    });
    add(0xC8, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::OutfitWindowRecord window;
        window.lookType = 128;
        window.mount = 2;
        window.outfits = {{128, "citizen", 3, 1}, {129, "hunter", 0, 0}};
        window.mounts = {{368, "horse", 1}, {369, "bear", 0}};
        window.familiars = {{5, "fam", 1}};
        window.extras[0] = {{1, "wing"}};
        window.extras[1] = {{2, "aura"}};
        window.range = {128, 130};
        // A window offering nothing: empty lists and an empty range.
        gametest::OutfitWindowRecord empty;
        empty.range = {5, 3};
        gametest::OutfitWindowRecord familiar = window;
        familiar.familiars = {{6, "pet", 0}};
        return {msg::outfitWindow(s.p, window), msg::outfitWindow(s.p, empty), msg::outfitWindow(s.p, familiar)};
    });
    add(0xCA, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::exivaOptions({1, 0, 1, 1, 0, 1}, {{"a"}, {"b", "c"}, {}, {"d"}})};
    });
    add(0xC1, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::harmony(0, {3}), msg::harmony(1, {1}), msg::harmony(2, {2, 1, 0, 2, 0}), msg::harmony(3, {0xDE}),
                msg::harmony(2, {0})};
    });
    add(0x5C, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::proficiencyExperience(fuzzsession::ItemMarket, 2, 1)};
    });
    add(0xC4, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::proficiencyInfo(fuzzsession::ItemMarket, 2, {{1, 2}, {3, 4}}), msg::proficiencyInfo(Plain, 0, {}),
                // No item, and an id past the world's items.
                msg::proficiencyInfo(0, 1, {}), msg::proficiencyInfo(60000, 1, {{5, 6}})};
    });

    // ---- forge and wheel ----
    add(0x86, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.version < 1281)
            return {};
        gametest::ForgeDataRecord data;
        data.classes = {{1, {{1, 100}, {2, 200}}}, {2, {{1, 50}}}};
        data.grades = {{1, 2}, {2, 3}};
        data.convergenceFusionPrices = {{1, 10}};
        data.convergenceTransferPrices = {{2, 20}};
        return {msg::forgeData(s.p, data)};
    });
    add(0x87, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.version < 1281)
            return {};
        gametest::ForgeOpenRecord offer;
        offer.fusionItems = {{fuzzsession::ItemTiered, 1, 2}};
        offer.convergenceFusion = {{{fuzzsession::ItemTiered, 0, 3}, {Plain, 1, 1}}};
        offer.transfers = {{{{fuzzsession::ItemTiered, 2, 1}}, {{Plain, 5}}}};
        offer.convergenceTransfers = {{{{Plain, 1, 1}}, {{Plain, 1}}}};
        offer.dustLevel = 30;
        return {msg::openForge(offer)};
    });
    add(0x88, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::forgeHistory(1, 2, {{1, 2, "fused", 3}, {4, 1, "transferred", 0}})};
    });
    add(0x89, false, [](const Session&) -> std::vector<Bytes> { return {msg::closeForge()}; });
    add(0x8A, false, [](const Session& s) -> std::vector<Bytes> {
        // Before the forge the opcode reads nothing.
        if (s.version < 1281)
            return {{0x8A}};
        std::vector<Bytes> results;
        for (const auto& [action, bonus] : {std::pair{1, 0}, {0, 2}, {0, 5}, {0, 9}, {2, 1}}) {
            gametest::ForgeResultRecord result;
            result.actionType = uint8_t(action);
            result.bonus = uint8_t(bonus);
            result.coreCount = 2;
            result.bonusItemId = Plain;
            result.leftItemId = fuzzsession::ItemTiered;
            result.rightItemId = fuzzsession::ItemTiered;
            results.push_back(msg::forgeResult(result));
        }
        return results;
    });
    add(0x5F, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::WheelRecord wheel;
        wheel.playerId = PlayerId;
        wheel.slots[3] = 10;
        wheel.scrolls = {{1, 2}, {3, std::nullopt}};
        wheel.monkQuest = 1;
        wheel.activeGems = {1};
        wheel.gems = {{9, 1, 2, 2, 4, 5, 6}, {10, 0, 1, 0, 1, 0, 0}};
        wheel.basicUpgrades = {{4, 1}, {4, 2}};
        wheel.supremeUpgrades = {{5, 1}};
        wheel.achievements = 1;
        gametest::WheelRecord hidden;
        hidden.playerId = OtherPlayerId;
        hidden.canView = 0;
        // A wheel with no scroll or gem, and bytes of a newer layout after one, few and many.
        gametest::WheelRecord bare;
        bare.playerId = PlayerId;
        gametest::WheelRecord newer = wheel;
        newer.trailing = Bytes(3, 0xEE);
        gametest::WheelRecord newest = wheel;
        newest.trailing = Bytes(200, 0xEF);
        return {msg::wheel(s.p, wheel), msg::wheel(s.p, hidden), msg::wheel(s.p, bare), msg::wheel(s.p, newer),
                msg::wheel(s.p, newest)};
    });

    // ---- prey and imbuement ----
    add(0xE6, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.has(97))
            return {{0xE6, 1, 2, 0}, {0xE6, 0}};
        return {msg::preyFreeRerolls(1, 2)};
    });
    add(0xE7, false, [](const Session&) -> std::vector<Bytes> { return {msg::preyTimeLeft(1, 2)}; });
    add(0xE8, false, [](const Session& s) -> std::vector<Bytes> {
        const gametest::PreyCreatureRecord rat{"Rat", s.outfit(4)};
        const gametest::PreyCreatureRecord item{"Box", gametest::OutfitRecord{0, 0, 0, 0, 0, 0, Plain}};
        return {msg::preyLocked(s.p, 0, 1, {2, 3}),
                msg::preyInactive(s.p, 1, {2, 3}),
                msg::preyActive(s.p, 2, rat, 1, 2, 3, 4, {5, 6}),
                msg::preySelection(s.p, 0, {rat, item}, {1, 0}),
                msg::preySelection(s.p, 1, {}, {}),
                msg::preySelectionChange(s.p, 0, 1, 2, 3, {rat}, {1, 0}),
                msg::preyListSelection(s.p, 1, {2, 3}, {4, 5}),
                msg::preyWildcardSelection(s.p, 1, {2}, {4, 5}),
                {0xE8, 1, 9}};
    });
    add(0xE9, false, [](const Session& s) -> std::vector<Bytes> { return {msg::preyRerollPrice(s.p, 10, 1, 2)}; });
    add(0xEB, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::ImbuementRecord imbuement;
        imbuement.id = 7;
        imbuement.name = "Vampirism";
        imbuement.description = "leech";
        imbuement.group = "Basic";
        imbuement.tier = 1;
        imbuement.sources = {{Plain, "fangs", 25}, {Stack, "teeth", 5}};
        gametest::ImbuementItemRecord item;
        item.itemId = fuzzsession::ItemTiered;
        item.tiered = true;
        item.tier = 1;
        item.slots = {{1, imbuement, 1, 2}, {0}, {1, imbuement, 3, 4}};
        // And an imbuement of a tier past the named groups, without sources.
        gametest::ImbuementRecord odd = imbuement;
        odd.tier = 9;
        odd.sources.clear();
        item.available = {imbuement, odd};
        item.needed = {{Plain, 2}};
        gametest::ImbuementItemRecord unknown = item;
        unknown.itemId = 9999;
        unknown.tiered = false;
        std::vector<Bytes> windows{msg::imbuementItem(s.p, item), msg::imbuementItem(s.p, unknown)};
        if (s.version >= 1510) {
            windows.push_back(msg::imbuementOpen(Plain, 5));
            windows.push_back(msg::imbuementScroll(s.p, {imbuement}, {{Plain, 1}}));
            windows.push_back({0xEB, 3, 1, 2});
        }
        return windows;
    });
    add(0xEC, false, [](const Session&) -> std::vector<Bytes> { return {msg::closeImbuementWindow()}; });

    // ---- cyclopedia and inspection ----
    add(0xDA, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::PlayerInspectionRecord inspection;
        inspection.name = "Aya";
        inspection.outfit = s.outfit(5);
        inspection.descriptions = {{"Level", "8"}, {"Vocation", "Knight"}};
        inspection.items = {{1, "helmet", s.item(fuzzsession::ItemTiered), {1, 2}, {{"Armor", "2"}}}};
        gametest::GeneralStatsRecord general;
        general.values = {{1, 2}, {3, 4}};
        gametest::CombatStatsRecord combat;
        combat.pairs = {{1, 2}};
        combat.wordPairs = {{3, 4}};
        return {msg::cyclopediaBasicInfo(s.p, "Aya", s.outfit(5)), msg::cyclopediaGeneralStats(s.p, general),
                msg::cyclopediaCombatStats(s.p, combat), msg::cyclopediaRecentDeaths({{1, "rat"}, {2, "wolf"}}),
                msg::cyclopediaRecentKills({{2, "Bob", 1}}), msg::cyclopediaHeader(5, 0),
                msg::cyclopediaItemSummary({{{Plain, std::nullopt, 1}}, {}, {{Stack, std::nullopt, 5}}, {}, {}}),
                // Tiered items in the lists, and in the stash an id no item has.
                msg::cyclopediaItemSummary({{{fuzzsession::ItemTiered, 1, 1}},
                                            {},
                                            {{fuzzsession::ItemTiered, 2, 1}, {9999, std::nullopt, 4}},
                                            {},
                                            {}}),
                msg::cyclopediaAppearances({}, {}, {}),
                msg::cyclopediaAppearances({{5, "Citizen", 1, 0, 1}}, {{2, "Horse", 0, 0}}, {{3, "Fam", 1, 1}}),
                msg::cyclopediaStoreSummary(s.p, {0, 5, 1}), msg::cyclopediaInspection(s.p, inspection),
                msg::cyclopediaBadges({{1, "Veteran"}}), msg::cyclopediaTitles(2), msg::cyclopediaHeader(12, 0),
                msg::cyclopediaOffenceStats(s.p, 1), msg::cyclopediaDefenceStats(s.p, {{4, 1, 0.5}, {2, 0, 0}}),
                msg::cyclopediaMiscStats({{1, 60}}), msg::cyclopediaHeader(3, 1), msg::cyclopediaHeader(20, 0)};
    });
    add(0x76, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::PlayerInspectionRecord inspection;
        inspection.name = "Bob";
        inspection.outfit = s.outfit(6);
        inspection.descriptions = {{"Level", "9"}};
        inspection.items = {{2, "armor", s.item(fuzzsession::ItemWearOut), {}, {}}};
        return {msg::inspectPlayer(s.p, OtherPlayerId, inspection, 1, 2, 3, "s"),
                msg::inspectItem(s.p, 0, 0, "thing", s.item(fuzzsession::ItemTiered), {1}, {{"Weight", "1 oz"}})};
    });
    add(0x77, false, [](const Session&) -> std::vector<Bytes> { return {msg::inspectionState(OtherPlayerId, 1)}; });
    add(0xB9, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::cyclopediaTracker(s.p, 1, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 0}})};
    });

    // ---- bestiary, bosstiary, highscores, quests, trackers ----
    add(0xD5, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::bestiaryRaces({{"Bird", 5, 1}, {"Rat", 3, 3}}), msg::bestiaryRaces({})};
    });
    add(0xD6, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::bestiaryOverview(s.p, "Birds", {{1, 0, 0, 0}, {2, 2, 1, 3}, {3, 4, 5, 1}}, 4)};
    });
    add(0xD7, false, [](const Session& s) -> std::vector<Bytes> {
        gametest::MonsterDataRecord monster;
        monster.id = 2;
        monster.className = "Birds";
        monster.level = 4;
        monster.loot = {{0, 1, 0, "", 0}, {Plain, 2, 1, "thing", 3}};
        monster.combat = {{1, 100}, {2, 50}};
        monster.location = "Thais";
        gametest::MonsterDataRecord low = monster;
        low.level = 1;
        low.location.clear();
        gametest::MonsterDataRecord trailer = monster;
        trailer.oldTrailer = 1;
        gametest::MonsterDataRecord bare = monster;
        bare.combat.clear();
        bare.location.clear();
        bare.loot.clear();
        return {msg::bestiaryMonsterData(s.p, monster), msg::bestiaryMonsterData(s.p, low),
                msg::bestiaryMonsterData(s.p, trailer), msg::bestiaryMonsterData(s.p, bare)};
    });
    add(0xD8, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::bestiaryCharms(
                    s.p, 10, {{1, "Wound", 100, 1, true, true, 7, 1000}, {2, "Enflame", 0, 0, false, false, 0, 0}}, 2,
                    {5, 6}),
                msg::bestiaryCharms(s.p, 0, {{3, "Dodge", 5, 1, true, false, 0, 0}}, 0, {}),
                msg::bestiaryCharms(s.p, 0, {}, 0, {})};
    });
    add(0x73, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::bosstiaryInfo(s.p, {{1000, 2, 15, 1}, {1001, 0, 0, 0}})};
    });
    add(0x62, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::bosstiarySlots(40, {true, 500, 2, 10, 300}, {true, 0, 0, 0, 0}, {false, 0, 0, 0, 0},
                                    std::vector<std::pair<uint32_t, uint8_t>>{{500, 2}}),
                msg::bosstiarySlots(1, {}, {}, {}, std::nullopt)};
    });
    add(0xBD, false, [](const Session&) -> std::vector<Bytes> { return {msg::bossCooldowns({{12, 99999}, {13, 0}})}; });
    add(0xB1, false, [](const Session& s) -> std::vector<Bytes> {
        if (s.version < 1310)
            return {{0xB1}};
        gametest::HighscoreRecord scores;
        scores.vocationCount = 2;
        scores.vocations = {{1, "Knight"}};
        scores.categories = {{1, "Experience"}};
        scores.entries = {{1, "Aya", "Lord", 4, "Velm", 300, 1, 5}, {2, "Bob", "", 1, "Velm", 10, 0, 1}};
        gametest::HighscoreRecord failed;
        failed.result = 1;
        gametest::HighscoreRecord single = scores;
        single.vocationCount = 1;
        single.vocations.clear();
        single.categories.clear();
        single.entries.clear();
        return {msg::highscores(scores), msg::highscores(failed), msg::highscores(single)};
    });
    add(0xF0, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::questLog({{1, "First", true}, {2, "Second", false}})};
    });
    add(0xF1, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::questLine(s.p, 4, {{9, "m", "d"}, {10, "n", "e"}})};
    });
    add(0xD0, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::questTrackerUpdate(s.p, 1, 2, "a", "b", "c"),
                msg::questTrackerList(s.p, 1, {{1, 2, "a", "b", "c"}}),
                {0xD0, 2}};
    });
    add(0xCC, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::impactTracker(0, 500, 3, "Fire"), msg::impactTracker(1, 20, 0, ""),
                msg::impactTracker(2, 500, 3, "Fire")};
    });
    add(0xCE, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::supplyTracker(Stack), msg::supplyTracker(1)};
    });
    add(0xCF, false,
        [](const Session& s) -> std::vector<Bytes> { return {msg::lootTracker(s.p, s.item(Stack, 4), "stack")}; });
    add(0xD1, false, [](const Session& s) -> std::vector<Bytes> {
        return {msg::killTracker(s.p, "Rat", s.outfit(4), {s.item(Plain), s.item(Stack, 2)})};
    });
    add(0x2B, false, [](const Session&) -> std::vector<Bytes> {
        return {msg::partyAnalyzer(1, 2, 1, {{PlayerId, 1, 100, 20, 3000, 400}, {OtherPlayerId, 0, 1, 2, 3, 4}},
                                   std::vector<std::pair<uint32_t, std::string>>{{PlayerId, "Aya"}}),
                msg::partyAnalyzer(1, 2, 0, {}, std::nullopt)};
    });
    add(0x5D, false, [](const Session& s) -> std::vector<Bytes> {
        std::vector<std::optional<gametest::TrackedImbuementRecord>> slots{
            gametest::TrackedImbuementRecord{"Vamp", 1, 100, 1}, std::nullopt};
        return {msg::imbuementTracker(s.p, {{1, s.item(fuzzsession::ItemTiered), slots}}),
                msg::imbuementTracker(s.p, {{2, s.item(Plain), {}}}), msg::imbuementTracker(s.p, {})};
    });

    return all;
}

// What a reader asks of the session beyond its messages' bytes: messages that are the same
// bytes in two sessions get a seed in each when this differs (a second challenge after the
// login, the tournament coins, the order of a dialog's buttons, the pings a client that pings
// the server reads the other way round).
std::string readerVariant(uint8_t opcode, const Session& s)
{
    switch (opcode) {
        case 0x1D:
        case 0x1E: return s.has(24) ? "client pings" : "";
        case 0x1F: return s.has(3) ? "challenged" : "";
        case 0xDF: return s.has(92) ? "tournament" : "";
        case 0xFA: return s.version >= 971 ? "escape first" : "";
        default: return "";
    }
}

// ---- writing ----

// The cut messages of one seed stop near this size: long lists repeat the reads of their
// first elements.
constexpr size_t CutSeedBytes = 6 * 1024;
// The messages past that budget are cut short at their first lengths only (where a reader reads
// its fixed fields and its lists' first entries), in seeds of their own of about this size: the
// last messages of a long list (the cyclopedia's pages, the task board's) are cut too.
constexpr size_t CutTailLength = 64;
constexpr size_t CutTailSeedBytes = 8 * 1024;
constexpr size_t CutAllMessageBytes = 400;
constexpr size_t CutAllSeedBytes = 16 * 1024;

// Task board, proficiency, soulseals, harmony, outfit window and exiva options.
const std::set<uint8_t> ManyFaultOpcodes = {0x5B, 0x5C, 0xBA, 0xC1, 0xC4, 0xC8, 0xCA};

fuzzsession::SessionHeader headerOf(const Session& s, bool framed, bool playerActs, uint8_t pacing)
{
    fuzzsession::SessionHeader header;
    header.selector = uint8_t(fuzzsession::sessionVersionIndex(s.version) | (framed ? fuzzsession::FramedBit : 0) |
                              (playerActs ? fuzzsession::PlayerActsBit : 0));
    for (const uint8_t feature : s.p.features)
        header.setFeature(feature, true);
    header.pacing = pacing;
    return header;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string hex2(int v)
{
    static const char* digits = "0123456789abcdef";
    return std::string{digits[(v >> 4) & 15], digits[v & 15]};
}

// A dictionary entry in libFuzzer's form.
std::string entry(const Bytes& bytes)
{
    std::string out = "\"";
    for (const uint8_t b : bytes)
        out += "\\x" + hex2(b);
    return out + "\"\n";
}

} // namespace

bool write(const fs::path& root, const fs::path& dictionary)
{
    const fs::path dir = root / "protocolgame";
    fs::create_directories(dir);
    const auto seed = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };

    // The world alone in both forms, time passing and a frame after each message.
    for (const uint16_t version : {740, 760, 839, 849, 960, 1010, 1100, 1200, 1281, 1340, 1405, 1510, 1521}) {
        for (int choice = 0; choice < 3; ++choice) {
            const Session s = sessionFor(version, choice);
            std::vector<std::string> messages;
            for (const Bytes& m : worldMessages(s))
                messages.push_back(text(m));
            // Framed with feature 61 below block framing, the first message says its size.
            if (choice > 0 && s.has(61) && version < 1405) {
                Bytes size;
                putU16(size, uint16_t(messages[0].size()));
                messages[0] = text(size) + messages[0];
            }
            const std::string tag = std::to_string(version) + "-" + std::to_string(choice);
            seed("world-" + tag + ".bin", fuzzsession::writeInput(headerOf(s, choice > 0, true, 0x26), messages));
        }
    }

    // Sessions that start out of the usual order, or whose login differs from the version's.
    const auto custom = [&](const std::string& name, const Session& s, bool framed, const std::vector<Bytes>& list,
                            uint8_t pacing = 0x05) {
        std::vector<std::string> messages;
        for (const Bytes& m : list)
            messages.push_back(text(m));
        seed("start-" + name + ".bin", fuzzsession::writeInput(headerOf(s, framed, false, pacing), messages));
    };
    for (const uint16_t version : {760, 1100, 1281, 1405}) {
        const Session s = sessionFor(version, 1);
        const std::string tag = std::to_string(version);
        const std::vector<Bytes> world = worldMessages(s);
        // A player of the login's name announced before the login names the player's id; one
        // of another name is another player.
        std::vector<Bytes> list;
        for (const uint32_t id : {0x10000005u, OtherPlayerId}) {
            gametest::CreatureRecord early = s.creature(id == OtherPlayerId ? id : PlayerId);
            early.id = id;
            list.push_back(addedThing(s, Centre, rec::creature(s.p, early)));
        }
        list.insert(list.end(), world.begin(), world.end());
        custom("early-" + tag, s, false, list);
        // The player's floor described before the whole map.
        list.clear();
        for (const Bytes& m : world) {
            if (!m.empty() && m[0] == 0x64)
                list.push_back(worldOf(s).floorDescription(Centre, 7));
            list.push_back(m);
        }
        custom("floor-" + tag, s, false, list);
        // A pending login: the pending game, the map before the game is entered, then the entry.
        if (s.has(35)) {
            list.clear();
            for (const Bytes& m : world)
                if (m != msg::enterGame())
                    list.push_back(m);
            list.push_back(msg::pendingGame());
            list.push_back(msg::enterGame());
            custom("pending-" + tag, s, false, list);
        }
    }
    {
        // The first message's size (feature 61) that is not its size, and a first message too
        // short to hold one.
        Session s = sessionFor(1100, 1);
        s.p.features.push_back(61);
        std::vector<Bytes> world = worldMessages(s);
        Bytes wrong;
        putU16(wrong, uint16_t(world[0].size() + 3));
        world[0].insert(world[0].begin(), wrong.begin(), wrong.end());
        custom("size-wrong-1100", s, true, world);
        custom("size-short-1100", s, true, {{0x17}});
        // An encrypted login without the server's challenge: block frames from the first on.
        for (const uint16_t version : {1405, 1521}) {
            Session plain = sessionFor(version, 1);
            std::erase(plain.p.features, uint8_t(3));
            custom("unchallenged-" + std::to_string(version), plain, true, worldMessages(plain));
        }
        // Container kinds before the kinds' second values, podiums without the item look.
        Session kinds = sessionFor(1100, 1);
        kinds.p.features.push_back(106);
        custom("kinds-1100", kinds, false, worldMessages(kinds));
        Session podiums = sessionFor(1281, 1);
        std::erase(podiums.p.features, uint8_t(89));
        custom("podiums-1281", podiums, false, worldMessages(podiums));
        // Pings through the extended opcode once the server turns extended opcodes on: 16 s pass
        // after each message, past the ping's interval.
        Session pings = sessionFor(1100, 1);
        pings.p.features.push_back(25);
        std::vector<Bytes> pinged = worldMessages(pings);
        pinged.push_back(msg::extendedOpcode(0, ""));
        for (int i = 0; i < 3; ++i)
            pinged.push_back(msg::extendedOpcode(2, ""));
        custom("pings-1100", pings, false, pinged, 0x0F);
        // An authenticator token without a session key.
        Session token = sessionFor(1054, 1);
        token.p.features.push_back(67);
        custom("authenticator-1054", token, true, worldMessages(token));
    }

    // The world of each session, written once.
    std::map<std::pair<uint16_t, int>, std::vector<std::string>> worlds;
    const auto worldFor = [&](const Session& s) -> const std::vector<std::string>& {
        std::vector<std::string>& messages = worlds[{s.version, s.choice}];
        if (messages.empty())
            for (const Bytes& m : worldMessages(s))
                messages.push_back(text(m));
        return messages;
    };
    std::set<std::string> written;
    std::set<uint8_t> seeded;
    // Per session, the messages of the opcodes whose richest layout it has (the most bytes).
    std::map<std::pair<uint16_t, int>, std::vector<Bytes>> richest;
    for (const OpcodeSeeds& op : opcodeSeeds()) {
        std::pair<uint16_t, int> richestSession{0, 0};
        std::vector<Bytes> richestMessages;
        size_t richestBytes = 0;
        for (const uint16_t version : fuzzsession::sessionVersions) {
            for (int choice = 0; choice < 3; ++choice) {
                const Session s = sessionFor(version, choice);
                const std::vector<Bytes> own = op.generate(s);
                if (own.empty())
                    continue;
                size_t ownBytes = 0;
                for (const Bytes& m : own)
                    ownBytes += m.size();
                if (ownBytes > richestBytes) {
                    richestBytes = ownBytes;
                    richestSession = {version, choice};
                    richestMessages = own;
                }
                std::string key = char(op.opcode) + readerVariant(op.opcode, s) + '\0';
                std::vector<std::string> messages = worldFor(s);
                for (const Bytes& m : own) {
                    key += text(m) + '\0';
                    messages.push_back(text(m));
                }
                seeded.insert(op.opcode);
                if (!written.insert(key).second)
                    continue;
                const std::string name = std::to_string(version) + "-" + std::to_string(choice) + ".bin";
                // The map's opcodes: a frame after every second message, and 128 ms after each,
                // so a walk a message starts is under way at the next and over a few later.
                const fuzzsession::SessionHeader header = headerOf(s, false, op.drawn, op.drawn ? 0x28 : 0x05);
                seed("op-" + hex2(op.opcode) + "-" + name, fuzzsession::writeInput(header, messages));
                // The same messages read with every third and every thirteenth allocation
                // failing, played from a record, and recorded while the player acts.
                for (const auto& [tag, switches] :
                     {std::pair{"fault3-", uint8_t(3 << fuzzsession::FaultShift)},
                      std::pair{"fault13-", uint8_t(6 << fuzzsession::FaultShift)},
                      std::pair{"played-", fuzzsession::PlayedBit}, std::pair{"recorded-", fuzzsession::RecordedBit}}) {
                    fuzzsession::SessionHeader variant = header;
                    variant.setSwitches(fuzzsession::FaultBits | fuzzsession::PlayedBit | fuzzsession::RecordedBit,
                                        switches);
                    // The recorder writes what the receive path accepts and what the player sends.
                    if (switches == fuzzsession::RecordedBit)
                        variant.selector |= fuzzsession::FramedBit | fuzzsession::PlayerActsBit;
                    seed(tag + hex2(op.opcode) + "-" + name, fuzzsession::writeInput(variant, messages));
                }
                // The task and window readers make the longest lists of records: their messages
                // with the fault at every period, so each of their clean-ups runs.
                if (ManyFaultOpcodes.count(op.opcode)) {
                    for (uint8_t period = 1; period < 16; ++period) {
                        if (period == 3 || period == 6)
                            continue;
                        fuzzsession::SessionHeader variant = header;
                        variant.setSwitches(fuzzsession::FaultBits, uint8_t(period << fuzzsession::FaultShift));
                        seed("fault" + std::to_string(fuzzsession::faultPeriods[period]) + "-" + hex2(op.opcode) + "-" +
                                 name,
                             fuzzsession::writeInput(variant, messages));
                    }
                }
                // The same world with the opcode's messages cut short at every length, one
                // network message each: every read of the reader is once the one that fails.
                std::vector<std::string> cut = worldFor(s);
                std::vector<std::string> rest;
                size_t bytes = 0;
                for (const Bytes& m : own) {
                    for (size_t length = 1; length < m.size(); ++length) {
                        if (bytes < CutSeedBytes) {
                            cut.push_back(text(m).substr(0, length));
                            bytes += length + 3;
                        } else if (length <= CutTailLength) {
                            rest.push_back(text(m).substr(0, length));
                        }
                    }
                }
                seed("cut-" + hex2(op.opcode) + "-" + name, fuzzsession::writeInput(header, cut));
                int part = 0;
                for (size_t from = 0; from < rest.size(); ++part) {
                    std::vector<std::string> tail = worldFor(s);
                    for (size_t taken = 0;
                         from < rest.size() && (taken == 0 || taken + rest[from].size() + 2 <= CutTailSeedBytes);
                         ++from) {
                        tail.push_back(rest[from]);
                        taken += rest[from].size() + 2;
                    }
                    const std::string suffix = part == 0 ? "-tail.bin" : "-tail" + std::to_string(part + 1) + ".bin";
                    seed("cut-" + hex2(op.opcode) + "-" + name.substr(0, name.size() - 4) + suffix,
                         fuzzsession::writeInput(header, tail));
                }
            }
        }
        if (!richestMessages.empty()) {
            std::vector<Bytes>& messages = richest[richestSession];
            messages.insert(messages.end(), richestMessages.begin(), richestMessages.end());
        }
    }

    // Every opcode's messages in its richest layout cut short at every length, past the budget
    // too, those of a session together in seeds of about CutAllSeedBytes; messages longer than
    // CutAllMessageBytes (map descriptions, long lists) repeat the reads of their first part.
    for (const auto& [at, messages] : richest) {
        const Session s = sessionFor(at.first, at.second);
        const std::string name = std::to_string(at.first) + "-" + std::to_string(at.second);
        std::vector<std::string> cuts;
        for (const Bytes& m : messages)
            if (m.size() <= CutAllMessageBytes)
                for (size_t length = 1; length < m.size(); ++length)
                    cuts.push_back(text(m).substr(0, length));
        int part = 0;
        for (size_t from = 0; from < cuts.size(); ++part) {
            std::vector<std::string> list = worldFor(s);
            for (size_t taken = 0;
                 from < cuts.size() && (taken == 0 || taken + cuts[from].size() + 2 <= CutAllSeedBytes); ++from) {
                list.push_back(cuts[from]);
                taken += cuts[from].size() + 2;
            }
            seed("cut-all-" + name + "-" + std::to_string(part + 1) + ".bin",
                 fuzzsession::writeInput(headerOf(s, false, false, 0x05), list));
        }
    }

    // Played records with lines of their own after the world: times and payloads in the forms
    // the reader takes the long way or refuses, sent and unknown records, a record cut short.
    for (const uint16_t version : {uint16_t(860), uint16_t(1340)}) {
        const Session s = sessionFor(version, 1);
        std::vector<std::string> messages = worldFor(s);
        for (const char* line : {"< +60 a0", "< -3 1", "> 70 14", "? 80 ff", "< 0x10 00", "< 90 +1-2 ",
                                 "< 100 g0zz\t< 110 a", "< 99999999999999999999 00", "< -9223372036854775808 0f",
                                 "< 9223372036854775807 0f", "<\r\n120\f\v1e", "< 140"})
            messages.push_back(std::string(1, '\0') + line);
        fuzzsession::SessionHeader header = headerOf(s, false, false, 0x05);
        header.setSwitches(fuzzsession::PlayedBit, fuzzsession::PlayedBit);
        seed("played-records-" + std::to_string(version) + ".bin", fuzzsession::writeInput(header, messages));
    }

    // The dictionary: every opcode, the creature record kinds, skip markers, the world's ids.
    std::ofstream dict(dictionary, std::ios::binary);
    dict << "# The game-session target's dictionary (written by make_corpus): opcodes, the creature\n"
            "# record kinds, the skip markers and mapped-creature mark, the world's creature ids, its\n"
            "# item ids and the player's position.\n";
    for (int opcode = 0; opcode < 256; ++opcode)
        if (serverReaders().find(uint8_t(opcode)))
            dict << entry({uint8_t(opcode)});
    for (const uint8_t kind : {0x61, 0x62, 0x63})
        dict << entry({kind, 0x00});
    for (const uint8_t run : {0x00, 0x01, 0x02, 0x10, 0xFE, 0xFF})
        dict << entry({run, 0xFF});
    for (const uint32_t id : Creatures) {
        Bytes le;
        putU32(le, id);
        dict << entry(le);
    }
    // The first round of the by-turns items and every item of a kind of its own.
    for (uint16_t id = fuzzsession::FirstItem; id < fuzzsession::ItemEnd; ++id) {
        if (id >= fuzzsession::FirstItem + 7 && id < fuzzsession::ItemGroundBorder)
            continue;
        Bytes le;
        putU16(le, id);
        dict << entry(le);
    }
    dict << entry(position(Centre));

    bool complete = true;
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (serverReaders().find(uint8_t(opcode)) && !seeded.count(uint8_t(opcode))) {
            std::fprintf(stderr, "no seed for server opcode 0x%02X, which the client reads\n", opcode);
            complete = false;
        }
    }
    return complete;
}

std::string fromSelectorForm(const std::string& input)
{
    if (input.empty())
        return input;
    const uint8_t selector = uint8_t(input[0]);
    const uint16_t version = fuzzsession::versions[selector & 7];
    fuzzsession::SessionHeader header;
    header.selector = uint8_t(fuzzsession::sessionVersionIndex(version) | (selector & 8 ? fuzzsession::FramedBit : 0));
    if (selector & 16)
        for (const uint8_t feature : fuzzsession::featureSet(version))
            header.setFeature(feature, true);
    if (const int extra = selector >> 5) {
        std::mt19937 extras{uint32_t(extra)};
        for (int i = 0; i < 4; ++i) {
            const size_t feature = extras() % Lmr::GameFeatureCount;
            header.setFeature(feature, extras() & 1);
        }
    }
    const std::string body = input.substr(1);
    std::vector<std::string> messages;
    if (selector & 8) {
        const auto* data = reinterpret_cast<const uint8_t*>(body.data());
        size_t at = 0;
        while (at + 2 <= body.size()) {
            const size_t length = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), body.size() - at - 2);
            messages.push_back(body.substr(at + 2, length));
            at += 2 + length;
        }
    } else {
        messages.push_back(body);
    }
    return fuzzsession::writeInput(header, messages);
}

} // namespace sessionseeds
