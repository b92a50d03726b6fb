#pragma once

// Builders of the scripted game server for the player's exchanges: containers and their
// pages, NPC trade, player trade, the market, quick-loot containers, the supply stash and item
// information. Which optional fields go on the wire follows the profile's client and protocol
// versions and features; fields that depend on the client's thing types (a tier after a
// classified item) go when the record holds them, since the builder cannot see those types.
// List counts go as the entries written unless a record names another count.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/game_testserver.h"
#include "support/game_world_builders.h"

namespace gametest {

struct ContainerOpenRecord
{
    uint8_t id = 0;
    ItemRecord item{};
    std::string name;
    uint8_t capacity = 0;
    bool hasParent = false;
    // Feature 40.
    bool unlocked = true;
    bool hasPages = false;
    uint16_t size = 0;
    uint16_t firstIndex = 0;
    std::vector<ItemRecord> items{};
    // Feature 113: a byte, then {byte, string} pairs.
    std::vector<std::pair<uint8_t, std::string>> seekPairs{};
};

struct NpcTradeEntry
{
    uint16_t itemId = 0;
    uint8_t countOrSubType = 0;
    std::string name;
    uint32_t weight = 0;
    uint32_t buyPrice = 0;
    uint32_t sellPrice = 0;
};

// One market offer as written; the item id and tier go only for request codes whose offers
// carry them (0xFFFE, 0xFFFF, 1, 2), the tier only when set; the state or the name as the
// request code says.
struct MarketOfferRecord
{
    uint32_t timestamp = 0;
    uint16_t counter = 0;
    uint16_t itemId = 0;
    std::optional<uint8_t> tier{};
    uint16_t amount = 0;
    uint64_t price = 0;
    uint8_t state = 0;
    std::string playerName;
};

struct MarketBrowseRecord
{
    // Client < 1281: the request code (uint16). From 1281: the kind byte, with kind 3 followed
    // by the item id and, when set, the discarded tier.
    uint16_t request = 0;
    uint16_t itemId = 0;
    std::optional<uint8_t> tier{};
    std::vector<MarketOfferRecord> buyOffers{};
    std::vector<MarketOfferRecord> sellOffers{};
    std::optional<uint32_t> buyCount{};
    std::optional<uint32_t> sellCount{};
};

// The request code the client derives from a browse record.
uint16_t marketRequestCode(const Profile& profile, const MarketBrowseRecord& browse);

struct MarketStatisticsRow
{
    uint32_t transactions = 0;
    uint64_t first = 0, second = 0, third = 0; // uint32 each up to client 1280
};

struct MarketDetailRecord
{
    uint16_t itemId = 0;
    std::optional<uint8_t> tier{};
    // One entry per slot on the wire (the caller leaves out slot 16 without feature 110): an
    // empty text goes as a zero word.
    std::vector<std::string> descriptions{};
    std::vector<MarketStatisticsRow> purchases{};
    std::vector<MarketStatisticsRow> sales{};
};

struct MarketDepotEntry
{
    uint16_t itemId = 0;
    std::optional<uint8_t> tier{}; // from client 1281, classified items
    uint16_t amount = 0;
};

struct ItemInfoEntry
{
    uint16_t itemId = 0;
    uint16_t countOrSubType = 0; // a byte without feature 104
    std::string description;
};

namespace trade {
Bytes openContainer(const Profile& profile, const ContainerOpenRecord& container);
Bytes closeContainer(uint8_t id);
Bytes containerAdd(const Profile& profile, uint8_t id, uint16_t slot, const ItemRecord& item);
Bytes containerUpdate(const Profile& profile, uint8_t id, uint16_t slot, const ItemRecord& item);
// With feature 40 the item that moves up into view (none: a zero id); without, the slot byte.
Bytes containerRemove(const Profile& profile, uint8_t id, uint16_t slot, const std::optional<ItemRecord>& moved = {});
Bytes npcTrade(const Profile& profile, const std::string& npcName, const std::vector<NpcTradeEntry>& entries,
               std::optional<uint16_t> count = std::nullopt);
// The money goes only before client 1281.
Bytes playerGoods(const Profile& profile, uint64_t money, const std::vector<std::pair<uint16_t, uint16_t>>& entries,
                  std::optional<uint16_t> count = std::nullopt);
Bytes closeNpcTrade();
Bytes ownTrade(const Profile& profile, const std::string& name, const std::vector<ItemRecord>& items);
Bytes counterTrade(const Profile& profile, const std::string& name, const std::vector<ItemRecord>& items);
Bytes closeTrade();
// From client 1281.
Bytes marketEnter(uint8_t activeOffers, const std::vector<MarketDepotEntry>& entries);
// Before client 1281: the balance (uint32 before 981) and, before 950, the vocation byte.
Bytes marketEnterOld(const Profile& profile, uint64_t balance, uint8_t vocation, uint8_t activeOffers,
                     const std::vector<MarketDepotEntry>& entries);
Bytes marketDetail(const Profile& profile, const MarketDetailRecord& detail);
Bytes marketBrowse(const Profile& profile, const MarketBrowseRecord& browse);
// Only the offer (no opcode), for building large browse messages.
Bytes marketOffer(const Profile& profile, uint16_t requestCode, const MarketOfferRecord& offer);
Bytes lootContainers(const Profile& profile, bool fallback,
                     const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>>& entries);
Bytes supplyStash(const Profile& profile, const std::vector<std::pair<uint16_t, uint32_t>>& entries,
                  std::optional<uint16_t> count = std::nullopt);
Bytes supplyStashAvailable(const Profile& profile, bool available);
Bytes itemInfo(const Profile& profile, const std::vector<ItemInfoEntry>& entries);
} // namespace trade

} // namespace gametest
