// The sample world's files, made with the test suite's own writers: the thing-type and sprite
// writers for the world's looks, the scripted game server's message builders for the session,
// and the record file's own line format for the recording.

#include "sample/sampleworld.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/recordfile.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/game_trade_builders.h"
#include "support/game_world_builders.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"

namespace sampleworld {

namespace {

using gametest::Bytes;
using gametest::MapPos;

// Item ids (thing types 100 to 113), outfits (creature types 1 to 3) and the effect (1).
constexpr uint16_t kEarth = 100;
constexpr uint16_t kPath = 101;
// What the player wears and carries: one item for each inventory slot (1 head ... 10
// ammunition, in slot order; the backpack in slot 3 is a container), and two more that lie in
// the backpack.
constexpr uint16_t kHelmet = 102, kAmulet = 103, kBackpack = 104, kArmor = 105, kSword = 106, kShield = 107,
                   kLegs = 108, kBoots = 109, kRing = 110, kArrows = 111, kGold = 112, kApple = 113;
constexpr uint16_t kPlayerLook = 1;
constexpr uint16_t kRatLook = 2;
constexpr uint16_t kWolfLook = 3;
constexpr uint8_t kSparkle = 1;

constexpr uint32_t kPlayerId = 0x10000001;
constexpr uint32_t kRatId = 0x40000001;
constexpr uint32_t kWolfId = 0x40000002;

constexpr MapPos kCentre{100, 100, 7};
// The server's codes of the talk modes in this version: "say" (mode 1), a line in a channel
// (mode 7) and a private message (mode 4); and of two text messages' modes, 29 (loot) and 17.
constexpr uint8_t kSay = 1, kChannelLine = 7, kPrivateFrom = 4;
constexpr uint8_t kLootText = 31, kWarningText = 18;
// The channels the server lists, and the one it opens.
constexpr uint16_t kGameChat = 4;

using Colour = std::array<uint8_t, 3>;

// One opaque pixel of a 32 x 32 sprite.
void paint(spritefile::Pixels& p, int x, int y, Colour c)
{
    uint8_t* at = &p[size_t(y * 32 + x) * 4];
    at[0] = c[0];
    at[1] = c[1];
    at[2] = c[2];
    at[3] = 255;
}

// A figure on a transparent 32 x 32 sprite: a round head over a body, in one colour, so every
// drawn pixel of it has exactly that colour.
spritefile::Pixels figure(Colour c)
{
    spritefile::Pixels p(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 9;
            const bool head = dx * dx + dy * dy <= 25;
            const bool body = x >= 10 && x <= 21 && y >= 14 && y <= 29;
            if (!head && !body)
                continue;
            paint(p, x, y, c);
        }
    return p;
}

// An item's picture: a square of one colour with a transparent border of `inset` pixels.
spritefile::Pixels token(Colour c, int inset)
{
    spritefile::Pixels p(32 * 32 * 4, 0);
    for (int y = inset; y < 32 - inset; ++y)
        for (int x = inset; x < 32 - inset; ++x) {
            paint(p, x, y, c);
        }
    return p;
}

// The items after the two grounds, in id order from 102: each one's colour and whether it is a
// container or a stack.
struct ItemLook
{
    Colour colour;
    bool container = false;
    bool stackable = false;
};
const ItemLook kItemLooks[] = {
    {{170, 170, 180}},              // helmet
    {{220, 190, 60}},               // amulet
    {{120, 80, 40}, true},          // backpack
    {{90, 110, 140}},               // armour
    {{200, 200, 210}},              // sword
    {{140, 60, 40}},                // shield
    {{70, 90, 120}},                // legs
    {{100, 70, 50}},                // boots
    {{230, 210, 90}},               // ring
    {{160, 140, 100}, false, true}, // arrows
    {{250, 200, 40}, false, true},  // gold coins
    {{200, 40, 40}},                // apple
};

// A four-pointed star for the effect.
spritefile::Pixels sparkle()
{
    spritefile::Pixels p(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = x > 15 ? x - 15 : 15 - x, dy = y > 15 ? y - 15 : 15 - y;
            if (dx * dy > 6 || dx + dy > 14)
                continue;
            paint(p, x, y, {255, 240, 120});
        }
    return p;
}

std::string thingTypes()
{
    thingfile::File file;
    // The grounds of speed 150 (code 0) with their minimap colours (code 29 in this version's
    // file, read as the minimap colour): earth green (24), the path a light brown (121).
    const std::pair<uint32_t, uint16_t> grounds[] = {{1, 24}, {2, 121}};
    for (const auto& [sprite, minimap] : grounds) {
        thingfile::Record ground;
        ground.attributes.u8(0).u16(150).u8(29).u16(minimap);
        ground.groups[0].sprites = {sprite};
        file.items.push_back(ground);
    }
    // The items: code 4 a container, code 5 a stack.
    uint32_t nextSprite = 7;
    for (const ItemLook& look : kItemLooks) {
        thingfile::Record item;
        if (look.container)
            item.attributes.u8(4);
        if (look.stackable)
            item.attributes.u8(5);
        item.groups[0].sprites = {nextSprite++};
        file.items.push_back(item);
    }
    for (const uint32_t sprite : {3u, 4u, 5u}) {
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4; // the four directions, all drawn alike
        outfit.groups[0].sprites = {sprite, sprite, sprite, sprite};
        file.creatures.push_back(outfit);
    }
    thingfile::Record effect;
    effect.groups[0].sprites = {6};
    file.effects.push_back(effect);
    thingfile::Layout layout;
    layout.version = kVersion;
    layout.u32Sprites = true;
    layout.animations = false;
    return thingfile::writeFile(file, layout);
}

std::string sprites()
{
    spritefile::SprSpec spec;
    spec.u32Count = true;
    spec.sprites.push_back({spritefile::solid(32, 92, 70, 52), std::nullopt});    // earth: green names read on it
    spec.sprites.push_back({spritefile::solid(32, 181, 155, 110), std::nullopt}); // path
    spec.sprites.push_back({figure({40, 90, 220}), std::nullopt});                // the player
    spec.sprites.push_back({figure({230, 120, 20}), std::nullopt});               // the rat
    spec.sprites.push_back({figure({150, 150, 160}), std::nullopt});              // the wolf
    spec.sprites.push_back({sparkle(), std::nullopt});
    for (const ItemLook& look : kItemLooks)
        spec.sprites.push_back({token(look.colour, look.container ? 4 : 8), std::nullopt});
    return spritefile::writeSpr(spec);
}

Bytes move(uint32_t id, MapPos to)
{
    Bytes out{0x6D};
    gametest::putU16(out, 0xFFFF);
    gametest::putU32(out, id);
    gametest::putPosition(out, to);
    return out;
}

Bytes effect(MapPos at, uint8_t id)
{
    Bytes out{0x83};
    gametest::putPosition(out, at);
    out.push_back(id);
    return out;
}

Bytes health(const gametest::Profile& profile, uint32_t now)
{
    gametest::PlayerStatsRecord stats;
    stats.health = now;
    stats.maxHealth = 100;
    stats.level = 1;
    stats.mana = 20;
    stats.maxMana = 20;
    return gametest::msg::playerStats(profile, stats);
}

gametest::ItemRecord itemOf(uint16_t id, uint16_t count = 1)
{
    gametest::ItemRecord item;
    item.id = id;
    item.traits.countable = id == kArrows || id == kGold;
    item.count = count;
    return item;
}

// An item put into an inventory slot (0x78).
Bytes wear(const gametest::Profile& profile, uint8_t slot, const gametest::ItemRecord& item)
{
    Bytes out{0x78, slot};
    const Bytes record = gametest::rec::item(profile, item);
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

Bytes say(const gametest::Profile& profile, const std::string& name, MapPos at, const std::string& text)
{
    gametest::TalkLine line;
    line.name = name;
    line.code = kSay;
    line.position = gametest::WirePosition{uint16_t(at.x), uint16_t(at.y), uint8_t(at.z)};
    line.text = text;
    return gametest::msg::talk(profile, line);
}

Bytes channelLine(const gametest::Profile& profile, const std::string& name, uint16_t channel, const std::string& text)
{
    gametest::TalkLine line;
    line.name = name;
    line.code = kChannelLine;
    line.channel = channel;
    line.text = text;
    return gametest::msg::talk(profile, line);
}

Bytes privateMessage(const gametest::Profile& profile, const std::string& name, const std::string& text)
{
    gametest::TalkLine line;
    line.name = name;
    line.code = kPrivateFrom;
    line.text = text;
    return gametest::msg::talk(profile, line);
}

std::string recording()
{
    const gametest::Profile profile{uint16_t(kVersion), uint16_t(kVersion), {1}};
    gametest::WorldModel world;
    for (int x = 85; x <= 115; ++x)
        for (int y = 85; y <= 115; ++y)
            world.put({x, y, 7}, gametest::plainItem(x == kCentre.x || y == kCentre.y ? kPath : kEarth));
    gametest::CreatureRecord player = gametest::creatureRecord(kPlayerId, 0, "Aya");
    player.outfit.lookType = kPlayerLook;
    gametest::CreatureRecord rat = gametest::creatureRecord(kRatId, 1, "Rat");
    rat.outfit.lookType = kRatLook;
    gametest::CreatureRecord wolf = gametest::creatureRecord(kWolfId, 1, "Wolf");
    wolf.outfit.lookType = kWolfLook;
    const MapPos ratStart{102, 100, 7}, wolfStart{97, 98, 7};
    world.put(kCentre, gametest::rec::creature(profile, player));
    world.put(ratStart, gametest::rec::creature(profile, rat));
    world.put(wolfStart, gametest::rec::creature(profile, wolf));

    // The player hands the records on in file order, so they are written sorted by time.
    std::vector<std::pair<int64_t, Bytes>> records;
    const auto add = [&records](int64_t time, Bytes bytes) { records.emplace_back(time, std::move(bytes)); };
    add(0, gametest::cat({gametest::msg::login(profile, kPlayerId), gametest::msg::enterGame()}));
    add(0, world.mapDescription(kCentre));
    add(0, health(profile, 80));
    // Every inventory slot filled, and the backpack (slot 3) opened as container 0 with a stack of
    // gold, an apple and a ring in it; later a second apple comes into it.
    const uint16_t worn[] = {kHelmet, kAmulet, kBackpack, kArmor, kSword, kShield, kLegs, kBoots, kRing, kArrows};
    for (uint8_t slot = 1; slot <= 10; ++slot)
        add(0, wear(profile, slot, itemOf(worn[slot - 1], worn[slot - 1] == kArrows ? 40 : 1)));
    gametest::ContainerOpenRecord backpack;
    backpack.id = 0;
    backpack.item = itemOf(kBackpack);
    backpack.name = "backpack";
    backpack.capacity = 20;
    backpack.items = {itemOf(kGold, 37), itemOf(kApple), itemOf(kRing)};
    add(1500, gametest::trade::openContainer(profile, backpack));
    add(7000, gametest::trade::containerAdd(profile, 0, 0, itemOf(kApple)));

    // The rat runs two rings around (103, 101); the wolf paces west and back.
    const MapPos ring[] = {{103, 100, 7}, {104, 100, 7}, {104, 101, 7}, {104, 102, 7},
                           {103, 102, 7}, {102, 102, 7}, {102, 101, 7}, {102, 100, 7}};
    for (int step = 0; step < 16; ++step)
        add(800 + step * 700, move(kRatId, ring[step % 8]));
    const MapPos pace[] = {{96, 98, 7}, {95, 98, 7}, {96, 98, 7}, {97, 98, 7}};
    for (int step = 0; step < 10; ++step)
        add(1200 + step * 1000, move(kWolfId, pace[step % 4]));

    add(1000, say(profile, "Aya", kCentre, "Welcome to Velmora!"));
    add(2000, gametest::cat({effect({103, 101, 7}, kSparkle), gametest::msg::creatureHealth(kRatId, 60)}));
    add(4000, health(profile, 65));
    add(5000, effect({98, 99, 7}, kSparkle));
    add(6000, say(profile, "Aya", kCentre, "The rat is quick today."));
    add(8000, health(profile, 90));
    add(9000, gametest::cat({effect({103, 101, 7}, kSparkle), gametest::msg::creatureHealth(kRatId, 100)}));
    add(12000, gametest::msg::worldTime(12, 0));

    // Chat: the server lists its channels, opens one, a player says a line in it and sends Aya
    // a private message; and the server's own text messages.
    add(2500, gametest::msg::channelList({{kGameChat, "Game Chat"}, {5, "Trade"}, {6, "Help"}}));
    add(3000, gametest::msg::openChannel(profile, kGameChat, "Game Chat"));
    add(3500, channelLine(profile, "Brim", kGameChat, "Has anyone seen the wolf?"));
    add(5500, privateMessage(profile, "Brim", "Meet me on the path."));
    add(10000, gametest::msg::textMessage(kLootText, "Loot of a rat: 2 gold coins."));
    add(11000, gametest::msg::textMessage(kWarningText, "The world will be saved in 5 minutes."));

    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [time, bytes] : records)
        RecordFile::append(text, '<', time, bytes.data(), bytes.size());
    return text;
}

} // namespace

std::vector<std::pair<std::string, std::string>> files()
{
    return {{"things/sample.dat", thingTypes()}, {"things/sample.spr", sprites()}, {"records/sample.rec", recording()}};
}

} // namespace sampleworld
