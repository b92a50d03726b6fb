#pragma once

// Plain records of the wheel, the forge, the imbuement and the prey windows: the protocol
// handlers fill them and the game hands them to Lua as event arguments (their tables:
// gamerecordcasts.h). Value types, no behaviour; each record's RECORD(...) names its fields
// once, writing the members and the list of their Lua keys (recordlayout.h): a new field is one
// line there.

// Each RECORD keeps one field a line: clang-format would pack the fields.
// clang-format off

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
    RECORD(WheelGem,
        field(uint16_t, gemID),
        field(uint8_t, locked),
        field(uint8_t, gemDomain),
        field(uint8_t, gemType),
        field(uint8_t, lesserBonus),
        field(uint8_t, regularBonus),
        field(uint8_t, supremeBonus))

    bool operator==(const WheelGem&) const = default;
};

struct ForgeItem
{
    RECORD(ForgeItem,
        field(uint16_t, id),
        field(uint8_t, tier),
        field(uint16_t, count))
};

struct ForgeTransfer
{
    RECORD(ForgeTransfer,
        field(std::vector<ForgeItem>, donors),
        field(std::vector<ForgeItem>, receivers))
};

// What the forge window offers when it opens.
struct ForgeOpenData
{
    RECORD(ForgeOpenData,
        field(std::vector<ForgeItem>, fusionItems),
        field(std::vector<std::vector<ForgeItem>>, convergenceFusion),
        field(std::vector<ForgeTransfer>, transfers),
        field(std::vector<ForgeTransfer>, convergenceTransfers),
        field(uint16_t, dustLevel))
};

struct ForgeTierPrice
{
    RECORD(ForgeTierPrice,
        field(uint8_t, tier),
        field(uint64_t, price))
};

struct ForgeClassPrices
{
    RECORD(ForgeClassPrices,
        field(uint8_t, classId),
        field(std::vector<ForgeTierPrice>, tiers))
};

struct ForgeFusionGrade
{
    RECORD(ForgeFusionGrade,
        field(uint8_t, tier),
        field(uint8_t, exaltedCores))
};

// The forge's prices and rates of the session.
struct ForgeData
{
    RECORD(ForgeData,
        field(std::vector<ForgeClassPrices>, classPrices),
        field(std::vector<ForgeFusionGrade>, fusionGrades),
        field(std::vector<ForgeTierPrice>, convergenceFusionPrices),
        field(std::vector<ForgeTierPrice>, convergenceTransferPrices),
        field(uint8_t, dustPercent),
        field(uint8_t, dustToSliver),
        field(uint8_t, sliverToCore),
        field(uint8_t, dustPercentUpgrade),
        field(uint16_t, maxDustLevel),
        field(uint16_t, maxDustCap),
        field(uint8_t, normalDustFusion),
        // Without convergence the server sends no convergence dust costs.
        when([](const ForgeData& d) { return d.hasConvergence; },
            field(uint8_t, convergenceDustFusion)),
        field(uint8_t, normalDustTransfer),
        when([](const ForgeData& d) { return d.hasConvergence; },
            field(uint8_t, convergenceDustTransfer)),
        field(uint8_t, fusionChanceBase),
        field(uint8_t, fusionChanceImproved),
        field(uint8_t, fusionReduceTierLoss),
        field(bool, hasConvergence))
};

struct ForgeResultData
{
    RECORD(ForgeResultData,
        field(uint8_t, actionType),
        field(bool, convergence),
        field(bool, success),
        field(uint16_t, leftItemId),
        field(uint8_t, leftTier),
        field(uint16_t, rightItemId),
        field(uint8_t, rightTier),
        field(uint8_t, bonus),
        field(uint8_t, coreCount))
};

struct ForgeHistoryEntry
{
    RECORD(ForgeHistoryEntry,
        field(uint32_t, createdAt),
        field(uint8_t, actionType),
        field(std::string, description),
        field(uint8_t, bonus))
};

// An item an imbuement is made of; the handlers always set the item.
struct ImbuementSource
{
    RECORD(ImbuementSource,
        field(ItemPtr, item),
        field(std::string, description))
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
    RECORD(Imbuement,
        field(uint32_t, id),
        field(std::string, name),
        field(std::string, description),
        field(std::string, group),
        field(uint16_t, imageId),
        field(uint32_t, duration),
        field(bool, premiumOnly),
        field(std::vector<ImbuementSource>, sources),
        field(uint32_t, cost),
        field(uint8_t, successRate),
        field(uint32_t, protectionCost))
};

// An imbued slot of an item of the imbuement tracker.
struct ImbuementSlot
{
    RECORD(ImbuementSlot,
        field(uint8_t, id),
        field(std::string, name),
        field(uint16_t, iconId),
        field(uint32_t, duration),
        field(bool, state)) // true while the imbuement runs
};

// An item of the imbuement tracker with its imbued slots, keyed by slot index.
struct ImbuementTrackerItem
{
    RECORD(ImbuementTrackerItem,
        field(uint8_t, slot),
        field(uint8_t, totalSlots),
        field(ItemPtr, item),
        indexed(uint8_t, ImbuementSlot, slots))
};
// clang-format on
