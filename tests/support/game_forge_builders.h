#pragma once

// Builders of the scripted game server for the forge window (prices and rates, the offer, a
// result, the history), the wheel of destiny, the prey window and the imbuement window.
// Which optional fields go on the wire follows the profile's client and protocol versions and
// features; what the builder cannot see (whether an item type is tiered) the caller says.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/game_testserver.h"
#include "support/game_world_builders.h"

namespace gametest {

struct ForgeTierPriceRecord
{
    uint8_t tier = 0;
    uint64_t price = 0;
};

// 0x86. Without feature 93 the block after the class list goes as `filler` bytes.
struct ForgeDataRecord
{
    std::vector<std::pair<uint8_t, std::vector<ForgeTierPriceRecord>>> classes;
    std::vector<std::pair<uint8_t, uint8_t>> grades;             // feature 93: tier, exalted cores
    std::vector<ForgeTierPriceRecord> convergenceFusionPrices;   // features 93 and 119
    std::vector<ForgeTierPriceRecord> convergenceTransferPrices; // features 93 and 119
    uint8_t dustPercent = 0, dustToSliver = 0, sliverToCore = 0, dustPercentUpgrade = 0;
    uint16_t maxDustLevel = 0, maxDustCap = 0;                   // one byte each below client 1316
    uint8_t normalDustFusion = 0, convergenceDustFusion = 0;     // the second with feature 119
    uint8_t normalDustTransfer = 0, convergenceDustTransfer = 0; // the second with feature 119
    uint8_t fusionChanceBase = 0, fusionChanceImproved = 0, fusionReduceTierLoss = 0;
    uint8_t filler = 0xEE;
};

struct ForgeItemRecord
{
    uint16_t id = 0;
    uint8_t tier = 0;
    uint16_t count = 0;
};

struct ForgeTransferRecord
{
    std::vector<ForgeItemRecord> donors;
    std::vector<std::pair<uint16_t, uint16_t>> receivers; // id, count
};

// 0x87.
struct ForgeOpenRecord
{
    std::vector<ForgeItemRecord> fusionItems; // each after one ignored byte (0xCC)
    std::vector<std::vector<ForgeItemRecord>> convergenceFusion;
    std::vector<ForgeTransferRecord> transfers;
    std::vector<ForgeTransferRecord> convergenceTransfers;
    uint16_t dustLevel = 0;
};

// 0x8A: what follows the right item depends on the action type and the bonus.
struct ForgeResultRecord
{
    uint8_t actionType = 0;
    uint8_t convergence = 0, success = 0;
    uint16_t leftItemId = 0;
    uint8_t leftTier = 0;
    uint16_t rightItemId = 0;
    uint8_t rightTier = 0;
    uint8_t ignored = 0;       // action type 1: the one byte after the right tier
    uint8_t bonus = 0;         // any other action type
    uint8_t coreCount = 0;     // bonus 2
    uint16_t bonusItemId = 0;  // bonus 4 to 8
    uint8_t bonusItemTier = 0; // bonus 4 to 8
};

struct ForgeHistoryRecord
{
    uint32_t createdAt = 0;
    uint8_t actionType = 0;
    std::string description;
    uint8_t bonus = 0;
};

struct WheelGemRecord
{
    uint16_t id = 0;
    uint8_t locked = 0, domain = 0, type = 0;
    uint8_t lesserBonus = 0;
    uint8_t regularBonus = 0; // type 1 and above
    uint8_t supremeBonus = 0; // type 2 and above
};

// 0x5F. With can-view 0 only the player id and the flag go.
struct WheelRecord
{
    uint32_t playerId = 0;
    uint8_t canView = 1;
    uint8_t changeState = 0, vocation = 0;
    uint16_t points = 0, extraPoints = 0;
    std::array<uint16_t, 36> slots{};
    // Id and, from protocol 1500, the extra-points byte (none when empty).
    std::vector<std::pair<uint16_t, std::optional<uint8_t>>> scrolls;
    std::optional<uint8_t> monkQuest; // feature 130
    uint16_t extraWord = 0;           // feature 134
    std::vector<uint16_t> activeGems;
    std::vector<WheelGemRecord> gems;
    std::vector<std::pair<uint8_t, uint8_t>> basicUpgrades, supremeUpgrades;
    std::optional<uint8_t> achievements; // protocol 1510
    Bytes trailing;
};

// The two fields closing every prey-data form: a 16-bit time below client 1150, else a
// 32-bit time and the trailing byte.
struct PreyTail
{
    uint32_t time = 0;
    uint8_t trailing = 0;
};

struct PreyCreatureRecord
{
    std::string name;
    OutfitRecord outfit; // written without extras
};

struct ImbuementSourceRecord
{
    uint16_t id = 0;
    std::string description;
    uint16_t count = 0;
};

// One imbuement as the imbuement reader takes it.
struct ImbuementRecord
{
    uint32_t id = 0;
    std::string name, description;
    std::string group; // below client 1510
    uint8_t tier = 0;  // from client 1510, in place of the group
    uint16_t imageId = 0;
    uint32_t duration = 0;
    bool premium = false; // below client 1510
    std::vector<ImbuementSourceRecord> sources;
    uint32_t cost = 0;
    uint8_t successRate = 0;     // below client 1510
    uint32_t protectionCost = 0; // below client 1510
};

struct ImbuementSlotRecord
{
    uint8_t flag = 0; // 1: the imbuement and two values follow
    ImbuementRecord imbuement{};
    uint32_t first = 0, second = 0;
};

// 0xEB of type 1 (the only form below client 1510).
struct ImbuementItemRecord
{
    uint16_t itemId = 0;
    bool tiered = false; // the item's type has a classification: a tier byte follows the id
    uint8_t tier = 0;
    std::vector<ImbuementSlotRecord> slots;
    std::vector<ImbuementRecord> available;
    std::vector<std::pair<uint16_t, uint16_t>> needed; // id, count
    std::optional<uint32_t> neededCount;               // in place of the list's size
};

namespace rec {
Bytes imbuement(const Profile& profile, const ImbuementRecord& imbuement);
Bytes preyCreature(const Profile& profile, const PreyCreatureRecord& creature);
} // namespace rec

namespace msg {
Bytes forgeData(const Profile& profile, const ForgeDataRecord& data);
Bytes openForge(const ForgeOpenRecord& data);
Bytes forgeResult(const ForgeResultRecord& result);
// The count is the list's size unless given.
Bytes forgeHistory(uint16_t page, uint16_t lastPage, const std::vector<ForgeHistoryRecord>& entries,
                   std::optional<uint8_t> count = std::nullopt);
Bytes closeForge();
Bytes wheel(const Profile& profile, const WheelRecord& wheel);

Bytes preyFreeRerolls(uint8_t slot, uint16_t value);
Bytes preyTimeLeft(uint8_t slot, uint16_t timeLeft);
// Protocol 1230 on: the two bytes, and without feature 134 four more values (zeros).
Bytes preyRerollPrice(const Profile& profile, uint32_t price, uint8_t first, uint8_t second);
Bytes preyLocked(const Profile& profile, uint8_t slot, uint8_t unlockState, const PreyTail& tail);
Bytes preyInactive(const Profile& profile, uint8_t slot, const PreyTail& tail);
Bytes preyActive(const Profile& profile, uint8_t slot, const PreyCreatureRecord& creature, uint8_t firstDetail,
                 uint16_t detailValue, uint8_t secondDetail, uint16_t timeLeft, const PreyTail& tail);
Bytes preySelection(const Profile& profile, uint8_t slot, const std::vector<PreyCreatureRecord>& creatures,
                    const PreyTail& tail);
Bytes preySelectionChange(const Profile& profile, uint8_t slot, uint8_t firstDetail, uint16_t detailValue,
                          uint8_t secondDetail, const std::vector<PreyCreatureRecord>& creatures, const PreyTail& tail);
Bytes preyListSelection(const Profile& profile, uint8_t slot, const std::vector<uint16_t>& races, const PreyTail& tail);
// The three ignored values go as 0xAA, 0xBBBB, 0xCC.
Bytes preyWildcardSelection(const Profile& profile, uint8_t slot, const std::vector<uint16_t>& races,
                            const PreyTail& tail);

// Client 1510 on: window type 0.
Bytes imbuementOpen(uint16_t itemId, uint32_t value);
// Window type 1; from client 1510 its type byte and the ignored byte first.
Bytes imbuementItem(const Profile& profile, const ImbuementItemRecord& item);
// Window type 2 (client 1510 on, or any client that receives it with a type byte).
Bytes imbuementScroll(const Profile& profile, const std::vector<ImbuementRecord>& available,
                      const std::vector<std::pair<uint16_t, uint16_t>>& needed);
Bytes closeImbuementWindow();
} // namespace msg

} // namespace gametest
