// The server messages of the task board (bounty tasks with talismans and preferred creatures,
// weekly tasks, hunting shop), the soulseal list, the outfit window, the exiva options, the
// harmony and serene state and weapon proficiency. The task board hands its records to Lua as
// maps from field name to value that it builds itself. Every count is bounded by the unread
// bytes before anything is reserved. Logic-and-draw thread.

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/bountytalisman.h"
#include "game/state/game.h"
#include "game/state/gameevents.h"
#include "game/state/localplayer.h"
#include "game/state/windowrecordcasts.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace protocoltasks {

using IntMap = std::map<std::string, int32_t>;
using TextMap = std::map<std::string, std::string>;

// The states of a bounty task: two states of an active task, then the completed one.
constexpr uint8_t TasksBountyActive = 1;
// States 1 and 2 both reach Lua as isActive 1. A state outside 1 to 3, such as 0, sets neither
// isActive nor isCompleted.
constexpr uint8_t TasksBountyActiveOther = 2;
constexpr uint8_t TasksBountyCompleted = 3;

// The outfit window's layout changed at this client version.
constexpr uint16_t TasksOutfitWideVersion = 1281;
// The look types an outfit window's range may name: as many as a range of two bytes can.
constexpr uint32_t TasksMaxOutfitRange = 256;
// The talisman paths of the bounty page.
constexpr uint8_t TasksTalismanPaths = 4;
// The hunting-shop status of a bought offer.
constexpr uint8_t TasksShopBought = 4;
// The market category of an item without market data.
constexpr uint16_t TasksNoMarketCategory = 32;

bool tasksHas(Lmr::GameFeature feature) { return g_game.getFeature(feature); }

// A flag of a text map.
std::string tasksFlagText(bool flag) { return std::string(1, flag ? '1' : '0'); }

// The difficulty byte + 1 in 8 bits, limited to 1..4 (255 gives 1).
int32_t tasksDifficulty(uint8_t byte) { return std::clamp<int32_t>(uint8_t(byte + 1), 1, 4); }

// The rest of the network message is never read as further server messages.
void tasksDropRest(const InputMessagePtr& msg)
{
    // The second position passed is the header position plus the message size, which is the end of
    // the message. With a header at 8 and a size of 100 it is 108, so no bytes are left to read.
    msg->restoreView(msg->getHeaderPos(), msg->getHeaderPos() + msg->getMessageSize(), msg->getMessageSize());
}

// The range test lets callers cast the id to 16 bits without loss. Without it an id of 65537 would
// turn into 1 and stand for another race.
bool tasksEligibleRace(const RaceType& race) { return !race.boss && race.raceId >= 1 && race.raceId <= 65535; }

// Every race of the static data that is not a boss, ascending, each id once.
std::vector<uint16_t> tasksPreferredRaceIds()
{
    std::vector<uint16_t> ids;
    const auto& races = g_things.getRaces();
    ids.reserve(races.size());
    for (const RaceType& race : races)
        if (tasksEligibleRace(race))
            ids.push_back(uint16_t(race.raceId));
    // Sorting must come before the erase, because std::unique drops only equal neighbours: 5, 3, 5
    // becomes 3, 5, 5 and then 3, 5.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Reads one list of a byte count and then an id and a name per entry. The smallest entry is 4
// bytes, a 16-bit id and the length of an empty name.
void tasksReadOutfitExtraList(const InputMessagePtr& msg, std::vector<Game::IdName>& list)
{
    const uint8_t count = msg->getU8();
    protocolcounts::reserveBounded(list, count, msg, 4);
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t id = msg->getU16();
        list.emplace_back(int(id), msg->getString());
    }
}

std::vector<std::string> tasksReadStrings(const InputMessagePtr& msg)
{
    // The count is read as an argument, so it leaves the message before the first string does. An
    // empty string still takes its 2 length bytes, which is the entry size used for the bound.
    return protocolcounts::readBoundedList(msg, msg->getU16(), 2, [&] { return msg->getString(); });
}

} // namespace protocoltasks

// ---- task board ----

