#pragma once

// Builders of the scripted game server for the feature-window messages: the cyclopedia's
// character pages (0xDA by kind), inspection (0x76, 0x77), the cyclopedia tracker, bestiary
// and charms, bosstiary and boss slots, highscores, quest log and tracker, and the hunting
// analysers. Optional fields follow the profile's client version and features, as the client
// reads them; "dbl" values go as the decimal encoding (precision byte, biased 32-bit value).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/game_testserver.h"
#include "support/game_world_builders.h"

namespace gametest {

// A decimal as a precision byte and the value times 10^precision biased by 0x7FFFFFFF.
void putCyclopediaDecimal(Bytes& out, double value, uint8_t precision = 2);

// ---- cyclopedia ----
struct GeneralStatsRecord
{
    uint64_t experience = 0;
    uint16_t level = 0;
    uint16_t levelPercent = 0; // a byte without feature 131
    uint16_t baseExpGain = 0, lowLevelBonus = 0, boostPercent = 0, staminaBonus = 0, boostTime = 0;
    uint8_t canBuyBoost = 0;
    uint32_t health = 0, maxHealth = 0, mana = 0, maxMana = 0;
    uint8_t soul = 0;
    uint16_t stamina = 0, regeneration = 0, training = 0, speed = 0, baseSpeed = 0;
    uint32_t capacity = 0, baseCapacity = 0, freeCapacity = 0;
    uint16_t magicLevel = 0, baseMagicLevel = 0, loyaltyMagicLevel = 0, magicLevelPercent = 0;
    // Seven skills: level, base, percent (hundredths).
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> skills =
        std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>(7);
    std::vector<std::pair<uint8_t, uint16_t>> values;
};

struct CombatStatsRecord
{
    uint16_t specialBase = 100; // special skill n gets specialBase + n
    std::vector<uint16_t> fiveValues = {1, 2, 3, 4, 5};
    uint8_t haveBlessings = 0;
    uint16_t maxHitChance = 0;
    uint8_t element = 0, elementDamage = 0, elementType = 0;
    uint16_t armor = 0, defense = 0;
    double mitigation = 0;
    std::vector<std::pair<uint8_t, uint16_t>> pairs;
    std::vector<std::pair<uint16_t, uint16_t>> wordPairs;
};

struct SummaryEntryRecord
{
    uint16_t id = 0;
    std::optional<uint8_t> tier; // written when set (the caller knows the item's classification)
    uint32_t amount = 0;
};

struct InspectionItemRecord
{
    uint8_t slot = 0;
    std::string name;
    ItemRecord item;
    std::vector<uint16_t> imbuements;
    std::vector<std::pair<std::string, std::string>> descriptions;
};

struct PlayerInspectionRecord
{
    std::vector<InspectionItemRecord> items;
    std::string name;
    OutfitRecord outfit; // without extras; with feature 118 the four extras follow
    std::vector<std::pair<std::string, std::string>> descriptions;
};

// Resistance entries of the defence page: marker, and element and value for marker 4.
struct ResistanceRecord
{
    uint8_t marker = 4;
    uint8_t element = 0;
    double value = 0;
};

namespace msg {
// 0xDA with its kind and result and nothing more.
Bytes cyclopediaHeader(uint8_t kind, uint8_t result);
Bytes cyclopediaBasicInfo(const Profile& profile, const std::string& name, const OutfitRecord& outfit);
Bytes cyclopediaGeneralStats(const Profile& profile, const GeneralStatsRecord& stats);
Bytes cyclopediaCombatStats(const Profile& profile, const CombatStatsRecord& stats);
Bytes cyclopediaRecentDeaths(const std::vector<std::pair<uint32_t, std::string>>& deaths);
Bytes cyclopediaRecentKills(const std::vector<std::tuple<uint32_t, std::string, uint8_t>>& kills);
// Inventory, store, stash, depot, inbox.
Bytes cyclopediaItemSummary(const std::vector<std::vector<SummaryEntryRecord>>& lists);
// A count of 0xFFFF for the list at `index` with nothing after it.
Bytes cyclopediaItemSummaryHuge(size_t index);
// Outfits (look type, name, addons, type, current), mounts and familiars (id, name, type,
// current); the colours follow a non-empty outfit or mount list.
Bytes cyclopediaAppearances(const std::vector<std::tuple<uint16_t, std::string, uint8_t, uint8_t, uint32_t>>& outfits,
                            const std::vector<std::tuple<uint16_t, std::string, uint8_t, uint32_t>>& mounts,
                            const std::vector<std::tuple<uint16_t, std::string, uint8_t, uint32_t>>& familiars);
Bytes cyclopediaStoreSummary(const Profile& profile, const std::vector<uint8_t>& values);
Bytes cyclopediaInspection(const Profile& profile, const PlayerInspectionRecord& inspection, uint16_t wings = 0,
                           uint16_t aura = 0, uint16_t effect = 0, const std::string& shader = "");
Bytes cyclopediaBadges(const std::vector<std::pair<uint32_t, std::string>>& badges);
Bytes cyclopediaTitles(uint8_t count);
// Every decimal is `base` plus its place in the wire order; lists hold one entry each.
Bytes cyclopediaOffenceStats(const Profile& profile, double base);
Bytes cyclopediaDefenceStats(const Profile& profile, const std::vector<ResistanceRecord>& resistances);
Bytes cyclopediaMiscStats(const std::vector<std::pair<uint16_t, uint32_t>>& concoctions);

Bytes inspectPlayer(const Profile& profile, uint32_t id, const PlayerInspectionRecord& inspection, uint16_t wings = 0,
                    uint16_t aura = 0, uint16_t effect = 0, const std::string& shader = "");
Bytes inspectItem(const Profile& profile, uint8_t type, uint32_t id, const std::string& name, const ItemRecord& item,
                  const std::vector<uint16_t>& imbuements,
                  const std::vector<std::pair<std::string, std::string>>& descriptions);
Bytes inspectionState(uint32_t id, uint8_t state);
Bytes cyclopediaTracker(
    const Profile& profile, uint8_t type,
    const std::vector<std::tuple<uint16_t, uint32_t, uint16_t, uint16_t, uint16_t, uint8_t>>& entries);

// ---- bestiary, bosstiary, highscores ----
Bytes bestiaryRaces(const std::vector<std::tuple<std::string, uint16_t, uint16_t>>& races);
Bytes bestiaryRacesHuge();
// Monsters: id, level, occurrence (written for level > 0), animus bonus (client 1340 on).
Bytes bestiaryOverview(const Profile& profile, const std::string& name,
                       const std::vector<std::tuple<uint16_t, uint8_t, uint8_t, uint16_t>>& monsters,
                       uint16_t animusPoints);

struct MonsterDataRecord
{
    uint16_t id = 0;
    std::string className;
    uint8_t level = 0;
    uint16_t animusBonus = 0, animusPoints = 0; // client 1340 on
    uint32_t kills = 0;
    // Loot: id, difficulty, event, and name and amount for a non-zero id.
    std::vector<std::tuple<uint16_t, uint8_t, uint8_t, std::string, uint8_t>> loot;
    uint16_t charmValue = 0;
    uint32_t maxHealth = 0;
    double mitigation = 0;
    std::vector<std::pair<uint8_t, uint16_t>> combat;
    std::string location;   // a zero word when empty
    uint8_t oldTrailer = 0; // below client 1410, level above 3: 0 then one byte, else byte and uint32
};
Bytes bestiaryMonsterData(const Profile& profile, const MonsterDataRecord& monster);

struct CharmRecord
{
    uint8_t id = 0;
    std::string name;   // below client 1410
    uint16_t price = 0; // below client 1410
    uint8_t tier = 0;   // client 1410 on
    bool unlocked = false;
    bool assigned = false; // below client 1410; from 1410 every unlocked charm is
    uint16_t raceId = 0;
    uint32_t removeCost = 0;
};
Bytes bestiaryCharms(const Profile& profile, uint64_t pointsOrCost, const std::vector<CharmRecord>& charms,
                     uint8_t slots, const std::vector<uint32_t>& finished);

// Bosses: race id, category, kills, tracker (client 1320 on).
Bytes bosstiaryInfo(const Profile& profile,
                    const std::vector<std::tuple<uint32_t, uint8_t, uint32_t, uint8_t>>& bosses);

struct BossSlotRecord
{
    bool unlocked = false;
    uint32_t bossId = 0;
    uint8_t race = 0;
    uint32_t kills = 0;
    uint32_t removePrice = 0;
};
Bytes bosstiarySlots(uint32_t points, const BossSlotRecord& one, const BossSlotRecord& two, const BossSlotRecord& today,
                     const std::optional<std::vector<std::pair<uint32_t, uint8_t>>>& unlocked);
Bytes bossCooldowns(const std::vector<std::pair<uint32_t, uint64_t>>& cooldowns);

struct HighscoreRecord
{
    uint8_t result = 0;
    std::string firstText, secondText;
    uint8_t firstByte = 0, secondByte = 0;
    uint8_t vocationCount = 0; // the count byte as sent
    // The entries after the always-present first one.
    std::vector<std::pair<uint32_t, std::string>> vocations;
    std::vector<std::pair<uint8_t, std::string>> categories;
    uint16_t page = 0, totalPages = 0;
    // rank, name, title, vocation, world, level, flag, points
    std::vector<std::tuple<uint32_t, std::string, std::string, uint8_t, std::string, uint16_t, uint8_t, uint64_t>>
        entries;
    uint32_t timestamp = 0;
};
Bytes highscores(const HighscoreRecord& record);

// ---- quests and trackers ----
Bytes questLog(const std::vector<std::tuple<uint16_t, std::string, bool>>& quests);
// Missions: mission id (client 1200 on), name, description.
Bytes questLine(const Profile& profile, uint16_t questId,
                const std::vector<std::tuple<uint16_t, std::string, std::string>>& missions);
Bytes questTrackerUpdate(const Profile& profile, uint16_t questId, uint16_t missionId, const std::string& first,
                         const std::string& second, const std::string& third);
// Missions: mission id, quest id (client 1410 on), three texts.
Bytes questTrackerList(
    const Profile& profile, uint8_t value,
    const std::vector<std::tuple<uint16_t, uint16_t, std::string, std::string, std::string>>& missions);
Bytes impactTracker(uint8_t kind, uint32_t amount, uint8_t detail, const std::string& text);
Bytes lootTracker(const Profile& profile, const ItemRecord& item, const std::string& name);
Bytes killTracker(const Profile& profile, const std::string& name, const OutfitRecord& outfit,
                  const std::vector<ItemRecord>& items);
Bytes supplyTracker(uint16_t itemId);

struct PartyMemberRecord
{
    uint32_t id = 0;
    uint8_t highlight = 0;
    uint64_t loot = 0, supply = 0, damage = 0, healing = 0;
};
Bytes partyAnalyzer(uint32_t first, uint32_t second, uint8_t priceType, const std::vector<PartyMemberRecord>& members,
                    const std::optional<std::vector<std::pair<uint32_t, std::string>>>& names);

// Slots by index: present ones carry name, icon, duration and state.
struct TrackedImbuementRecord
{
    std::string name;
    uint16_t icon = 0;
    uint32_t duration = 0;
    uint8_t state = 0;
};
Bytes imbuementTracker(
    const Profile& profile,
    const std::vector<std::tuple<uint8_t, ItemRecord, std::vector<std::optional<TrackedImbuementRecord>>>>& items);
} // namespace msg

// The records declared next to their builders.
using msg::BossSlotRecord;
using msg::CharmRecord;
using msg::HighscoreRecord;
using msg::MonsterDataRecord;
using msg::PartyMemberRecord;
using msg::TrackedImbuementRecord;

} // namespace gametest
