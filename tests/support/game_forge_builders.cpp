/*
 * Turns plain records into the bytes of server messages for the forge, wheel, prey and imbuement
 * windows. Each function in msg starts a fresh buffer with the message's opcode and appends the
 * fields in wire order, while the rec functions return one nested record without an opcode. The
 * file-local put helpers append the repeated lists and closing fields to a buffer the caller owns.
 * Nothing is kept between calls, so the result depends only on the arguments. The order of the put
 * calls is the wire layout itself: moving one moves the field.
 */
#include "support/game_forge_builders.h"

namespace gametest {

namespace {

// The count is one byte, so a list must stay at 255 prices or fewer for the count to match the
// entries after it. An empty list still writes its zero count.
void putTierPrices(Bytes& out, const std::vector<ForgeTierPriceRecord>& prices)
{
    putU8(out, uint8_t(prices.size()));
    for (const ForgeTierPriceRecord& p : prices) {
        putU8(out, p.tier);
        putU64(out, p.price);
    }
}

void putForgeItem(Bytes& out, const ForgeItemRecord& item)
{
    putU16(out, item.id);
    putU8(out, item.tier);
    putU16(out, item.count);
}

// The number of transfers takes one byte, but the donor and receiver counts inside each take two.
// Donors are full forge items with a tier; receivers carry only id and count.
void putTransfers(Bytes& out, const std::vector<ForgeTransferRecord>& transfers)
{
    putU8(out, uint8_t(transfers.size()));
    for (const ForgeTransferRecord& t : transfers) {
        putU16(out, uint16_t(t.donors.size()));
        for (const ForgeItemRecord& d : t.donors)
            putForgeItem(out, d);
        putU16(out, uint16_t(t.receivers.size()));
        for (const auto& [id, count] : t.receivers) {
            putU16(out, id);
            putU16(out, count);
        }
    }
}

void putUpgrades(Bytes& out, const std::vector<std::pair<uint8_t, uint8_t>>& upgrades)
{
    putU8(out, uint8_t(upgrades.size()));
    for (const auto& [position, value] : upgrades) {
        putU8(out, position);
        putU8(out, value);
    }
}

// Below client 1150 only the low 16 bits of the time survive, so 70000 goes out as 4464, and the
// trailing byte is dropped.
void putTail(Bytes& out, const Profile& profile, const PreyTail& tail)
{
    if (profile.clientVersion >= 1150) {
        putU32(out, tail.time);
        putU8(out, tail.trailing);
    } else {
        putU16(out, uint16_t(tail.time));
    }
}

void putCreatures(Bytes& out, const Profile& profile, const std::vector<PreyCreatureRecord>& creatures)
{
    putU8(out, uint8_t(creatures.size()));
    for (const PreyCreatureRecord& c : creatures) {
        const Bytes record = rec::preyCreature(profile, c);
        out.insert(out.end(), record.begin(), record.end());
    }
}

// The count is 16 bits wide here, unlike the one-byte count in front of prey creatures.
void putImbuements(Bytes& out, const Profile& profile, const std::vector<ImbuementRecord>& imbuements)
{
    putU16(out, uint16_t(imbuements.size()));
    for (const ImbuementRecord& i : imbuements) {
        const Bytes record = rec::imbuement(profile, i);
        out.insert(out.end(), record.begin(), record.end());
    }
}

// A given count replaces only the announced number; the entries written stay those of the list.
// With two entries and a count of 5, the message announces 5 and carries 2.
void putNeeded(Bytes& out, const std::vector<std::pair<uint16_t, uint16_t>>& needed, std::optional<uint32_t> count)
{
    putU32(out, count.value_or(uint32_t(needed.size())));
    for (const auto& [id, amount] : needed) {
        putU16(out, id);
        putU16(out, amount);
    }
}

} // namespace

namespace rec {

// Client 1510 divides two layouts. From there on a tier byte stands where the group string was,
// and the premium, success rate and protection cost fields are left out, so those record members
// have no effect.
Bytes imbuement(const Profile& profile, const ImbuementRecord& imbuement)
{
    const bool modern = profile.clientVersion >= 1510;
    Bytes out;
    putU32(out, imbuement.id);
    putString(out, imbuement.name);
    putString(out, imbuement.description);
    if (modern)
        putU8(out, imbuement.tier);
    else
        putString(out, imbuement.group);
    putU16(out, imbuement.imageId);
    putU32(out, imbuement.duration);
    if (!modern)
        putU8(out, imbuement.premium ? 1 : 0);
    // One byte counts the sources, which limits a record to 255 of them.
    putU8(out, uint8_t(imbuement.sources.size()));
    for (const ImbuementSourceRecord& s : imbuement.sources) {
        putU16(out, s.id);
        putString(out, s.description);
        putU16(out, s.count);
    }
    putU32(out, imbuement.cost);
    if (!modern) {
        putU8(out, imbuement.successRate);
        putU32(out, imbuement.protectionCost);
    }
    return out;
}

Bytes preyCreature(const Profile& profile, const PreyCreatureRecord& creature)
{
    Bytes out;
    putString(out, creature.name);
    const Bytes look = outfit(profile, creature.outfit, false);
    out.insert(out.end(), look.begin(), look.end());
    return out;
}

} // namespace rec

namespace msg {

// Feature 93 chooses between the real fields and filler, feature 119 adds the convergence fields,
// and client 1316 widens the two dust limits. The class list comes first in every case.
Bytes forgeData(const Profile& profile, const ForgeDataRecord& data)
{
    const bool convergence = profile.has(119);
    const bool wide = profile.clientVersion >= 1316;
    Bytes out{0x86};
    putU8(out, uint8_t(data.classes.size()));
    for (const auto& [classId, tiers] : data.classes) {
        putU8(out, classId);
        putTierPrices(out, tiers);
    }
    if (!profile.has(93)) {
        // The filler is as long as the fixed fields it replaces: 4 percent and rate bytes, 4 for
        // the two limits, 2 normal dust costs and 3 fusion bytes make 13. Feature 119 adds its two
        // dust costs, and one-byte limits take two off, so a client below 1316 without 119 gets
        // 11. Grades and convergence prices have no counterpart here, not even a count.
        const int skipped = 13 + (convergence ? 2 : 0) - (wide ? 0 : 2);
        out.insert(out.end(), size_t(skipped), data.filler);
        return out;
    }
    putU8(out, uint8_t(data.grades.size()));
    for (const auto& [tier, cores] : data.grades) {
        putU8(out, tier);
        putU8(out, cores);
    }
    if (convergence) {
        putTierPrices(out, data.convergenceFusionPrices);
        putTierPrices(out, data.convergenceTransferPrices);
    }
    for (const uint8_t v : {data.dustPercent, data.dustToSliver, data.sliverToCore, data.dustPercentUpgrade})
        putU8(out, v);
    if (wide) {
        putU16(out, data.maxDustLevel);
        putU16(out, data.maxDustCap);
    } else {
        // Only the low byte of each limit is kept in this form, so a limit of 300 would be sent as
        // 44.
        putU8(out, uint8_t(data.maxDustLevel));
        putU8(out, uint8_t(data.maxDustCap));
    }
    putU8(out, data.normalDustFusion);
    if (convergence)
        putU8(out, data.convergenceDustFusion);
    putU8(out, data.normalDustTransfer);
    // Each convergence cost directly follows its normal counterpart, so the feature is tested
    // twice instead of writing both costs together.
    if (convergence)
        putU8(out, data.convergenceDustTransfer);
    putU8(out, data.fusionChanceBase);
    putU8(out, data.fusionChanceImproved);
    putU8(out, data.fusionReduceTierLoss);
    return out;
}

// No profile is taken because the layout is the same for all versions. Only the plain fusion items
// have the extra leading byte; grouped items and transfer donors go without it.
Bytes openForge(const ForgeOpenRecord& data)
{
    Bytes out{0x87};
    putU16(out, uint16_t(data.fusionItems.size()));
    for (const ForgeItemRecord& item : data.fusionItems) {
        putU8(out, 0xCC);
        putForgeItem(out, item);
    }
    putU16(out, uint16_t(data.convergenceFusion.size()));
    for (const auto& group : data.convergenceFusion) {
        // Groups are counted in 16 bits, but the items inside a group in 8, so one group holds at
        // most 255.
        putU8(out, uint8_t(group.size()));
        for (const ForgeItemRecord& item : group)
            putForgeItem(out, item);
    }
    putTransfers(out, data.transfers);
    putTransfers(out, data.convergenceTransfers);
    putU16(out, data.dustLevel);
    return out;
}

Bytes forgeResult(const ForgeResultRecord& result)
{
    Bytes out{0x8A, result.actionType, result.convergence, result.success};
    putU16(out, result.leftItemId);
    putU8(out, result.leftTier);
    putU16(out, result.rightItemId);
    putU8(out, result.rightTier);
    // Action type 1 ends after this single byte, and the bonus members of the record are not
    // looked at.
    if (result.actionType == 1) {
        putU8(out, result.ignored);
        return out;
    }
    putU8(out, result.bonus);
    if (result.bonus == 2) {
        putU8(out, result.coreCount);
    } else if (result.bonus >= 4 && result.bonus <= 8) {
        putU16(out, result.bonusItemId);
        putU8(out, result.bonusItemTier);
    }
    return out;
}

Bytes forgeHistory(uint16_t page, uint16_t lastPage, const std::vector<ForgeHistoryRecord>& entries,
                   std::optional<uint8_t> count)
{
    Bytes out{0x88};
    putU16(out, page);
    putU16(out, lastPage);
    // A given count can differ from the entries that follow, which lets a test announce more or
    // fewer than it sends.
    putU8(out, count.value_or(uint8_t(entries.size())));
    for (const ForgeHistoryRecord& e : entries) {
        putU32(out, e.createdAt);
        putU8(out, e.actionType);
        putString(out, e.description);
        putU8(out, e.bonus);
    }
    return out;
}

Bytes closeForge() { return Bytes{0x89}; }

// Some optional fields need both a high enough version or a feature and a value in the record.
// Leaving the value empty makes a message without the byte even where the profile allows it.
Bytes wheel(const Profile& profile, const WheelRecord& wheel)
{
    Bytes out{0x5F};
    putU32(out, wheel.playerId);
    putU8(out, wheel.canView);
    if (wheel.canView == 0)
        return out;
    putU8(out, wheel.changeState);
    putU8(out, wheel.vocation);
    putU16(out, wheel.points);
    putU16(out, wheel.extraPoints);
    // All 36 slots go without a count, so the reader has to know the number in advance.
    for (const uint16_t points : wheel.slots)
        putU16(out, points);
    putU16(out, uint16_t(wheel.scrolls.size()));
    for (const auto& [id, extra] : wheel.scrolls) {
        putU16(out, id);
        if (profile.protocolVersion >= 1500 && extra)
            putU8(out, *extra);
    }
    if (profile.has(130) && wheel.monkQuest)
        putU8(out, *wheel.monkQuest);
    // Unlike the optional byte before it, this word depends on the feature alone and goes out as 0
    // when the record leaves it unset.
    if (profile.has(134))
        putU16(out, wheel.extraWord);
    putU8(out, uint8_t(wheel.activeGems.size()));
    for (const uint16_t index : wheel.activeGems)
        putU16(out, index);
    putU16(out, uint16_t(wheel.gems.size()));
    for (const WheelGemRecord& gem : wheel.gems) {
        putU16(out, gem.id);
        putU8(out, gem.locked);
        putU8(out, gem.domain);
        putU8(out, gem.type);
        putU8(out, gem.lesserBonus);
        // The type decides the number of bonus bytes: type 0 has the lesser one only, type 1 adds
        // the regular and type 2 or above also the supreme. A gem of type 1 is thus two bonus
        // bytes long.
        if (gem.type >= 1)
            putU8(out, gem.regularBonus);
        if (gem.type >= 2)
            putU8(out, gem.supremeBonus);
    }
    putUpgrades(out, wheel.basicUpgrades);
    putUpgrades(out, wheel.supremeUpgrades);
    if (profile.protocolVersion >= 1510 && wheel.achievements)
        putU8(out, *wheel.achievements);
    // Appended as they are and with no length, so a test can put any bytes behind the last regular
    // field.
    out.insert(out.end(), wheel.trailing.begin(), wheel.trailing.end());
    return out;
}

Bytes preyFreeRerolls(uint8_t slot, uint16_t value)
{
    Bytes out{0xE6, slot};
    putU16(out, value);
    return out;
}

Bytes preyTimeLeft(uint8_t slot, uint16_t timeLeft)
{
    Bytes out{0xE7, slot};
    putU16(out, timeLeft);
    return out;
}

// The message grows in steps: opcode and price alone below protocol 1230, two more bytes from
// there, and another ten zero bytes when feature 134 is off.
Bytes preyRerollPrice(const Profile& profile, uint32_t price, uint8_t first, uint8_t second)
{
    Bytes out{0xE9};
    putU32(out, price);
    if (profile.protocolVersion >= 1230) {
        putU8(out, first);
        putU8(out, second);
        if (!profile.has(134))
            out.insert(out.end(), 10, 0);
    }
    return out;
}

// The byte after the slot tells the prey forms apart, 0 being this one; the fields up to the
// closing tail depend on it.
Bytes preyLocked(const Profile& profile, uint8_t slot, uint8_t unlockState, const PreyTail& tail)
{
    Bytes out{0xE8, slot, 0, unlockState};
    putTail(out, profile, tail);
    return out;
}

Bytes preyInactive(const Profile& profile, uint8_t slot, const PreyTail& tail)
{
    Bytes out{0xE8, slot, 1};
    putTail(out, profile, tail);
    return out;
}

Bytes preyActive(const Profile& profile, uint8_t slot, const PreyCreatureRecord& creature, uint8_t firstDetail,
                 uint16_t detailValue, uint8_t secondDetail, uint16_t timeLeft, const PreyTail& tail)
{
    Bytes out{0xE8, slot, 2};
    const Bytes record = rec::preyCreature(profile, creature);
    out.insert(out.end(), record.begin(), record.end());
    putU8(out, firstDetail);
    putU16(out, detailValue);
    putU8(out, secondDetail);
    putU16(out, timeLeft);
    putTail(out, profile, tail);
    return out;
}

Bytes preySelection(const Profile& profile, uint8_t slot, const std::vector<PreyCreatureRecord>& creatures,
                    const PreyTail& tail)
{
    Bytes out{0xE8, slot, 3};
    putCreatures(out, profile, creatures);
    putTail(out, profile, tail);
    return out;
}

// Carries the same three detail fields as the active form, but ahead of the creatures instead of
// after one, and with no time left of its own.
Bytes preySelectionChange(const Profile& profile, uint8_t slot, uint8_t firstDetail, uint16_t detailValue,
                          uint8_t secondDetail, const std::vector<PreyCreatureRecord>& creatures, const PreyTail& tail)
{
    Bytes out{0xE8, slot, 4, firstDetail};
    putU16(out, detailValue);
    putU8(out, secondDetail);
    putCreatures(out, profile, creatures);
    putTail(out, profile, tail);
    return out;
}

// Sends race ids with a 16-bit count, where the creature selections send names and outfits with an
// 8-bit count.
Bytes preyListSelection(const Profile& profile, uint8_t slot, const std::vector<uint16_t>& races, const PreyTail& tail)
{
    Bytes out{0xE8, slot, 5};
    putU16(out, uint16_t(races.size()));
    for (const uint16_t race : races)
        putU16(out, race);
    putTail(out, profile, tail);
    return out;
}

Bytes preyWildcardSelection(const Profile& profile, uint8_t slot, const std::vector<uint16_t>& races,
                            const PreyTail& tail)
{
    // The middle value has two equal bytes, so it reads as 0xBBBB in either byte order.
    Bytes out{0xE8, slot, 6, 0xAA, 0xBB, 0xBB, 0xCC};
    putU16(out, uint16_t(races.size()));
    for (const uint16_t race : races)
        putU16(out, race);
    putTail(out, profile, tail);
    return out;
}

Bytes imbuementOpen(uint16_t itemId, uint32_t value)
{
    Bytes out{0xEB, 0, 0xCC};
    putU16(out, itemId);
    putU32(out, value);
    return out;
}

Bytes imbuementItem(const Profile& profile, const ImbuementItemRecord& item)
{
    Bytes out{0xEB};
    // Below client 1510 the item id follows the opcode directly, since no window type is sent.
    if (profile.clientVersion >= 1510) {
        putU8(out, 1);
        putU8(out, 0xCC);
    }
    putU16(out, item.itemId);
    // The byte's presence is decided by the caller's flag, not by the tier value: a tiered item of
    // tier 0 still needs its byte.
    if (item.tiered)
        putU8(out, item.tier);
    putU8(out, uint8_t(item.slots.size()));
    for (const ImbuementSlotRecord& slot : item.slots) {
        putU8(out, slot.flag);
        // Any other flag is the whole slot; the record's imbuement and both values are then
        // ignored.
        if (slot.flag != 1)
            continue;
        const Bytes record = rec::imbuement(profile, slot.imbuement);
        out.insert(out.end(), record.begin(), record.end());
        putU32(out, slot.first);
        putU32(out, slot.second);
    }
    putImbuements(out, profile, item.available);
    putNeeded(out, item.needed, item.neededCount);
    return out;
}

// The type byte goes out for every client, unlike in the item form; only the third ignored byte
// depends on client 1510. The needed count is always the true list size.
Bytes imbuementScroll(const Profile& profile, const std::vector<ImbuementRecord>& available,
                      const std::vector<std::pair<uint16_t, uint16_t>>& needed)
{
    Bytes out{0xEB, 2, 0xCC, 0xCC};
    if (profile.clientVersion >= 1510)
        putU8(out, 0xCC);
    putImbuements(out, profile, available);
    putNeeded(out, needed, std::nullopt);
    return out;
}

Bytes closeImbuementWindow() { return Bytes{0xEC}; }

} // namespace msg

} // namespace gametest