namespace protocolreaders {

namespace {

// Reads the bounty page in wire order: the tasks, three bytes of page state, four talisman blocks
// and the preferred slots. Both events are raised after the last read, so a message that ends
// early raises neither of them.
void parseBountyTaskData(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltasks;
    const std::vector<IntMap> tasks = protocolcounts::readBoundedList(msg, msg->getU8(), 13, [&] {
        IntMap task;
        task["taskIndex"] = msg->getU8();
        task["raceId"] = msg->getU16();
        task["totalKills"] = msg->getU16();
        task["rewardXp"] = int32_t(msg->getU32());
        task["rewardPoints"] = msg->getU8();
        task["currentKills"] = msg->getU16();
        // Kept in a local because two fields derive from it, and read here because the rarity byte
        // follows it on the wire.
        const uint8_t state = msg->getU8();
        // Rarity is held to 0..2, so a byte of 7 gives 2.
        task["rarity"] = std::min<int32_t>(msg->getU8(), 2);
        task["rewardReroll"] = 1;
        task["isActive"] = state == TasksBountyActive || state == TasksBountyActiveOther ? 1 : 0;
        task["isCompleted"] = state == TasksBountyCompleted ? 1 : 0;
        return task;
    });

    IntMap info;
    info["rerollPoints"] = msg->getU8();
    // The wire flag is inverted: 0 becomes claimDaily 1, and a nonzero byte becomes 0. The locked
    // field of the slots below is turned round in the same way.
    info["claimDaily"] = msg->getU8() == 0 ? 1 : 0;
    info["difficulty"] = tasksDifficulty(msg->getU8());

    std::vector<IntMap> talismans;
    talismans.reserve(TasksTalismanPaths);
    // The talisman blocks have no count on the wire. There are exactly four of 5 bytes, and a
    // block's position is its path, so changing the number of paths changes where the slot list is
    // read from.
    for (uint8_t path = 0; path < TasksTalismanPaths; ++path) {
        const uint8_t level = msg->getU8();
        // This byte is not used but has to be read, or the active flag and the cost would be taken
        // one byte too early.
        msg->getU8();
        const uint8_t active = msg->getU8();
        const uint16_t cost = msg->getU16();
        IntMap talisman;
        talisman["currentValue"] = getBountyTalismanValue(level, path);
        // A next value of 0 means there is no further step, either because the level has reached
        // the path's maximum or because the server sent a cost of 0. Otherwise it is the value one
        // level up: level 3 below the maximum with a cost of 50 gives the value of level 4.
        talisman["nextValue"] =
            level < getBountyTalismanMaxLevel(path) && cost != 0 ? getBountyTalismanValue(uint8_t(level + 1), path) : 0;
        talisman["upgradeCost"] = cost;
        talisman["isActiveUpgrade"] = active;
        talismans.push_back(std::move(talisman));
    }

    const uint8_t slotCount = msg->getU8();
    std::vector<IntMap> slots;
    // A slot takes 5 bytes: the flag and two 16-bit race ids. Its number, counted from 1, and its
    // price of 0 are filled in here and are not on the wire.
    protocolcounts::reserveBounded(slots, slotCount, msg, 5);
    for (uint8_t i = 0; i < slotCount; ++i) {
        IntMap slot;
        slot["slot"] = i + 1;
        slot["locked"] = msg->getU8() == 0 ? 1 : 0;
        slot["preferred"] = msg->getU16();
        slot["unwanted"] = msg->getU16();
        slot["price"] = 0;
        slots.push_back(std::move(slot));
    }

    gameevents::raise("onBountyTaskData", info, tasks, talismans);
    // The selectable races come from the static data and not from the message, so the list is
    // rebuilt for each bounty message.
    gameevents::raise("onBountyPreferredData", slots, 0, tasksPreferredRaceIds());
}

void parseWeeklyTaskData(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocoltasks;
    const uint16_t a = msg->getU16();
    const uint16_t b = msg->getU16();
    const uint8_t killCount = msg->getU8();
    std::vector<IntMap> kills;
    // The extra place is for the entry with race id 0, which is not part of killCount. A counted
    // entry is 6 bytes, three 16-bit values.
    protocolcounts::reserveBounded(kills, size_t(killCount) + 1, msg, 6);
    // Puts an entry with race id 0 in front of the counted ones when either value is set. With a =
    // 100 and b = 40 it has total 100, current 40 and state 0; b = 100 makes the state 1. With a =
    // 0 and b = 5 it is still listed, but its state stays 0.
    if (a != 0 || b != 0)
        kills.push_back(IntMap{{"raceId", 0}, {"current", b}, {"total", a}, {"state", a != 0 && b >= a ? 1 : 0}});
    for (uint8_t i = 0; i < killCount; ++i) {
        const uint16_t raceId = msg->getU16();
        const uint16_t total = msg->getU16();
        const uint16_t current = msg->getU16();
        // The wire gives the total before the current count. The test for a nonzero total keeps an
        // entry of 0 out of 0 from being reported as complete.
        kills.push_back(IntMap{{"raceId", raceId},
                               {"current", current},
                               {"total", total},
                               {"state", total != 0 && current >= total ? 1 : 0}});
    }

    const uint8_t deliveryCount = msg->getU8();
    std::vector<IntMap> deliveries;
    // The smallest delivery is 14 bytes: the slot index, the item id, 2 skipped bytes, two 32-bit
    // amounts and the claimed byte.
    protocolcounts::reserveBounded(deliveries, deliveryCount, msg, 14);
    for (uint8_t i = 0; i < deliveryCount; ++i) {
        const uint8_t slotIndex = msg->getU8();
        const uint16_t itemId = msg->getU16();
        protocolcounts::skipChecked(msg, 2 * protocolcounts::U8Size);
        const uint32_t total = msg->getU32();
        const uint32_t current = msg->getU32();
        const uint8_t claimed = msg->getU8();
        // A claimed delivery is done whatever its amounts are, so 0 of 5 with the claimed byte set
        // gives state 1. The amounts are compared as unsigned values, before the cast to the
        // signed numbers the map holds.
        const bool done = claimed != 0 || (total != 0 && current >= total);
        deliveries.push_back(IntMap{{"slotIndex", slotIndex},
                                    {"itemId", itemId},
                                    {"current", int32_t(current)},
                                    {"total", int32_t(total)},
                                    {"claimed", claimed},
                                    {"state", done ? 1 : 0}});
    }

    // The closing values are all read into locals first, since the wire order differs from the
    // order in which the summary is filled. Moving a read down into the summary would shift the
    // ones after it.
    const uint8_t difficulty = msg->getU8();
    const uint32_t maxExperience = msg->getU32();
    const uint32_t maxDeliveryExperience = msg->getU32();
    const uint8_t completedKills = msg->getU8();
    const uint8_t completedDeliveries = msg->getU8();
    const uint8_t progressFinished = msg->getU8();
    const uint8_t unlocked = msg->getU8();
    const uint32_t expiry = msg->getU32();
    const uint8_t extraSlot = msg->getU8();
    const uint32_t points = msg->getU32();
    const uint32_t soulseals = msg->getU32();

    // With no tasks and no finished progress the difficulty is reported as 0, a value
    // tasksDifficulty never returns, so a handler can tell an empty board from one of the lowest
    // difficulty. With 3 kill tasks and a difficulty byte of 1 it is 2.
    const bool anything = a != 0 || b != 0 || killCount != 0 || deliveryCount != 0 || progressFinished != 0;
    IntMap summary;
    summary["difficulty"] = anything ? tasksDifficulty(difficulty) : 0;
    // The player may be absent here, in which case the level is 0.
    summary["currentPlayerLevel"] = protocol.getLocalPlayer() ? protocol.getLocalPlayer()->getLevel() : 0;
    summary["remainingDays"] = getDaysLeft(expiry);
    // The total is not sent: it follows from the extra-slot flag, 9 with it and 6 without.
    summary["totalTaskSlots"] = extraSlot != 0 ? 9 : 6;
    summary["maxExperience"] = int32_t(maxExperience);
    summary["maxDeliveryExperience"] = int32_t(maxDeliveryExperience);
    summary["completedKillTasks"] = completedKills;
    summary["completedDeliveryTasks"] = completedDeliveries;
    summary["pointsEarned"] = int32_t(points);
    summary["soulsealsEarned"] = int32_t(soulseals);
    summary["extraSlot"] = extraSlot != 0 ? 1 : 0;
    // Unlike the difficulty above, this is converted even for an empty board, so it is at least 1.
    summary["unlockedDifficulty"] = tasksDifficulty(unlocked);
    summary["weeklyProgressFinished"] = progressFinished;
    gameevents::raise("onWeeklyTaskData", summary, kills, deliveries);
}

void parseTaskHuntingShopData(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltasks;
    const uint8_t count = msg->getU8();
    std::vector<TextMap> offers;
    // The smallest offer is one of type 4 at 8 bytes: type, 16-bit counter, 32-bit cost and
    // status. The other types need at least 14, as they carry two texts and a second 32-bit value.
    protocolcounts::reserveBounded(offers, count, msg, 8);
    for (uint8_t i = 0; i < count; ++i) {
        // The fields that depend on the type are given defaults first, so a handler finds the same
        // keys in each offer. The id is the offer's position in this message, counted from 0.
        TextMap offer{{"id", std::to_string(i)}, {"title", ""},
                      {"description", ""},       {"price", "0"},
                      {"bought", "0"},           {"lookType", "0"},
                      {"lookAddons", "0"},       {"itemId", "0"},
                      {"maxPurchases", "0"},     {"currentPurchases", "0"},
                      {"nextCost", "0"}};
        const uint8_t type = msg->getU8();
        offer["offerType"] = std::to_string(type);
        if (type == 4) {
            const uint16_t c = msg->getU16();
            const uint32_t cost = msg->getU32();
            const uint8_t status = msg->getU8();
            offer["price"] = std::to_string(cost);
            offer["nextCost"] = std::to_string(cost);
            // The wire value less one, held at 0: 0 and 1 both give 0, and 3 gives 2. Without the
            // test a 0 would be sent on as -1.
            offer["currentPurchases"] = std::to_string(c == 0 ? 0 : c - 1);
            // For this type a cost of 0 also counts as bought; the other types go by the status
            // alone.
            offer["bought"] = tasksFlagText(status == TasksShopBought || cost == 0);
        } else {
            offer["title"] = msg->getString();
            offer["description"] = msg->getString();
            const uint32_t v = msg->getU32();
            // The type decides what the value names and which bytes stand between it and the
            // price. Type 2 has an addons byte there and type 3 four unused bytes; leaving either
            // unread would make the price wrong. A type without a case of its own is taken as an
            // item id with nothing in between.
            switch (type) {
                case 2:
                    offer["lookType"] = std::to_string(v);
                    offer["lookAddons"] = std::to_string(msg->getU8());
                    break;
                case 3:
                    msg->getU32();
                    offer["itemId"] = std::to_string(v);
                    break;
                case 1: offer["lookType"] = std::to_string(v); break;
                default: offer["itemId"] = std::to_string(v); break;
            }
            offer["price"] = std::to_string(msg->getU32());
            offer["bought"] = tasksFlagText(msg->getU8() == TasksShopBought);
        }
        offers.push_back(std::move(offer));
    }
    gameevents::raise("onTaskHuntingShopData", offers);
}

// Subtypes 0 (bounty), 1 (weekly) and 2 (hunting shop); any other throws.
void parseTaskBoardData(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint8_t subtype = msg->getU8();
    switch (subtype) {
        case 0: parseBountyTaskData(protocol, msg); break;
        case 1: parseWeeklyTaskData(protocol, msg); break;
        case 2: parseTaskHuntingShopData(protocol, msg); break;
        // The length of an unknown subtype cannot be known, so there is no number of bytes that
        // could be skipped to go on.
        default: throw stdext::exception(fmt::format("[ProtocolGame::parseTaskBoardData] Unknown subtype {}", subtype));
    }
}

void parseSoulsealsData(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltasks;
    if (!tasksHas(Lmr::FeatureSoulseals)) {
        // Without the feature the message is stepped over and no event is raised. The count is
        // read before the skip begins: a count of 20 skips the next 60 bytes. The second list has
        // a one-byte count and 10 bytes per entry.
        protocolcounts::skipChecked(msg, size_t(msg->getU16()) * 3);
        protocolcounts::skipChecked(msg, size_t(msg->getU8()) * 10);
        return;
    }

    const uint16_t count = msg->getU16();
    std::vector<uint16_t> named;
    // Ids of 0 are read but not kept, so fewer ids than the count may remain.
    protocolcounts::reserveBounded(named, count, msg, 2);
    for (uint16_t i = 0; i < count; ++i)
        if (const uint16_t id = msg->getU16(); id != 0)
            named.push_back(id);

    // One flag for each 16-bit value, so an id can index the table without a range test, and the
    // loop over the races need not search the named list each time.
    std::vector<bool> isNamed(65536, false);
    for (const uint16_t id : named)
        isNamed[id] = true;

    // Builds an entry from a race. The id is passed separately because an id without a known race
    // is given an empty race, whose own id would not match.
    const auto entryOf = [](const RaceType& race, uint16_t raceId, bool done) {
        SoulsealEntry entry;
        entry.name = race.name;
        entry.raceId = raceId;
        entry.outfit = race.outfit;
        entry.done = done;
        if (race.hasCategory) {
            // A negative category counts as 0. The points use the category before it is limited to
            // a byte, in 64 bits so the product cannot overflow: category 3 gives 40 points, and
            // 7000 gives category 255 and 65535 points, since 70010 does not fit.
            const int64_t category = std::max(0, race.category);
            entry.category = uint8_t(std::min<int64_t>(category, 255));
            entry.soulsealPoints = uint16_t(std::min<int64_t>(category * 10 + 10, 65535));
        }
        return entry;
    };

    const auto& races = g_things.getRaces();
    std::vector<SoulsealEntry> entries;
    std::vector<bool> matched(65536, false);
    // The first race of each id, for the named ids no listed race answers.
    std::unordered_map<uint32_t, size_t> firstOfId;
    firstOfId.reserve(races.size());
    for (size_t i = 0; i < races.size(); ++i) {
        const RaceType& race = races[i];
        // Runs before the filter below, so bosses and races without a category can still be found
        // by id. try_emplace leaves an existing entry alone, which makes the first race of an id
        // win.
        firstOfId.try_emplace(race.raceId, i);
        if (!race.hasCategory || !tasksEligibleRace(race))
            continue;
        const auto id = uint16_t(race.raceId);
        entries.push_back(entryOf(race, id, isNamed[id]));
        matched[id] = true;
    }
    // Covers the named ids that the loop above passed over: bosses, races without a category and
    // ids the static data lacks. They are done by definition, since the message named them.
    for (const uint16_t id : named) {
        if (matched[id])
            continue;
        // Each such id once, in the order the message named them.
        matched[id] = true;
        const auto it = firstOfId.find(id);
        // An id with no race at all still gets an entry, with the empty race's name and outfit.
        // The temporary race lives until the end of this statement, and entryOf copies what it
        // needs from it.
        entries.push_back(entryOf(it == firstOfId.end() ? RaceType{} : races[it->second], id, true));
    }
    gameevents::raise("onSoulsealsData", entries);
}

// ---- outfit window and the other feature messages ----

void parseOpenOutfitWindow(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocoltasks;
    const uint16_t client = g_game.getClientVersion();
    const bool wide = client >= TasksOutfitWideVersion;
    const Outfit current = getOutfit(msg, true);
    if (wide) {
        // In the wide layout four more bytes follow only when the outfit has no mount, while the
        // two bytes after them are present either way. Skipping the four for a mounted outfit
        // would shift the rest of the window.
        if (current.getMount() == 0)
            protocolcounts::skipChecked(msg, 4);
        msg->getU16();
    }

    std::vector<std::tuple<int, std::string, int, int>> outfits;
    if (tasksHas(Lmr::FeatureOutfitList)) {
        const uint16_t count = wide ? msg->getU16() : msg->getU8();
        // The smallest entry is the look type, an empty name and the addons byte, plus the mode
        // byte in the wide layout. The four bytes that follow mode 1 are not counted, as other
        // modes lack them.
        protocolcounts::reserveBounded(outfits, count, msg, wide ? 6 : 5);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t lookType = msg->getU16();
            std::string name = msg->getString();
            const uint8_t addons = msg->getU8();
            uint8_t mode = 0;
            if (wide) {
                mode = msg->getU8();
                if (mode == 1)
                    msg->getU32();
            }
            outfits.emplace_back(int(lookType), std::move(name), int(addons), int(mode));
        }
    } else {
        // Without the list feature the server sends just the two ends of a range. If the first is
        // above the last, the outfit list stays empty.
        const bool u16 = tasksHas(Lmr::FeatureLooktypeU16);
        const uint32_t first = u16 ? msg->getU16() : msg->getU8();
        uint32_t last = u16 ? msg->getU16() : msg->getU8();
        // Four bytes must not make tens of thousands of entries: a frame of such windows once
        // held the client for seconds. The wide range keeps to what the byte range can name.
        if (first <= last && last - first >= TasksMaxOutfitRange) {
            g_protocolErrorLog.warning(
                "outfit range",
                "ProtocolGame::parseOpenOutfitWindow: the outfit range {} to {} is cut to its first {} "
                "look types",
                first, last, TasksMaxOutfitRange);
            // The last look type is included, hence the less one: a range of 100 to 5000 becomes
            // 100 to 355, which is 256 look types.
            last = first + TasksMaxOutfitRange - 1;
        }
        // A network message packed with such windows shares one budget of look types: past it a
        // window keeps the first look type of its range.
        if (first <= last) {
            const uint32_t wanted = last - first + 1;
            // Asked for after the cut above, so one window requests at most 256. The minimum of 1
            // keeps the first look type when the budget is used up. If 40 of 256 are granted from
            // 100 on, the range ends at 139.
            const uint32_t granted = std::max(1u, protocol.takeOutfitRangeBudget(wanted));
            if (granted < wanted) {
                g_protocolErrorLog.warning(
                    "outfit range budget",
                    "ProtocolGame::parseOpenOutfitWindow: the outfit windows of one network message name more "
                    "than {} look types; the range {} to {} is cut to its first {}",
                    ProtocolGame::OutfitRangeBudget, first, last, granted);
                last = first + granted - 1;
            }
            // Counted in 32 bits, so a last look type of 65535 ends the range.
            outfits.reserve(last - first + 1);
            // A range carries no names, addons or modes, so those are left empty or 0.
            for (uint32_t lookType = first; lookType <= last; ++lookType)
                outfits.emplace_back(int(lookType), std::string(), 0, 0);
        }
    }

