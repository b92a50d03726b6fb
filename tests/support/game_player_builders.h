#pragma once

// Builders of the scripted game server for the messages about the local player (identity,
// statistics, skills, modes, inventory list) and the chat traffic (talk lines, text messages,
// channels, VIP entries, NPC chat window, modal dialogs). Which optional fields go on the wire
// follows the profile's client and protocol versions and features; message modes go as the
// server codes the caller gives.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/game_testserver.h"

namespace gametest {

struct WirePosition
{
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t z = 0;
};

// The statistics block; fields the profile leaves off the wire are not written.
struct PlayerStatsRecord
{
    uint32_t health = 0, maxHealth = 0;
    uint32_t freeCapacity = 0;  // as sent (client 773 on: hundredths)
    uint32_t totalCapacity = 0; // client < 1281 with feature 8, hundredths
    uint64_t experience = 0;
    uint16_t level = 0, levelPercent = 0;
    double experienceRate = 0;             // feature 66, client <= 1096: one double of precision 2
    std::vector<uint16_t> experienceRates; // feature 66, client > 1096: 5 values (4 from 1281)
    uint32_t mana = 0, maxMana = 0;
    uint8_t magicLevel = 0, baseMagicLevel = 0, magicLevelPercent = 0; // client < 1281
    uint8_t soul = 0;
    uint16_t stamina = 0, baseSpeed = 0, regeneration = 0, training = 0;
    uint16_t expBoostTime = 0;                  // client > 1096
    uint32_t manaShield = 0, maxManaShield = 0; // client > 1280
};

// The skills message; the feature-127 combat block is written when the profile has it.
struct PlayerSkillsRecord
{
    uint16_t magicLevel = 0, baseMagicLevel = 0, magicPercent = 0; // client > 1280 (hundredths)
    // Seven basic skills: level, base, percent.
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> skills =
        std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>(7);
    // Feature 76, level and base in wire order: critical chance, critical damage, life leech
    // chance, [life leech amount], mana leech chance, [mana leech amount]; the bracketed two
    // only with feature 109 (without it the first four are written).
    std::vector<std::pair<uint16_t, uint16_t>> special = {{10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}};
    // Feature 126: fatal, dodge, momentum and, from client 1332, transcendence.
    std::vector<std::pair<uint16_t, uint16_t>> forge = {{20, 20}, {21, 21}, {22, 22}, {23, 23}};
    uint32_t forgeTotalCapacity = 0;              // feature 126
    uint32_t totalCapacity = 0, baseCapacity = 0; // feature 127, hundredths
};

struct InventoryEntry
{
    uint16_t id = 0;
    uint8_t tier = 0;
    uint32_t count = 0;
};

struct TalkLine
{
    uint32_t statement = 0; // feature 45
    std::string name;
    uint16_t level = 0; // feature 46
    uint8_t code = 0;   // the server's mode code
    std::optional<WirePosition> position;
    std::optional<uint16_t> channel;
    std::optional<uint32_t> extra; // the four bytes of mode 47
    std::string text;
};

struct VipRecord
{
    uint32_t id = 0;
    std::string name;
    std::string description; // feature 52
    uint32_t icon = 0;
    bool notify = false;
    uint8_t status = 0;
    std::vector<uint8_t> groups; // feature 96
};

struct ModalDialogRecord
{
    uint32_t id = 0;
    std::string title, message;
    std::vector<std::pair<std::string, uint8_t>> buttons, choices; // text, id
    uint8_t firstButton = 0, secondButton = 0;                     // in wire order
    bool priority = false;
};

// The bless dialog's fields in wire order; the total is written as given, whatever the
// number of entries.
struct BlessDialogRecord
{
    uint8_t total = 0;
    std::vector<std::tuple<uint16_t, uint8_t, uint8_t>> entries; // bit, held, bought in the store
    // premium, promotion, pvp min and max loss, pve loss, equipment pvp and pve loss, skull, aol
    std::vector<uint8_t> values = std::vector<uint8_t>(9);
    std::vector<std::tuple<uint32_t, uint8_t, std::string>> logs; // timestamp, colour, text
};

struct EditTextRecord
{
    uint32_t windowId = 0;
    uint16_t itemId = 0; // a plain item's id, in the item form the profile gives it
    uint16_t maxLength = 0;
    std::string text, writer;
    std::string date; // feature 51
};

// One entry of the item prices: the tier goes on the wire when set.
struct ItemPriceEntry
{
    uint16_t id = 0;
    std::optional<uint8_t> tier;
    uint64_t price = 0;
};

void putWirePosition(Bytes& out, const WirePosition& pos);

namespace msg {
Bytes playerInfo(const Profile& profile, bool premium, uint8_t vocation, const std::vector<uint16_t>& spells);
Bytes playerStats(const Profile& profile, const PlayerStatsRecord& stats);
Bytes playerSkills(const Profile& profile, const PlayerSkillsRecord& skills);
Bytes playerModes(const Profile& profile, uint8_t fight, uint8_t chase, uint8_t safe, uint8_t pvp);
// 0xF5 with the count given (may differ from the entries written); counts as protocol 1500's
// variable encoding from protocol 1500 on.
Bytes inventoryList(const Profile& profile, const std::vector<InventoryEntry>& entries,
                    std::optional<uint16_t> count = std::nullopt);
Bytes talk(const Profile& profile, const TalkLine& line);
// Only the text (modes without fields).
Bytes textMessage(uint8_t code, const std::string& text);
// A position and value-colour pairs; wide writes uint64 values.
Bytes textMessageNumbers(uint8_t code, const WirePosition& pos, const std::vector<std::pair<uint64_t, uint8_t>>& values,
                         const std::string& text, bool wide = false);
Bytes channelList(const std::vector<std::pair<uint16_t, std::string>>& channels,
                  std::optional<uint8_t> count = std::nullopt);
Bytes openChannel(const Profile& profile, uint16_t id, const std::string& name);
Bytes openPrivateChannel(const std::string& name);
Bytes vipAdd(const Profile& profile, const VipRecord& vip);
Bytes vipState(const Profile& profile, uint32_t id, uint8_t status);
// 0xD4 without feature 96: the player went offline.
Bytes vipLogout(uint32_t id);
Bytes modalDialog(const ModalDialogRecord& dialog);

Bytes blessDialog(const BlessDialogRecord& dialog);
// 0xEE: a uint32 value for the resource types that carry one, else a uint64.
Bytes resourceBalance(uint8_t type, uint64_t value);
// 0xDF with the flag 1 and the values given (two, three or four), or the flag 0 alone when
// there are none.
Bytes coinBalance(const std::vector<uint32_t>& values);
Bytes death(const Profile& profile, uint8_t type, uint8_t penalty);
Bytes cancelAttack(const Profile& profile, uint32_t sequence);
Bytes spellCooldown(const Profile& profile, uint16_t spell, uint32_t duration);
Bytes spellGroupCooldown(uint8_t group, uint32_t duration);
Bytes multiUseCooldown(uint32_t duration);
// 0x5E of kind 0 with its three values.
Bytes passiveData(uint32_t first, uint32_t second, bool third);
// Prices as uint32 below client 1281, else as uint64 after the optional tier.
Bytes itemPrices(const Profile& profile, const std::vector<ItemPriceEntry>& entries);
Bytes editText(const Profile& profile, const EditTextRecord& edit);
Bytes editList(uint8_t doorId, uint32_t windowId, const std::string& text);
Bytes npcChatWindow(const std::vector<uint32_t>& npcIds, const std::vector<std::pair<uint8_t, std::string>>& buttons);
Bytes channelEvent(uint16_t id, const std::string& name, uint8_t type);
} // namespace msg

} // namespace gametest
