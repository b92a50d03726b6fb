// The server messages of the bestiary and charms, the bosstiary and boss slots, the highscore
// list, the quest log and quest tracker, and the hunting analysers (impact, loot, kill, supply,
// party and imbuement trackers). Each handler reads its whole message into plain records and
// raises one g_game event; only the party analyser keeps something, the time of its last
// event. Logic-and-draw thread.

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/gameevents.h"
#include "game/state/gamerecordcasts.h"
#include "game/state/windowrecordcasts.h"
#include "game/state/windowrecords.h"
#include "game/things/item.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace {

// Client versions at which the bestiary, bosstiary and quest messages change their layout.
// From it bestiary entries carry the animus mastery.
constexpr uint16_t AnimusMasteryVersion = 1340;
// From it the charms and the quest tracker take their newer layout, and monster data no
// longer carries the finished entry's extra block.
constexpr uint16_t NewerCharmsVersion = 1410;
// From it the bosstiary entries say whether they are tracked.
constexpr uint16_t TrackedBossesVersion = 1320;
// From it the quest line names its missions' ids.
constexpr uint16_t MissionIdsVersion = 1200;

} // namespace

namespace bestiarywire {

// The party analyser raises at most one event in this many milliseconds.
constexpr int64_t PartyAnalyzerInterval = 1000;

// Moves the read position to the end of the current network message, so parseMessage finds nothing
// left to dispatch. A record of unknown length leaves no way to tell where the next opcode starts,
// so later messages packed in with it are given up too.
void bestiaryDropRest(const InputMessagePtr& msg)
{
    // Only the position moves; the header position and the size go back in unchanged. With a
    // header position of 8 and a size of 100, reading resumes at 108, which is the end.
    msg->restoreView(msg->getHeaderPos(), msg->getHeaderPos() + msg->getMessageSize(), msg->getMessageSize());
}

// A boss slot's data is there only when the slot is unlocked and names a boss.
void readBossSlot(const InputMessagePtr& msg, bool& unlocked, uint32_t& bossId, std::optional<BosstiarySlot>& data)
{
    // The flag and the boss id are on the wire even for a locked slot, so both are read before the
    // decision to stop.
    unlocked = msg->getU8() != 0;
    bossId = msg->getU32();
    // A locked or empty slot takes 5 bytes and leaves `data` without a value; a filled one takes
    // 14 more. Reading those 14 in the wrong case would shift everything after the slot.
    if (!unlocked || bossId == 0)
        return;
    BosstiarySlot slot;
    slot.bossRace = msg->getU8();
    slot.killCount = msg->getU32();
    slot.lootBonus = msg->getU16();
    slot.killBonus = msg->getU8();
    slot.bossRaceRepeat = msg->getU8();
    slot.removePrice = msg->getU32();
    slot.inactive = msg->getU8();
    data = slot;
}

} // namespace bestiarywire