    std::vector<std::tuple<int, std::string, int>> mounts;
    if (g_game.getFeature(Lmr::FeatureOutfitMount)) {
        const uint16_t count = wide ? msg->getU16() : msg->getU8();
        protocolcounts::reserveBounded(mounts, count, msg, wide ? 5 : 4);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t id = msg->getU16();
            std::string name = msg->getString();
            uint8_t mode = 0;
            if (wide) {
                mode = msg->getU8();
                if (mode == 1)
                    msg->getU32();
            }
            mounts.emplace_back(int(id), std::move(name), int(mode));
        }
    }

    std::vector<Game::IdName> familiars;
    if (g_game.getFeature(Lmr::FeatureOutfitFamiliar)) {
        // This count is 16-bit in both layouts, unlike those of the outfits and mounts. The mode
        // byte of a familiar is read only to see whether four more bytes follow, and is not passed
        // on.
        const uint16_t count = msg->getU16();
        protocolcounts::reserveBounded(familiars, count, msg, 5);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t id = msg->getU16();
            std::string name = msg->getString();
            if (msg->getU8() == 1)
                msg->getU32();
            familiars.emplace_back(int(id), std::move(name));
        }
    }

    // These three bytes stand between the familiars and the extra lists, so they must be skipped
    // before the lists are read.
    if (wide)
        protocolcounts::skipChecked(msg, 3);

    std::vector<Game::IdName> wings, auras, effects, shaders;
    // The four lists look alike on the wire and are told apart by their order alone.
    if (g_game.getFeature(Lmr::FeatureOutfitWingsAndAuras)) {
        tasksReadOutfitExtraList(msg, wings);
        tasksReadOutfitExtraList(msg, auras);
        tasksReadOutfitExtraList(msg, effects);
        tasksReadOutfitExtraList(msg, shaders);
    }
    g_game.processOpenOutfitWindow(current, outfits, mounts, familiars, wings, auras, effects, shaders);
}

