#pragma once

// Plain records of the wheel, the forge, the imbuement and the prey windows: the protocol
// handlers fill them and the game hands them to Lua as event arguments (their tables:
// gamerecordcasts.h). Value types, no behaviour; each record's fields() lists its fields with
// their Lua keys (recordlayout.h), so a new member goes into that list too.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/declarations.h"
#include "game/state/recordlayout.h"
#include "game/things/outfit.h"

// A gem of the wheel of destiny.
struct WheelGem
{
    uint16_t gemID = 0;
    uint8_t locked = 0;
    uint8_t gemDomain = 0;
    uint8_t gemType = 0;
    uint8_t lesserBonus = 0;
    uint8_t regularBonus = 0;
    uint8_t supremeBonus = 0;

    bool operator==(const WheelGem&) const = default;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(WheelGem, gemID, locked, gemDomain, gemType, lesserBonus, regularBonus,
                                                supremeBonus));
    }
};

struct ForgeItem
{
    uint16_t id = 0;
    uint8_t tier = 0;
    uint16_t count = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ForgeItem, id, tier, count));
    }
};

struct ForgeTransfer
{
    std::vector<ForgeItem> donors;
    std::vector<ForgeItem> receivers;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ForgeTransfer, donors, receivers));
    }
};

// What the forge window offers when it opens.
struct ForgeOpenData
{
    std::vector<ForgeItem> fusionItems;
    std::vector<std::vector<ForgeItem>> convergenceFusion;
    std::vector<ForgeTransfer> transfers;
    std::vector<ForgeTransfer> convergenceTransfers;
    uint16_t dustLevel = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ForgeOpenData, fusionItems, convergenceFusion, transfers,
                                                convergenceTransfers, dustLevel));
    }
};

struct ForgeTierPrice
{
    uint8_t tier = 0;
    uint64_t price = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ForgeTierPrice, tier, price));
    }
};

struct ForgeClassPrices
{
    uint8_t classId = 0;
    std::vector<ForgeTierPrice> tiers;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ForgeClassPrices, classId, tiers));
    }
};

struct ForgeFusionGrade
{
    uint8_t tier = 0;
    uint8_t exaltedCores = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ForgeFusionGrade, tier, exaltedCores));
    }
};

// The forge's prices and rates of the session.
struct ForgeData
{
    std::vector<ForgeClassPrices> classPrices;
    std::vector<ForgeFusionGrade> fusionGrades;
    std::vector<ForgeTierPrice> convergenceFusionPrices;
    std::vector<ForgeTierPrice> convergenceTransferPrices;
    uint8_t dustPercent = 0;
    uint8_t dustToSliver = 0;
    uint8_t sliverToCore = 0;
    uint8_t dustPercentUpgrade = 0;
    uint16_t maxDustLevel = 0;
    uint16_t maxDustCap = 0;
    uint8_t normalDustFusion = 0;
    uint8_t convergenceDustFusion = 0; // meaningful only with hasConvergence
    uint8_t normalDustTransfer = 0;
    uint8_t convergenceDustTransfer = 0; // meaningful only with hasConvergence
    uint8_t fusionChanceBase = 0;
    uint8_t fusionChanceImproved = 0;
    uint8_t fusionReduceTierLoss = 0;
    bool hasConvergence = false;

    static constexpr auto fields()
    {
        // Without convergence the server sends no convergence dust costs.
        constexpr auto convergence = [](const ForgeData& d) { return d.hasConvergence; };
        return recordfields::list(
            RECORD_FIELDS(ForgeData, classPrices, fusionGrades, convergenceFusionPrices, convergenceTransferPrices,
                          dustPercent, dustToSliver, sliverToCore, dustPercentUpgrade, maxDustLevel, maxDustCap,
                          normalDustFusion),
            recordfields::when(convergence, RECORD_FIELDS(ForgeData, convergenceDustFusion)),
            RECORD_FIELDS(ForgeData, normalDustTransfer),
            recordfields::when(convergence, RECORD_FIELDS(ForgeData, convergenceDustTransfer)),
            RECORD_FIELDS(ForgeData, fusionChanceBase, fusionChanceImproved, fusionReduceTierLoss, hasConvergence));
    }
};

struct ForgeResultData
{
    uint8_t actionType = 0;
    bool convergence = false;
    bool success = false;
    uint16_t leftItemId = 0;
    uint8_t leftTier = 0;
    uint16_t rightItemId = 0;
    uint8_t rightTier = 0;
    uint8_t bonus = 0;
    uint8_t coreCount = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ForgeResultData, actionType, convergence, success, leftItemId, leftTier,
                                                rightItemId, rightTier, bonus, coreCount));
    }
};

struct ForgeHistoryEntry
{
    uint32_t createdAt = 0;
    uint8_t actionType = 0;
    std::string description;
    uint8_t bonus = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ForgeHistoryEntry, createdAt, actionType, description, bonus));
    }
};

// An item an imbuement is made of; the handlers always set the item.
struct ImbuementSource
{
    ItemPtr item;
    std::string description;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ImbuementSource, item, description));
    }
};

// A monster of the prey window: its name and how it looks.
struct PreyMonster
{
    std::string name;
    Outfit outfit;
};

// One imbuement the imbuement window offers.
struct Imbuement
{
    uint32_t id = 0;
    std::string name;
    std::string description;
    std::string group;
    uint16_t imageId = 0;
    uint32_t duration = 0;
    bool premiumOnly = false;
    std::vector<ImbuementSource> sources;
    uint32_t cost = 0;
    uint8_t successRate = 0;
    uint32_t protectionCost = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(Imbuement, id, name, description, group, imageId, duration, premiumOnly,
                                                sources, cost, successRate, protectionCost));
    }
};

// An imbued slot of an item of the imbuement tracker.
struct ImbuementSlot
{
    uint8_t id = 0;
    std::string name;
    uint16_t iconId = 0;
    uint32_t duration = 0;
    bool state = false; // true while the imbuement runs

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ImbuementSlot, id, name, iconId, duration, state));
    }
};

// An item of the imbuement tracker with its imbued slots, keyed by slot index.
struct ImbuementTrackerItem
{
    uint8_t slot = 0;
    uint8_t totalSlots = 0;
    ItemPtr item;
    std::map<uint8_t, ImbuementSlot> slots;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ImbuementTrackerItem, slot, totalSlots, item),
                                  recordfields::indexed("slots", &ImbuementTrackerItem::slots));
    }
};