namespace protocolreaders {

// Each reads its whole message before it raises its one event; a selector of unknown
// layout logs a warning and drops the rest of the network message.

namespace {

// Reads the list of bestiary classes. No class number is sent: an entry's place in the list is its
// number.
void parseBestiaryRaces(ProtocolGame&, const InputMessagePtr& msg)
{
    std::vector<BestiaryRaceData> races;
    // The 6 is the smallest size of one entry: two bytes of string length and two 16-bit counts.
    // It must follow any change to the fields read in the loop.
    const size_t count = protocolcounts::reserveCount(races, msg->getU16(), msg, 6);
    for (size_t i = 0; i < count; ++i) {
        BestiaryRaceData race;
        // The third entry gets race 2, for example, so entries must be stored in the order they
        // arrive.
        race.race = uint16_t(i);
        race.bestClass = msg->getString();
        race.count = msg->getU16();
        race.unlockedCount = msg->getU16();
        races.push_back(std::move(race));
    }
    g_game.processParseBestiaryRaces(races);
}

// Reads the monsters of one category. The animus fields appear in two places, one in each entry
// and one after the list, and both depend on the same version test.
void parseBestiaryOverview(ProtocolGame&, const InputMessagePtr& msg)
{
    const bool animus = g_game.getClientVersion() >= AnimusMasteryVersion;
    const std::string categoryName = msg->getString();
    // The 3 covers the id and the level, the fields present in every version and at every level.
    // The occurrence and the mastery bonus come on top of it, so it stays a lower bound.
    const std::vector<BestiaryOverviewMonster> monsters = protocolcounts::readCheckedList(msg, msg->getU16(), 3, [&] {
        BestiaryOverviewMonster monster;
        monster.id = msg->getU16();
        monster.currentLevel = msg->getU8();
        // A monster at level 0 has no occurrence byte on the wire, and the record keeps its
        // default.
        if (monster.currentLevel != 0)
            monster.occurrence = msg->getU8();
        if (animus)
            monster.creatureAnimusMasteryBonus = msg->getU16();
        return monster;
    });
    // Below the mastery version nothing is read here, and the event gets 0 points.
    const uint16_t points = animus ? msg->getU16() : 0;
    g_game.processParseBestiaryOverview(categoryName, monsters, points);
}

// Reads one monster's page. Its length grows with currentLevel, and the blocks add up: level 2
// brings the combat statistics, level 3 also the elements and the location, and level 4 a closing
// block for clients before 1410.
void parseBestiaryMonsterData(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    BestiaryMonsterData data;
    data.id = msg->getU16();
    data.className = msg->getString();
    data.currentLevel = msg->getU8();
    if (client >= AnimusMasteryVersion) {
        data.animusMasteryBonus = msg->getU16();
        data.animusMasteryPoints = msg->getU16();
    }
    data.killCounter = msg->getU32();
    data.thirdDifficulty = msg->getU16();
    data.secondUnlock = msg->getU16();
    data.lastProgressKillCount = msg->getU16();
    data.difficulty = msg->getU8();
    data.occurrence = msg->getU8();

    // Four bytes are the least a loot entry takes: the 16-bit item id, the difficulty and the
    // special event byte.
    data.loot = protocolcounts::readCheckedList(msg, msg->getU8(), 4, [&] {
        BestiaryLootItem loot;
        loot.itemId = msg->getU16();
        loot.difficulty = msg->getU8();
        loot.specialEvent = msg->getU8();
        // Item id 0 stands for loot without details: no name and no amount follow, and the record
        // keeps its defaults for both.
        if (loot.itemId != 0) {
            loot.name = msg->getString();
            loot.amount = msg->getU8();
        }
        return loot;
    });

    // Tested on its own and not as an else branch, because a level 3 monster carries this block
    // and the next one as well.
    if (data.currentLevel > 1) {
        data.charmValue = msg->getU16();
        data.attackMode = msg->getU8();
        // This byte has no field in the record but must still be taken, or maxHealth would start
        // one byte early.
        msg->getU8();
        data.maxHealth = msg->getU32();
        data.experience = msg->getU32();
        data.speed = msg->getU16();
        data.armor = msg->getU16();
        data.mitigation = msg->getDouble();
    }
    if (data.currentLevel > 2) {
        const uint8_t elements = msg->getU8();
        for (uint8_t i = 0; i < elements; ++i) {
            const uint8_t element = msg->getU8();
            // The element id is the key, so a repeated element keeps the last value sent.
            data.combat[element] = msg->getU16();
        }
        // The location text is on the wire only when this number is not 0.
        if (msg->getU16() != 0)
            data.location = msg->getString();
    }
    // None of this block is kept; it is read only to leave the position at the next message. After
    // the flag come 5 bytes when it is set and 1 byte when it is not.
    if (client < NewerCharmsVersion && data.currentLevel > 3) {
        if (msg->getU8() != 0) {
            msg->getU8();
            msg->getU32();
        } else {
            msg->getU8();
        }
    }
    g_game.processUpdateBestiaryMonsterData(data);
}

// Reads the charms in one of two layouts. The newer one sends a tier and leaves the texts out; the
// older one sends name, description and price, and the tier is derived from the unlocked flag.
void parseBestiaryCharmsData(ProtocolGame&, const InputMessagePtr& msg)
{
    const bool modern = g_game.getClientVersion() >= NewerCharmsVersion;
    BestiaryCharmsData data;
    if (modern)
        data.resetAllCharmsCost = msg->getU64();
    else
        data.points = msg->getU32();

    // Three bytes are the size of a locked charm in the newer layout: id, tier and flag. Older
    // entries are longer, so the same minimum serves both.
    const size_t count = protocolcounts::reserveCount(data.charms, msg->getU8(), msg, 3);
    for (size_t i = 0; i < count; ++i) {
        CharmData charm;
        charm.id = msg->getU8();
        if (modern) {
            charm.tier = msg->getU8();
            // Only the value 1 counts as unlocked. The result also decides which bytes follow, so
            // this test must stay the same as the layout it stands for.
            charm.unlocked = msg->getU8() == 1;
        } else {
            charm.name = msg->getString();
            charm.description = msg->getString();
            msg->getU8();
            charm.unlockPrice = msg->getU16();
            charm.unlocked = msg->getU8() == 1;
            // The older layout has no tiers, so an unlocked charm is reported as tier 1 and a
            // locked one as tier 0.
            charm.tier = charm.unlocked ? 1 : 0;
        }
        if (charm.unlocked) {
            // In the newer layout no flag is sent, and the race id and cost always follow an
            // unlocked charm. The `||` must test `modern` first: it keeps the getU8 from running
            // there, which would otherwise eat the first byte of the race id.
            const bool assigned = modern || msg->getU8() != 0;
            if (assigned) {
                charm.assigned = true;
                charm.raceId = msg->getU16();
                charm.removeRuneCost = msg->getU32();
            }
        } else if (!modern) {
            // A locked charm of the older layout still sends one byte in this place; the newer
            // layout sends nothing.
            msg->getU8();
        }
        data.charms.push_back(std::move(charm));
    }
    if (modern)
        data.availableCharmSlots = msg->getU8();
    else
        msg->getU8();

    // The ids are 32 bits wide in the newer layout and 16 bits in the older one. The record holds
    // 16 bits, so both the entry size and the read depend on the version while the list type does
    // not.
    data.finishedMonsters = protocolcounts::readCheckedList(
        msg, msg->getU16(), modern ? 4 : 2, [&] { return modern ? uint16_t(msg->getU32()) : msg->getU16(); });
    g_game.processUpdateBestiaryCharmsData(data);
}

void parseBosstiaryInfo(ProtocolGame&, const InputMessagePtr& msg)
{
    const bool tracker = g_game.getClientVersion() >= TrackedBossesVersion;
    // Ten bytes are the entry without the tracked flag: 4 for the race id, 1 for the category, 4
    // for the kills and 1 that is dropped. From 1320 on each entry is one byte longer.
    const std::vector<BosstiaryInfo> bosses = protocolcounts::readCheckedList(msg, msg->getU16(), 10, [&] {
        BosstiaryInfo boss;
        boss.raceId = msg->getU32();
        boss.category = msg->getU8();
        boss.kills = msg->getU32();
        msg->getU8();
        if (tracker)
            boss.isTrackerActived = msg->getU8();
        return boss;
    });
    g_game.processBosstiaryInfo(bosses);
}

// Reads the point totals and then three slots of the same form: the two of the player and today's
// boosted one. Each slot may be short or long, so the order of the calls is the order on the wire.
void parseBosstiarySlots(ProtocolGame&, const InputMessagePtr& msg)
{
    BosstiarySlotsData data;
    data.playerPoints = msg->getU32();
    data.totalPointsNextBonus = msg->getU32();
    data.currentBonus = msg->getU16();
    data.nextBonus = msg->getU16();
    bestiarywire::readBossSlot(msg, data.isSlotOneUnlocked, data.bossIdSlotOne, data.slotOneData);
    bestiarywire::readBossSlot(msg, data.isSlotTwoUnlocked, data.bossIdSlotTwo, data.slotTwoData);
    bestiarywire::readBossSlot(msg, data.isTodaySlotUnlocked, data.boostedBossId, data.todaySlotData);
    data.bossesUnlocked = msg->getU8() != 0;
    // Without the flag no list and no count follow, and the event carries an empty list.
    if (data.bossesUnlocked) {
        data.bossesUnlockedData = protocolcounts::readCheckedList(msg, msg->getU16(), 5, [&] {
            BosstiaryUnlockedBoss boss;
            boss.bossId = msg->getU32();
            boss.bossRace = msg->getU8();
            return boss;
        });
    }
    g_game.processBosstiarySlots(data);
}

// The entry size of 12 is a 32-bit race id and a 64-bit time. The time is passed on to Lua exactly
// as sent.
void parseBossCooldown(ProtocolGame&, const InputMessagePtr& msg)
{
    const std::vector<BossCooldown> cooldowns = protocolcounts::readCheckedList(msg, msg->getU16(), 12, [&] {
        BossCooldown cooldown;
        cooldown.bossRaceId = msg->getU32();
        cooldown.cooldownTime = msg->getU64();
        return cooldown;
    });
    gameevents::raise("onBossCooldown", cooldowns);
}

} // namespace

// Stands outside the unnamed namespaces, so code in other files can link to it.
void parseHighscores(ProtocolGame&, const InputMessagePtr& msg)
{
    // A first byte other than 0 means no list follows: reading stops after that one byte and no
    // event is raised.
    if (msg->getU8() != 0)
        return;
    msg->getU8();
    const std::string firstText = msg->getString();
    const std::string secondText = msg->getString();
    const uint8_t firstByte = msg->getU8();
    const uint8_t secondByte = msg->getU8();

    // The first vocation entry is always there and always dropped.
    const uint8_t vocationCount = msg->getU8();
    // Read whatever the count says, so that the list below starts at the second entry.
    msg->getU32();
    msg->getString();
    // With a count of 5, four entries are read here. The test for more than 1 keeps a count of 0
    // from wrapping to 4294967295 when 1 is taken off.
    const std::vector<std::tuple<uint32_t, std::string>> vocations =
        protocolcounts::readCheckedList(msg, vocationCount > 1 ? vocationCount - 1u : 0u, 6, [&] {
            const uint32_t id = msg->getU32();
            return std::tuple{id, msg->getString()};
        });

    msg->getU32();
    const std::vector<std::tuple<uint8_t, std::string>> categories =
        protocolcounts::readCheckedList(msg, msg->getU8(), 3, [&] {
            const uint8_t id = msg->getU8();
            return std::tuple{id, msg->getString()};
        });

    msg->getU8();
    const uint16_t page = msg->getU16();
    const uint16_t totalPages = msg->getU16();

    // The minimum of 22 is 4 for the rank, 2 for each of three string lengths, 1 for the vocation,
    // 2 for the level, 1 for the flag and 8 for the points.
    const std::vector<std::tuple<uint32_t, std::string, std::string, uint8_t, std::string, uint16_t, uint8_t, uint64_t>>
        entries = protocolcounts::readCheckedList(msg, msg->getU8(), 22, [&] {
            const uint32_t rank = msg->getU32();
            std::string name = msg->getString();
            std::string title = msg->getString();
            const uint8_t vocation = msg->getU8();
            std::string world = msg->getString();
            const uint16_t level = msg->getU16();
            const uint8_t flag = msg->getU8();
            const uint64_t points = msg->getU64();
            return std::tuple{rank, std::move(name), std::move(title), vocation, std::move(world), level, flag, points};
        });
    // Three bytes that are not kept separate the entries from the timestamp.
    msg->getU8();
    msg->getU8();
    msg->getU8();
    const uint32_t timestamp = msg->getU32();
    g_game.processHighscores(firstText, secondText, firstByte, secondByte, vocations, categories, page, totalPages,
                             entries, timestamp);
}

namespace {

// Five bytes are the least a quest takes: its id, the length of its name and the completed byte.
void parseQuestLog(ProtocolGame&, const InputMessagePtr& msg)
{
    const std::vector<std::tuple<uint16_t, std::string, bool>> quests =
        protocolcounts::readCheckedList(msg, msg->getU16(), 5, [&] {
            const uint16_t id = msg->getU16();
            std::string name = msg->getString();
            return std::tuple{id, std::move(name), msg->getU8() != 0};
        });
    g_game.processQuestLog(quests);
}

void parseQuestLine(ProtocolGame&, const InputMessagePtr& msg)
{
    const bool missionIds = g_game.getClientVersion() >= MissionIdsVersion;
    const uint16_t questId = msg->getU16();
    // The minimum is two string lengths, plus 2 for the mission id where it is sent. Older clients
    // get mission id 0 for every mission.
    const std::vector<std::tuple<std::string, std::string, uint16_t>> missions =
        protocolcounts::readCheckedList(msg, msg->getU8(), missionIds ? 6 : 4, [&] {
            const uint16_t missionId = missionIds ? msg->getU16() : 0;
            std::string name = msg->getString();
            std::string description = msg->getString();
            return std::tuple{std::move(name), std::move(description), missionId};
        });
    g_game.processQuestLine(questId, missions);
}

// Kind 0 updates a single mission and kind 1 replaces the tracker's list; each raises its own
// event. The newer layout adds a quest id to both and one more text to kind 0.
void parseQuestTracker(ProtocolGame&, const InputMessagePtr& msg)
{
    namespace bw = bestiarywire;
    const bool modern = g_game.getClientVersion() >= NewerCharmsVersion;
    const uint8_t kind = msg->getU8();
    if (kind == 0) {
        const uint16_t questId = modern ? msg->getU16() : 0;
        const uint16_t missionId = msg->getU16();
        // Older clients have no such text on the wire, so Lua gets an empty string and the event
        // keeps the same five arguments.
        const std::string first = modern ? msg->getString() : std::string();
        const std::string second = msg->getString();
        const std::string third = msg->getString();
        gameevents::raise("onUpdateQuestTracker", questId, missionId, first, second, third);
        return;
    }
    if (kind != 1) {
        g_logger.warning("ProtocolGame::parseQuestTracker: opcode 0xD0 with unknown kind {}; the rest of the message "
                         "is skipped",
                         kind);
        // No event is raised for an unknown kind, since none of its fields can be read.
        bw::bestiaryDropRest(msg);
        return;
    }
    const uint8_t value = msg->getU8();
    const std::vector<std::tuple<uint16_t, uint16_t, std::string, std::string, std::string>> missions =
        protocolcounts::readCheckedList(msg, msg->getU8(), modern ? 10 : 8, [&] {
            // Here the mission id comes before the quest id, the reverse of kind 0. The tuple
            // below puts the quest id first again, so Lua sees one order in both events.
            const uint16_t missionId = msg->getU16();
            const uint16_t questId = modern ? msg->getU16() : 0;
            std::string first = msg->getString();
            std::string second = msg->getString();
            std::string third = msg->getString();
            return std::tuple{questId, missionId, std::move(first), std::move(second), std::move(third)};
        });
    gameevents::raise("onQuestTracker", value, missions);
}

void parseImpactTracker(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    const uint32_t amount = msg->getU32();
    uint8_t detail = 0;
    std::string text;
    // Kind 1 adds a byte, kind 2 a byte and a text. Any other kind is taken to end after the
    // amount, and the event then carries 0 and an empty text.
    if (kind == 1) {
        detail = msg->getU8();
    } else if (kind == 2) {
        detail = msg->getU8();
        text = msg->getString();
    }
    gameevents::raise("onImpactTracker", kind, amount, detail, text);
}

void parseLootTracker(ProtocolGame&, const InputMessagePtr& msg)
{
    const ItemPtr item = getItem(msg);
    const std::string name = msg->getString();
    gameevents::raise("onLootStats", item, name);
}

void parseKillTracker(ProtocolGame&, const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const Outfit outfit = getOutfit(msg, false);
    // Two bytes, the item id, are the least an item can take. What else belongs to it is left to
    // getItem.
    const std::vector<ItemPtr> items = protocolcounts::readCheckedList(msg, msg->getU8(), 2,
                                                                       [&] { return getItem(msg); });
    gameevents::raise("onKillTracker", name, outfit, items);
}

void parseSupplyTracker(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    gameevents::raise("onSupplyTracker", itemId);
}

void parseImbuementTracker(ProtocolGame&, const InputMessagePtr& msg)
{
    std::vector<ImbuementTrackerItem> items;
    // The minimum of 4 is the slot byte, a 16-bit item id and the number of imbuement slots.
    const size_t count = protocolcounts::reserveCount(items, msg->getU8(), msg, 4);
    for (size_t i = 0; i < count; ++i) {
        ImbuementTrackerItem tracked;
        tracked.slot = msg->getU8();
        tracked.item = getItem(msg);
        tracked.totalSlots = msg->getU8();
        for (uint8_t index = 0; index < tracked.totalSlots; ++index) {
            // Each slot sends this byte, and an empty one sends nothing else. An item with 3 slots
            // of which the middle one is empty ends up with entries under 0 and 2 only, so
            // `totalSlots` is what tells how many there are.
            if (msg->getU8() == 0)
                continue;
            ImbuementSlot slot;
            slot.id = index;
            slot.name = msg->getString();
            slot.iconId = msg->getU16();
            slot.duration = msg->getU32();
            slot.state = msg->getU8() != 0;
            tracked.slots[index] = std::move(slot);
        }
        items.push_back(std::move(tracked));
    }
    gameevents::raise("onUpdateImbuementTracker", items);
}

} // namespace

} // namespace protocolreaders