void parseExivaOptions(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltasks;
    // Six flag bytes come first, then four string lists, each with its own 16-bit count. The
    // handler receives them as ten separate arguments in wire order.
    bool flags[6];
    for (bool& flag : flags)
        flag = msg->getU8() != 0;
    std::vector<std::string> lists[4];
    for (auto& list : lists)
        list = tasksReadStrings(msg);
    gameevents::raise("onReceiveExivaOptions", flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], lists[0],
                      lists[1], lists[2], lists[3]);
}

// An unknown kind: a warning, and the rest of the network message is dropped.
void parseHarmonyData(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocoltasks;
    const uint8_t kind = msg->getU8();
    switch (kind) {
        case 0: {
            const uint8_t harmony = msg->getU8();
            protocol.localPlayer()->setHarmony(harmony);
            break;
        }
        case 1: {
            const bool serene = msg->getU8() != 0;
            protocol.localPlayer()->setSerene(serene);
            break;
        }
        case 2: {
            const uint8_t count = msg->getU8();
            // The read inside the log call is also what takes the ids out of the message. If the
            // log line is removed the read has to stay, or two bytes per id would be left for the
            // next server message.
            for (uint8_t i = 0; i < count; ++i)
                g_logger.debug("Unused virtue {} TO-DO L4381", msg->getU16());
            break;
        }
        default:
            // An unknown layout: the bytes after it are never read as further server messages.
            g_logger.warning("[ProtocolGame::parseHarmonyData] Unknown kind {} of opcode 0xC1", kind);
            tasksDropRest(msg);
            break;
    }
}

