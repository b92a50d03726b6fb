#include "game/state/gamerecordcasts.h"

#include "game/state/gamecasts.h"
#include "game/state/recordfields.h"
#include "game/things/item.h"
#include "game/things/thingtypemanager.h"
#include "sound/soundcatalog.h"

using recordfields::set;

namespace {

void setRange(const char* key, const FloatRange& range)
{
    g_lua.createTable(0, 2);
    set("min", range.min);
    set("max", range.max);
    g_lua.setField(key, -2);
}

} // namespace

int luavalue_push(const WheelGem& gem)
{
    g_lua.createTable(0, 7);
    set("gemID", gem.gemID);
    set("locked", gem.locked);
    set("gemDomain", gem.gemDomain);
    set("gemType", gem.gemType);
    set("lesserBonus", gem.lesserBonus);
    set("regularBonus", gem.regularBonus);
    set("supremeBonus", gem.supremeBonus);
    return 1;
}

bool luavalue_cast(int index, WheelGem& gem)
{
    if (!g_lua.isTable(index))
        return false;
    using recordfields::integer;
    gem.gemID = static_cast<uint16_t>(integer(index, "gemID"));
    gem.locked = static_cast<uint8_t>(integer(index, "locked"));
    gem.gemDomain = static_cast<uint8_t>(integer(index, "gemDomain"));
    gem.gemType = static_cast<uint8_t>(integer(index, "gemType"));
    gem.lesserBonus = static_cast<uint8_t>(integer(index, "lesserBonus"));
    gem.regularBonus = static_cast<uint8_t>(integer(index, "regularBonus"));
    gem.supremeBonus = static_cast<uint8_t>(integer(index, "supremeBonus"));
    return true;
}

int luavalue_push(const ForgeItem& item)
{
    g_lua.createTable(0, 3);
    set("id", item.id);
    set("tier", item.tier);
    set("count", item.count);
    return 1;
}

int luavalue_push(const ForgeTransfer& transfer)
{
    g_lua.createTable(0, 2);
    set("donors", transfer.donors);
    set("receivers", transfer.receivers);
    return 1;
}

int luavalue_push(const ForgeOpenData& data)
{
    g_lua.createTable(0, 5);
    set("fusionItems", data.fusionItems);
    set("convergenceFusion", data.convergenceFusion);
    set("transfers", data.transfers);
    set("convergenceTransfers", data.convergenceTransfers);
    set("dustLevel", data.dustLevel);
    return 1;
}

int luavalue_push(const ForgeTierPrice& price)
{
    g_lua.createTable(0, 2);
    set("tier", price.tier);
    set("price", price.price);
    return 1;
}

int luavalue_push(const ForgeClassPrices& prices)
{
    g_lua.createTable(0, 2);
    set("classId", prices.classId);
    set("tiers", prices.tiers);
    return 1;
}

int luavalue_push(const ForgeFusionGrade& grade)
{
    g_lua.createTable(0, 2);
    set("tier", grade.tier);
    set("exaltedCores", grade.exaltedCores);
    return 1;
}

int luavalue_push(const ForgeData& data)
{
    g_lua.createTable(0, 18);
    set("classPrices", data.classPrices);
    set("fusionGrades", data.fusionGrades);
    set("convergenceFusionPrices", data.convergenceFusionPrices);
    set("convergenceTransferPrices", data.convergenceTransferPrices);
    set("dustPercent", data.dustPercent);
    set("dustToSliver", data.dustToSliver);
    set("sliverToCore", data.sliverToCore);
    set("dustPercentUpgrade", data.dustPercentUpgrade);
    set("maxDustLevel", data.maxDustLevel);
    set("maxDustCap", data.maxDustCap);
    set("normalDustFusion", data.normalDustFusion);
    // Without convergence the server sends no convergence dust costs.
    if (data.hasConvergence)
        set("convergenceDustFusion", data.convergenceDustFusion);
    set("normalDustTransfer", data.normalDustTransfer);
    if (data.hasConvergence)
        set("convergenceDustTransfer", data.convergenceDustTransfer);
    set("fusionChanceBase", data.fusionChanceBase);
    set("fusionChanceImproved", data.fusionChanceImproved);
    set("fusionReduceTierLoss", data.fusionReduceTierLoss);
    set("hasConvergence", data.hasConvergence);
    return 1;
}

int luavalue_push(const ForgeResultData& result)
{
    g_lua.createTable(0, 9);
    set("actionType", result.actionType);
    set("convergence", result.convergence);
    set("success", result.success);
    set("leftItemId", result.leftItemId);
    set("leftTier", result.leftTier);
    set("rightItemId", result.rightItemId);
    set("rightTier", result.rightTier);
    set("bonus", result.bonus);
    set("coreCount", result.coreCount);
    return 1;
}

int luavalue_push(const ForgeHistoryEntry& entry)
{
    g_lua.createTable(0, 4);
    set("createdAt", entry.createdAt);
    set("actionType", entry.actionType);
    set("description", entry.description);
    set("bonus", entry.bonus);
    return 1;
}

int luavalue_push(const ImbuementSource& source)
{
    g_lua.createTable(0, 2);
    set("item", source.item);
    set("description", source.description);
    return 1;
}

int luavalue_push(const Imbuement& imbuement)
{
    g_lua.createTable(0, 11);
    set("id", imbuement.id);
    set("name", imbuement.name);
    set("description", imbuement.description);
    set("group", imbuement.group);
    set("imageId", imbuement.imageId);
    set("duration", imbuement.duration);
    set("premiumOnly", imbuement.premiumOnly);
    set("sources", imbuement.sources);
    set("cost", imbuement.cost);
    set("successRate", imbuement.successRate);
    set("protectionCost", imbuement.protectionCost);
    return 1;
}

int luavalue_push(const ImbuementSlot& slot)
{
    g_lua.createTable(0, 5);
    set("id", slot.id);
    set("name", slot.name);
    set("iconId", slot.iconId);
    set("duration", slot.duration);
    set("state", slot.state);
    return 1;
}

int luavalue_push(const ImbuementTrackerItem& item)
{
    g_lua.createTable(0, 4);
    set("slot", item.slot);
    set("totalSlots", item.totalSlots);
    set("item", item.item);
    recordfields::pushIndexed(item.slots);
    g_lua.setField("slots", -2);
    return 1;
}

int luavalue_push(const RaceType& race)
{
    g_lua.createTable(0, 6);
    set("raceId", race.raceId);
    set("name", race.name);
    set("outfit", race.outfit);
    set("category", race.category);
    set("hasCategory", race.hasCategory);
    set("boss", race.boss);
    return 1;
}

int luavalue_push(const NumericSoundEffectEntry& effect)
{
    g_lua.createTable(0, 6);
    set("clientId", effect.clientId);
    set("type", effect.type);
    setRange("randomPitch", effect.randomPitch);
    setRange("randomVolume", effect.randomVolume);
    set("soundId", effect.soundId);
    set("randomSoundId", effect.randomSoundId);
    return 1;
}