// A message that comes too soon is still read to its end, because other server messages may follow
// it in the same network message; only storing the records and raising the event are left out.
void ProtocolGame::parsePartyAnalyzer(const InputMessagePtr& msg)
{
    namespace bw = bestiarywire;
    const int64_t now = g_clock.millis();
    // The interval runs from the last accepted message, not from the last received one. With
    // messages every 300 ms and one accepted at 0, those at 300, 600 and 900 are passed over and
    // the one at 1200 is accepted.
    const bool accepted = !m_partyAnalyzerTime || now - *m_partyAnalyzerTime >= bw::PartyAnalyzerInterval;

    const uint32_t first = msg->getU32();
    const uint32_t second = msg->getU32();
    const uint8_t priceType = msg->getU8();
    std::vector<PartyMemberData> members;
    // A member takes exactly 37 bytes: 4 for the id, 1 for the highlight and 8 for each of the
    // four amounts.
    const size_t memberCount = protocolcounts::reserveCount(members, msg->getU8(), msg, 37);
    for (size_t i = 0; i < memberCount; ++i) {
        PartyMemberData member;
        member.memberID = msg->getU32();
        member.highlight = msg->getU8();
        member.loot = msg->getU64();
        member.supply = msg->getU64();
        member.damage = msg->getU64();
        member.healing = msg->getU64();
        if (accepted)
            members.push_back(member);
    }
    std::vector<PartyMemberName> names;
    // The names come only when this byte is set. Otherwise the event carries an empty name list,
    // and the members are known by their ids alone.
    if (msg->getU8() != 0) {
        const size_t nameCount = protocolcounts::reserveCount(names, msg->getU8(), msg, 6);
        for (size_t i = 0; i < nameCount; ++i) {
            PartyMemberName name;
            name.memberID = msg->getU32();
            name.memberName = msg->getString();
            if (accepted)
                names.push_back(std::move(name));
        }
    }
    if (!accepted)
        return;
    // Set only after the whole message has been read, so one whose reading throws halfway does not
    // hold back the next.
    m_partyAnalyzerTime = now;
    gameevents::raise("onPartyAnalyzer", first, second, priceType, members, names);
}

