#pragma once

// Builders of the scripted game server for the records that describe the world: positions,
// items with every optional field, outfits, creature records (new, known and turn records),
// paperdoll records, mapped-thing references, and the server messages that change one
// property of a known creature. Which optional fields go on the wire follows the profile's
// client version and features and, for items, the traits of the item's type that the test's
// thing-type file gives it (the builder cannot see the client's thing types).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/game_testserver.h"

namespace gametest {

// The type traits of an item that choose its optional fields.
struct ItemTraits
{
    bool countable = false; // stackable, fluid container, splash or chargeable
    bool animated = false;  // more than one animation phase
    bool container = false;
    bool podium = false;
    bool classified = false; // classification not 0
    bool expiring = false;   // clock-expire, expire or expire-stop
    bool wearOut = false;
    bool decoKit = false; // thing attribute code 44
};

// The optional part of a container item.
struct ContainerFields
{
    // Feature 106: the kind and its values in wire order (kinds 1, 2, 8: one; 3: two; 9: one,
    // two from client 1332 on; 11: one more than 9; other kinds none). Missing values go as 0.
    uint8_t kind = 0;
    std::vector<uint32_t> values{};
    // Without feature 106: feature 83 and feature 84 each write a flag and, when set, a value.
    std::optional<uint32_t> lootValue{};
    std::optional<uint32_t> quickLootValue{};
};

// The optional part of a podium item (feature 85).
struct PodiumFields
{
    uint16_t lookType = 0;
    uint8_t head = 0, body = 0, legs = 0, feet = 0, addons = 0;
    uint16_t lookTypeEx = 0; // feature 89, when the look type is 0
    uint16_t mount = 0;
    uint8_t mountHead = 0, mountBody = 0, mountLegs = 0, mountFeet = 0;
    uint8_t direction = 2;
    uint8_t visible = 1;
};

struct ItemRecord
{
    uint16_t id = 0;
    ItemTraits traits{};
    uint8_t mark = 0;   // client < 1281 with feature 41
    uint16_t count = 1; // countable types; a byte without feature 104
    uint8_t phase = 0;  // feature 15, animated types
    ContainerFields container{};
    PodiumFields podium{};
    uint8_t tier = 0;      // feature 86, classified types
    uint32_t duration = 0; // feature 88, expiring types
    uint8_t durationFlag = 0;
    uint32_t charges = 0; // feature 87, wear-out types
    uint8_t chargesFlag = 0;
    uint16_t decoKitValue = 0; // feature 112
    std::string shader{};      // feature 101
    std::string tooltip{};     // feature 117
};

struct OutfitRecord
{
    uint16_t lookType = 0; // a byte without feature 42
    uint8_t head = 0, body = 0, legs = 0, feet = 0;
    uint8_t addons = 0;                       // feature 44
    uint16_t lookTypeEx = 0;                  // when the look type is 0
    uint16_t mount = 0;                       // feature 12 (with extras)
    uint8_t mountColours[4] = {0, 0, 0, 0};   // client >= 1281 and a mount
    uint16_t wings = 0, aura = 0, effect = 0; // feature 118 (with extras)
    std::string shader{};
};

struct PaperdollRecord
{
    uint16_t id = 0;
    uint8_t priority = 255;
    uint8_t colour = 0;
    uint8_t head = 0, body = 0, legs = 0, feet = 0;
    std::string shader{};
};

using IconRecord = std::tuple<uint8_t, uint8_t, uint16_t>;

struct CreatureRecord
{
    enum Kind : uint16_t
    {
        New = 0x61,
        Known = 0x62,
        Turn = 0x63,
    };
    Kind kind = New;
    uint32_t removeId = 0; // new records
    uint32_t id = 0;
    uint8_t type = 1;      // new records, client >= 910
    uint32_t masterId = 0; // new records, client >= 1281 and type 3
    std::string name{};    // new records
    uint8_t health = 100;
    uint8_t direction = 2;
    OutfitRecord outfit{};
    uint8_t lightIntensity = 0, lightColour = 0;
    uint16_t speed = 220;
    std::vector<IconRecord> icons{}; // client >= 1281
    uint8_t skull = 0, shield = 0;
    uint8_t emblem = 0;                        // feature 14, new records
    uint8_t creatureType = 0;                  // feature 41
    uint32_t typeMasterId = 0;                 // feature 41, client >= 1281 and creature type 3
    uint8_t vocation = 0;                      // feature 41, client >= 1281 and creature type 0
    uint8_t icon = 0;                          // feature 54
    uint8_t square = 255;                      // feature 41
    uint8_t unpassable = 1;                    // client >= 854 (turn records: client >= 953)
    std::vector<PaperdollRecord> paperdolls{}; // feature 128
    std::string shader{};                      // feature 102
    std::vector<uint16_t> effects{};           // feature 103
};

// A new-creature record in the test worlds' one outfit (look type 1).
inline CreatureRecord creatureRecord(uint32_t id, uint8_t type, std::string name)
{
    CreatureRecord creature;
    creature.id = id;
    creature.type = type;
    creature.name = std::move(name);
    creature.outfit.lookType = 1;
    return creature;
}

void putPosition(Bytes& out, uint16_t x, uint16_t y, uint8_t z);

// ---- records ----
namespace rec {
Bytes item(const Profile& profile, const ItemRecord& item);
Bytes outfit(const Profile& profile, const OutfitRecord& outfit, bool withExtras = true);
Bytes paperdoll(const PaperdollRecord& paperdoll);
Bytes icons(const std::vector<IconRecord>& icons);
// The record with its kind word.
Bytes creature(const Profile& profile, const CreatureRecord& creature);
Bytes mappedCreature(uint32_t id);
Bytes mappedThing(uint16_t x, uint16_t y, uint8_t z, uint8_t stackPos);
} // namespace rec

// ---- server messages of the creatures ----
namespace msg {
Bytes creatureData(uint32_t id, uint8_t kind, const Bytes& fields);
Bytes creatureHealth(uint32_t id, uint8_t percent);
Bytes creatureLight(uint32_t id, uint8_t intensity, uint8_t colour);
Bytes creatureOutfit(const Profile& profile, uint32_t id, const OutfitRecord& outfit);
Bytes creatureSpeed(const Profile& profile, uint32_t id, uint16_t baseSpeed, uint16_t speed);
Bytes creatureSkull(uint32_t id, uint8_t skull);
Bytes creatureShield(uint32_t id, uint8_t shield);
Bytes creatureUnpass(uint32_t id, uint8_t unpassable);
Bytes creatureMark(uint32_t id, uint8_t colour); // client < 1281
Bytes creaturesMark(const Profile& profile, uint32_t id, uint8_t kind, uint8_t colour);
Bytes playerHelpers(uint32_t id, uint16_t helpers);
Bytes creatureType(uint32_t id, uint8_t type);
Bytes creatureTyping(uint32_t id, uint8_t typing);
Bytes creatureShader(uint32_t id, const std::string& shader);
Bytes trappers(const std::vector<uint32_t>& ids); // client < 1281
Bytes attachedEffect(uint32_t id, uint16_t effectId);
Bytes detachEffect(uint32_t id, uint16_t effectId);
Bytes attachedPaperdoll(uint32_t id, const PaperdollRecord& paperdoll);
Bytes detachPaperdoll(uint32_t id, uint8_t byPriority, uint16_t value);
Bytes worldTime(uint8_t hour, uint8_t minute);
} // namespace msg

} // namespace gametest