void parseWeaponProficiencyExperience(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    const uint32_t experience = msg->getU32();
    const bool flag = msg->getU8() != 0;
    gameevents::raise("onWeaponProficiencyExperience", itemId, experience, flag);
}

void parseWeaponProficiencyInfo(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocoltasks;
    const uint16_t itemId = msg->getU16();
    const uint32_t experience = msg->getU32();
    const uint8_t count = msg->getU8();
    const std::vector<std::tuple<uint8_t, uint8_t>> perks = protocolcounts::readBoundedList(msg, count, 2, [&] {
        const uint8_t first = msg->getU8();
        const uint8_t second = msg->getU8();
        return std::tuple{first, second};
    });
    uint16_t category = TasksNoMarketCategory;
    // The id is checked against the table before the lookup: with 100 item types, 1 to 99 pass. An
    // id of 0, one out of range, a null type or one without a market name keeps the default
    // category, and the event is raised all the same.
    if (itemId >= 1 && itemId < g_things.getThingTypes(ThingCategoryItem).size()) {
        const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
        if (type && !type->isNull() && !type->getMarketData().name.empty())
            category = type->getMarketData().category;
    }
    gameevents::raise("onWeaponProficiency", itemId, experience, perks, category);
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

void registerTaskReaders(ServerReaderTable& table)
{
    // The readers are local to this file, so the rest of the program reaches them only through
    // this table. A new reader needs the same two parameters and a line here.
    table.add(ServerOpcode::TaskBoardData, &protocolreaders::parseTaskBoardData);
    table.add(ServerOpcode::WeaponProficiencyExperience, &protocolreaders::parseWeaponProficiencyExperience);
    table.add(ServerOpcode::SoulsealsData, &protocolreaders::parseSoulsealsData);
    table.add(ServerOpcode::HarmonyData, &protocolreaders::parseHarmonyData);
    table.add(ServerOpcode::WeaponProficiencyInfo, &protocolreaders::parseWeaponProficiencyInfo);
    table.add(ServerOpcode::OpenOutfitWindow, &protocolreaders::parseOpenOutfitWindow);
    table.add(ServerOpcode::ExivaOptions, &protocolreaders::parseExivaOptions);
}