// ---- the reader table ----

void registerBestiaryReaders(ServerReaderTable& table)
{
    // The one reader here that is a member function, as it needs the protocol's own time field; it
    // is therefore given as a template argument. The free functions below receive the protocol as
    // their first parameter.
    table.add<&ProtocolGame::parsePartyAnalyzer>(ServerOpcode::PartyAnalyzer);
    // These rows are the only way to the readers in the unnamed namespaces, so a new one needs its
    // row here before dispatchOpcode can find it.
    table.add(ServerOpcode::ImbuementTracker, &protocolreaders::parseImbuementTracker);
    table.add(ServerOpcode::BosstiarySlots, &protocolreaders::parseBosstiarySlots);
    table.add(ServerOpcode::BosstiaryInfo, &protocolreaders::parseBosstiaryInfo);
    table.add(ServerOpcode::BossCooldown, &protocolreaders::parseBossCooldown);
    table.add(ServerOpcode::ImpactTracker, &protocolreaders::parseImpactTracker);
    table.add(ServerOpcode::SupplyTracker, &protocolreaders::parseSupplyTracker);
    table.add(ServerOpcode::LootTracker, &protocolreaders::parseLootTracker);
    table.add(ServerOpcode::QuestTracker, &protocolreaders::parseQuestTracker);
    table.add(ServerOpcode::KillTracker, &protocolreaders::parseKillTracker);
    table.add(ServerOpcode::BestiaryRaces, &protocolreaders::parseBestiaryRaces);
    table.add(ServerOpcode::BestiaryOverview, &protocolreaders::parseBestiaryOverview);
    table.add(ServerOpcode::BestiaryMonsterData, &protocolreaders::parseBestiaryMonsterData);
    table.add(ServerOpcode::BestiaryCharmsData, &protocolreaders::parseBestiaryCharmsData);
    table.add(ServerOpcode::QuestLog, &protocolreaders::parseQuestLog);
    table.add(ServerOpcode::QuestLine, &protocolreaders::parseQuestLine);
}
