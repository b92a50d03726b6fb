// The server messages about the local player: identity, statistics, skills and the combat
// block, condition states, fight modes, cooldowns, inventory and item counts, blessings, death,
// balances, passive data, item prices and hints. Logic-and-draw thread.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/logging/logger.h"
#include "game/protocol/protocolcounts.h"
#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolgamereaders.h"
#include "game/protocol/serverreadertable.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/gameevents.h"
#include "game/state/localplayer.h"
#include "game/state/windowrecordcasts.h"
#include "game/things/item.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace {

// Client versions at which the player messages change their layout.
// From it the free capacity is sent in hundredths.
constexpr uint16_t CapacityInHundredthsVersion = 773;
// From it the experience bonus is a set of 16-bit rates instead of one double, and the stats
// carry the store boost time and one more byte.
constexpr uint16_t ExperienceRatesVersion = 1097;
// The reworked character layout: the magic level moves from the stats to the skills, skill
// percentages come in hundredths after a 16-bit value, the stats carry the mana shield and no
// longer the total capacity or the second experience rate, the states are 32-bit, and the
// basic data, death, resource balance and item price messages carry one more field.
constexpr uint16_t ReworkedCharacterVersion = 1281;
// From it the player states are 64-bit.
constexpr uint16_t WideStatesVersion = 1405;
// From it the forge skills include transcendence.
constexpr uint16_t TranscendenceSkillVersion = 1332;
// From it the blessings message carries a status byte.
constexpr uint16_t BlessingStatusVersion = 1200;
// From this protocol version the inventory counts are variable-length.
constexpr uint16_t VariableInventoryCountsProtocolVersion = 1500;

} // namespace

namespace protocolplayer {

// The resource kinds of the coin balance, in wire order: the coins and the transferable coins
// every version sends, the third balance the reworked layout adds and the tournament coins.
constexpr Lmr::ResourceTypes_t CoinResource = Lmr::ResourceTypes_t(90);
// These kinds are hard-coded here because the coin message names none on the wire.
// parseResourceBalance stores through the same setter with the kind byte it reads, so both
// messages can update the same balance.
constexpr Lmr::ResourceTypes_t TransferableCoinResource = Lmr::ResourceTypes_t(91);
constexpr Lmr::ResourceTypes_t ThirdCoinResource = Lmr::ResourceTypes_t(92);
// parseCoinBalance writes this kind only when the client has the reworked layout and the
// tournament coins feature. Otherwise that handler leaves the stored balance as it was.
constexpr Lmr::ResourceTypes_t TournamentCoinResource = Lmr::ResourceTypes_t(93);

// The inventory list's most entries; a larger list is refused unread.
constexpr uint32_t MaxInventoryEntries = 10000;

// Shorthand for the feature checks below. Most layout branches depend on one of these flags or on
// the client version, so both must be set for the connected server before a message is parsed.
bool has(Lmr::GameFeature feature) { return g_game.getFeature(feature); }

// Reads a field that one feature widens from 16 to 32 bits. The narrow value is zero-extended, so
// callers handle a single type, but the number of bytes consumed still depends on the flag.
uint32_t readWide(const InputMessagePtr& msg, Lmr::GameFeature feature)
{
    return has(feature) ? msg->getU32() : msg->getU16();
}

// The rest of the network message is never read as further server messages.
void dropRest(const InputMessagePtr& msg)
{
    // The new read position is the header position plus the message size, which is the end of the
    // message. With a header position of 8 and a size of 50 it is 58, leaving nothing to parse.
    msg->restoreView(msg->getHeaderPos(), msg->getHeaderPos() + msg->getMessageSize(), msg->getMessageSize());
}

// The 16-bit rate of a decimal rate: times 100, toward zero, within 0..65535 (NaN is 0).
uint16_t rateFromDouble(double value)
{
    // A rate of 1.5 becomes 150, the same scale as the 16-bit rates that newer servers send
    // directly.
    const double scaled = value * 100.0;
    // Written as a negated comparison because every comparison with NaN is false. NaN therefore
    // lands here together with zero and negative rates, where a plain "scaled <= 0.0" would let it
    // through to the cast.
    if (!(scaled > 0.0))
        return 0;
    // Converting a double outside the target's range to an integer is undefined behaviour, so the
    // limit must be tested before the cast. A rate of 700.0 scales to 70000 and is returned as
    // 65535.
    if (scaled >= 65535.0)
        return 65535;
    return uint16_t(scaled);
}

// Protocol 1500's item count: one, two or four bytes as the first byte's top bits say.
uint32_t readVariableCount(const InputMessagePtr& msg)
{
    // The first byte selects the form. Below 0x40 it is the count itself, so one byte covers 0 to
    // 63.
    const uint8_t b = msg->getU8();
    if (b < 0x40)
        return b;
    // The low six bits of the first byte are the high part of the count. The bytes 0x41 0x02 give
    // (1 << 8) | 2 = 258, and the largest value of this form is 0x3FFF, or 16383.
    if (b < 0x80)
        return (uint32_t(b - 0x40) << 8) | msg->getU8();
    // From 0x80 up the first byte only selects the form, and the count is the next three bytes,
    // high byte first: 01 02 03 gives 66051. They are read in separate statements because C++ does
    // not fix the order in which the operands of | are evaluated.
    const uint32_t x = msg->getU8();
    const uint32_t y = msg->getU8();
    const uint32_t z = msg->getU8();
    return (x << 16) | (y << 8) | z;
}

} // namespace protocolplayer

namespace protocolreaders {

namespace {

// Reads the whole message into locals and updates the player only after the last read. Fields
// whose value is dropped must still be consumed under exactly the right condition, or each later
// field would be read from the wrong offset.
void parsePlayerInfo(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    const bool premium = msg->getU8() != 0;
    if (has(Lmr::FeatureInfoUnknownU32))
        msg->getU32();
    const uint8_t vocation = msg->getU8();
    if (has(Lmr::FeatureInfoUnknownByte))
        msg->getU8();
    const uint16_t count = msg->getU16();
    const bool wideIds = has(Lmr::FeatureSpellIdU16);
    std::vector<uint16_t> spells;
    // The last argument is the size of one spell id on the wire. It must match the width read in
    // the loop below.
    protocolcounts::reserveBounded(spells, count, msg, wideIds ? 2 : 1);
    for (uint16_t i = 0; i < count; ++i)
        spells.push_back(wideIds ? msg->getU16() : msg->getU8());
    if (g_game.getClientVersion() >= ReworkedCharacterVersion)
        msg->getU8();
    const LocalPlayerPtr& player = protocol.localPlayer();
    player->setPremium(premium);
    player->setVocation(vocation);
    player->setSpells(spells);
}

// The field order here is the wire order, and each condition decides whether bytes are consumed,
// so neither can be rearranged. Experience rates, magic level and store boost time are set while
// reading; the other values are kept in locals and set together at the end.
void parsePlayerStats(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    const uint16_t client = g_game.getClientVersion();
    const LocalPlayerPtr& player = protocol.localPlayer();

    const uint32_t health = readWide(msg, Lmr::FeatureDoubleHealth);
    const uint32_t maxHealth = readWide(msg, Lmr::FeatureDoubleHealth);
    // From client 773 the value is in hundredths and the integer division drops the fraction, so
    // 12345 becomes 123. Older clients receive whole units and skip the division.
    uint32_t freeCapacity = readWide(msg, Lmr::FeatureDoubleFreeCapacity);
    if (client >= CapacityInHundredthsVersion)
        freeCapacity /= 100;
    uint32_t totalCapacity = 0;
    if (client < ReworkedCharacterVersion && has(Lmr::FeatureTotalCapacity))
        totalCapacity = uint32_t(float(msg->getU32()) / 100.0f);
    const uint64_t experience = has(Lmr::FeatureDoubleExperience) ? msg->getU64() : msg->getU32();
    const uint16_t level = has(Lmr::FeatureDoubleLevel) ? msg->getU16() : msg->getU8();
    const uint16_t levelPercent = has(Lmr::FeatureLevelPercentHundredths) ? msg->getU16() : msg->getU8();

    if (has(Lmr::FeatureExperienceBonus)) {
        // The old layout has a single decimal rate, which fills index 0. Indexes 1 to 4 are not
        // touched in this branch.
        if (client < ExperienceRatesVersion) {
            player->setExperienceRate(0, rateFromDouble(msg->getDouble()));
        } else {
            player->setExperienceRate(0, msg->getU16());
            // The reworked layout leaves this rate out of the message. The following rates keep
            // their indexes 2 to 4, so an index means the same in both layouts, and index 1 keeps
            // its earlier value.
            if (client < ReworkedCharacterVersion)
                player->setExperienceRate(1, msg->getU16());
            player->setExperienceRate(2, msg->getU16());
            player->setExperienceRate(3, msg->getU16());
            player->setExperienceRate(4, msg->getU16());
        }
    }

    const uint32_t mana = readWide(msg, Lmr::FeatureDoubleHealth);
    const uint32_t maxMana = readWide(msg, Lmr::FeatureDoubleHealth);
    // Reworked clients get the magic level in parsePlayerSkills instead, so nothing is read or set
    // here for them. In the old layout the base level, when present, lies between the level and
    // its percentage; when absent, the level itself serves as the base.
    if (client < ReworkedCharacterVersion) {
        const uint8_t magicLevel = msg->getU8();
        const uint8_t baseMagicLevel = has(Lmr::FeatureSkillsBase) ? msg->getU8() : magicLevel;
        const uint8_t magicLevelPercent = msg->getU8();
        player->setMagicLevel(magicLevel, magicLevelPercent);
        player->setBaseMagicLevel(baseMagicLevel);
    }
    // Each of these five fields is on the wire only with its feature. Without it no byte is
    // consumed and the player is given 0.
    const uint8_t soul = has(Lmr::FeatureSoul) ? msg->getU8() : 0;
    const uint16_t stamina = has(Lmr::FeaturePlayerStamina) ? msg->getU16() : 0;
    const uint16_t baseSpeed = has(Lmr::FeatureSkillsBase) ? msg->getU16() : 0;
    const uint16_t regeneration = has(Lmr::FeaturePlayerRegenerationTime) ? msg->getU16() : 0;
    const uint16_t training = has(Lmr::FeatureOfflineTrainingTime) ? msg->getU16() : 0;
    // Both fields belong to the layout that starts at 1097. The byte after the boost time has no
    // use here but must be consumed, because the mana shield may follow it.
    if (client >= ExperienceRatesVersion) {
        player->setStoreExpBoostTime(msg->getU16());
        msg->getU8();
    }
    uint32_t manaShield = 0;
    uint32_t maxManaShield = 0;
    // The shield values share the width flag of health and mana. Clients before the reworked
    // layout read nothing and the player's shield is set to 0 of 0.
    if (client >= ReworkedCharacterVersion) {
        manaShield = readWide(msg, Lmr::FeatureDoubleHealth);
        maxManaShield = readWide(msg, Lmr::FeatureDoubleHealth);
    }

    player->setHealth(health, maxHealth);
    player->setFreeCapacity(freeCapacity);
    player->setTotalCapacity(totalCapacity);
    player->setExperience(experience);
    player->setLevel(level, levelPercent);
    player->setMana(mana, maxMana);
    player->setManaShield(manaShield, maxManaShield);
    player->setStamina(stamina);
    player->setSoul(soul);
    player->setBaseSpeed(baseSpeed);
    player->setRegenerationTime(regeneration);
    player->setOfflineTrainingTime(training);
}

// Reads up to four blocks in wire order: the reworked magic level, the basic skills, the
// feature-dependent extra skills, and the detailed combat statistics. Values are applied as they
// are read, not collected first.
void parsePlayerSkills(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    const uint16_t client = g_game.getClientVersion();
    const LocalPlayerPtr& player = protocol.localPlayer();

    // Here the percentage arrives in hundredths and follows a 16-bit value that is skipped. A
    // percentage of 4550 is stored as 45.
    if (client >= ReworkedCharacterVersion) {
        const uint16_t magicLevel = msg->getU16();
        const uint16_t baseMagicLevel = msg->getU16();
        msg->getU16();
        const uint16_t percent = msg->getU16();
        player->setMagicLevel(magicLevel, uint16_t(percent / 100));
        player->setBaseMagicLevel(baseMagicLevel);
    }

    // The wire carries no skill ids, only positions. The loop therefore relies on the enum values
    // from SkillFist to SkillFishing being contiguous and in the server's order.
    for (int skill = Lmr::SkillFist; skill <= Lmr::SkillFishing; ++skill) {
        const uint16_t level = has(Lmr::FeatureDoubleSkills) ? msg->getU16() : msg->getU8();
        // Without the base skill feature no base value is sent, so the base equals the level and
        // the skill shows no bonus.
        uint16_t base = level;
        if (has(Lmr::FeatureSkillsBase))
            base = has(Lmr::FeatureBaseSkillU16) ? msg->getU16() : msg->getU8();
        uint16_t percent = 0;
        // Old clients send the percentage as one whole byte. Reworked ones send an unused 16-bit
        // value and then hundredths, brought here to the same 0 to 100 scale by the division.
        if (client < ReworkedCharacterVersion) {
            percent = msg->getU8();
        } else {
            msg->getU16();
            percent = uint16_t(msg->getU16() / 100);
        }
        player->setSkill(Lmr::Skill(skill), level, percent);
        player->setBaseSkill(Lmr::Skill(skill), base);
    }

    // Reads one level and base pair for a skill that has no progress, hence the percentage of 0.
    // It consumes four bytes per call, so the order and conditions of the calls below are the wire
    // layout itself.
    const auto special = [&](int skill) {
        const uint16_t level = msg->getU16();
        const uint16_t base = msg->getU16();
        player->setSkill(Lmr::Skill(skill), level, 0);
        player->setBaseSkill(Lmr::Skill(skill), base);
    };
    if (has(Lmr::FeatureAdditionalSkills)) {
        special(Lmr::SkillCriticalChance);
        special(Lmr::SkillCriticalDamage);
        special(Lmr::SkillLifeLeechChance);
        // Each leech amount comes directly after its own chance, so the flag is tested twice. One
        // combined block after both chances would swap values between life and mana leech.
        if (has(Lmr::FeatureLeechAmount))
            special(Lmr::SkillLifeLeechAmount);
        special(Lmr::SkillManaLeechChance);
        if (has(Lmr::FeatureLeechAmount))
            special(Lmr::SkillManaLeechAmount);
    }
    if (has(Lmr::FeatureSkillsUnknownByte))
        msg->getU8();
    if (has(Lmr::FeatureForgeSkills)) {
        special(Lmr::SkillFatal);
        special(Lmr::SkillDodge);
        special(Lmr::SkillMomentum);
        if (client >= TranscendenceSkillVersion)
            special(Lmr::SkillTranscendence);
        player->setTotalCapacity(msg->getU32());
        msg->getU32();
    }
    // Without this feature the message ends here. Reading on would take bytes from the next server
    // message in the same network message.
    if (!has(Lmr::FeatureCharacterSkillStats))
        return;

    // Total capacity comes before base capacity on the wire. Both are in hundredths and the
    // fraction is dropped, so 43550 becomes 435.
    const uint32_t totalCapacity = msg->getU32() / 100;
    const uint32_t baseCapacity = msg->getU32() / 100;
    player->setBaseCapacity(baseCapacity);
    player->setTotalCapacity(totalCapacity);
    player->setFlatDamageHealing(msg->getU16());
    const uint16_t attack = msg->getU16();
    const uint8_t attackElement = msg->getU8();
    player->setAttackInfo(attack, attackElement);
    const double converted = msg->getDouble();
    const uint8_t convertedElement = msg->getU8();
    player->setConvertedDamage(converted, convertedElement);
    // The values are read into named locals because C++ does not fix the evaluation order of
    // function arguments. Calling getDouble five times inside the setImbuements call could mix
    // them up.
    const double lifeLeech = msg->getDouble();
    const double manaLeech = msg->getDouble();
    const double critChance = msg->getDouble();
    const double critDamage = msg->getDouble();
    const double onslaught = msg->getDouble();
    player->setImbuements(lifeLeech, manaLeech, critChance, critDamage, onslaught);
    const uint16_t defense = msg->getU16();
    const uint16_t armor = msg->getU16();
    // The field exists only with this feature. It sits between armor and dodge, so a wrong flag
    // would shift the doubles after it.
    const uint16_t mitigation = has(Lmr::FeatureMonk) ? msg->getU16() : 0;
    const double dodge = msg->getDouble();
    const double reflection = msg->getDouble();
    const uint16_t flatReflection = msg->getU16();
    player->setDefenseInfo(defense, armor, mitigation, dodge, reflection, flatReflection);
    const uint8_t absorbCount = msg->getU8();
    // The map is built anew for each message, so elements the server leaves out are absent from
    // it. If an element is repeated, its last value is kept.
    std::map<uint8_t, double> absorbs;
    for (uint8_t i = 0; i < absorbCount; ++i) {
        const uint8_t element = msg->getU8();
        absorbs[element] = msg->getDouble();
    }
    player->setCombatAbsorbValues(absorbs);
    const double momentum = msg->getDouble();
    const double transcendence = msg->getDouble();
    const double amplification = msg->getDouble();
    player->setForgeBonuses(momentum, transcendence, amplification);
}

// Clients below 1281 read 8 or 16 bits depending on a feature, 1281 to 1404 read 32, and 1405 and
// later read 64. Narrow values are zero-extended into one 64-bit set, so the player code needs no
// version check.
void parsePlayerState(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    const uint16_t client = g_game.getClientVersion();
    uint64_t states = 0;
    if (client < ReworkedCharacterVersion)
        states = has(Lmr::FeaturePlayerStateU16) ? msg->getU16() : msg->getU8();
    else if (client < WideStatesVersion)
        states = msg->getU32();
    else
        states = msg->getU64();
    // The trailing byte belongs to every reworked client, whatever the width of the states.
    if (client >= ReworkedCharacterVersion && has(Lmr::FeatureStateUnknownByte))
        msg->getU8();
    protocol.localPlayer()->setStates(states);
}

void parsePlayerCancelAttack(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    // Servers without attack sequences send no number, and 0 is passed on in its place.
    const uint32_t seq = has(Lmr::FeatureAttackSequence) ? msg->getU32() : 0;
    g_game.processAttackCancel(seq);
}

void parsePlayerModes(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    // Starts from the mode already in force. When the server leaves the fight mode out,
    // processPlayerModes receives the current one again instead of a made-up default.
    Lmr::FightModes fight = g_game.getFightMode();
    if (!has(Lmr::FeatureModesWithoutFightMode))
        fight = Lmr::FightModes(msg->getU8());
    const auto chase = Lmr::ChaseModes(msg->getU8());
    const bool safe = msg->getU8() != 0;
    uint8_t pvp = 0;
    // Either feature puts the PvP byte on the wire. With neither, nothing is read and mode 0 is
    // passed on.
    if (has(Lmr::FeatureModesWithoutFightMode) || has(Lmr::FeatureFightPvpMode))
        pvp = msg->getU8();
    g_game.processPlayerModes(fight, chase, safe, Lmr::PVPModes(pvp));
}

void parseSpellCooldown(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    const uint16_t spell = has(Lmr::FeatureSpellIdU16) ? msg->getU16() : msg->getU8();
    const uint32_t duration = msg->getU32();
    // The duration is passed as a double because a double holds every 32-bit unsigned value
    // exactly, while a 32-bit signed int would not hold those above 2147483647.
    gameevents::raise("onSpellCooldown", int(spell), double(duration));
}

void parseSpellGroupCooldown(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t group = msg->getU8();
    const uint32_t duration = msg->getU32();
    gameevents::raise("onSpellGroupCooldown", int(group), double(duration));
}

void parseMultiUseCooldown(ProtocolGame&, const InputMessagePtr& msg)
{
    gameevents::raise("onMultiUseCooldown", double(msg->getU32()));
}

void parseAddInventoryItem(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const ItemPtr item = getItem(msg);
    g_game.processInventoryChange(slot, item);
}

void parseRemoveInventoryItem(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    // Removal takes the same path as an added item, with a null item in place of the new one.
    g_game.processInventoryChange(slot, nullptr);
}

// More than 10000 entries: a warning, and the rest of the network message is dropped.
void parsePlayerInventory(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    const uint16_t count = msg->getU16();
    // Exactly 10000 entries are still accepted. A refused list returns before any counts are
    // stored and raises no event, so the previous counts stay in place.
    if (count > MaxInventoryEntries) {
        g_logger.warning("[game_actionBar][parsePlayerInventory]: inventory size {} exceeds maximum allowed {}", count,
                         MaxInventoryEntries);
        // The entries would otherwise be read as server messages.
        dropRest(msg);
        return;
    }
    const bool variableCounts = g_game.getProtocolVersion() >= VariableInventoryCountsProtocolVersion;
    // Keyed by item id and tier, so the same item in different tiers is counted separately.
    std::map<std::pair<uint16_t, uint8_t>, uint32_t> counts;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = msg->getU16();
        uint8_t tier = msg->getU8();
        const uint32_t amount = variableCounts ? readVariableCount(msg) : msg->getU16();
        // Unknown ids are common in these lists: looked up without the lookup's error line.
        const ThingType* type =
            g_things.isValidDatId(id, ThingCategoryItem) ? g_things.getRawThingType(id, ThingCategoryItem) : nullptr;
        // The tier byte is always on the wire but counts only for classified items. Clearing it
        // merges entries: 5 of an unclassified id with tier 1 and 7 with tier 0 become 12 under
        // tier 0.
        if (!type || type->getClassification() == 0)
            tier = 0;
        // A new key starts at 0, and repeated keys add up. The test compares against the room
        // left, because adding first could wrap: with a total of 4294967290 there is room for 5,
        // so an amount of 10 gives the maximum, 4294967295.
        uint32_t& total = counts[{id, tier}];
        total = amount > std::numeric_limits<uint32_t>::max() - total ? std::numeric_limits<uint32_t>::max()
                                                                      : total + amount;
    }
    // Without a local player the message is still read to its end, but the counts are discarded.
    // The event is raised after the counts are set, so its handlers find the new values.
    if (const LocalPlayerPtr& player = g_game.getLocalPlayer()) {
        player->setInventoryCounts(std::move(counts));
        gameevents::raise("updateInventoryItems");
    }
}

void parseBlessings(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t blessings = msg->getU16();
    const uint8_t status = g_game.getClientVersion() >= BlessingStatusVersion ? msg->getU8() : 0;
    protocol.localPlayer()->setBlessings(blessings, status);
}

void parseBlessDialog(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    BlessDialogData data;
    data.totalBless = msg->getU8();
    // The 4 is the size of one entry on the wire: two bytes for the bit value and one each for the
    // count and the store field. It must change together with the fields read below.
    data.blesses = protocolcounts::readBoundedList(msg, data.totalBless, 4, [&] {
        BlessEntry entry;
        entry.blessBitwise = msg->getU16();
        entry.playerBlessCount = msg->getU8();
        entry.store = msg->getU8();
        return entry;
    });
    data.premium = msg->getU8();
    data.promotion = msg->getU8();
    data.pvpMinXpLoss = msg->getU8();
    data.pvpMaxXpLoss = msg->getU8();
    data.pveExpLoss = msg->getU8();
    data.equipPvpLoss = msg->getU8();
    data.equipPveLoss = msg->getU8();
    data.skull = msg->getU8();
    data.aol = msg->getU8();
    // The count byte is an argument, so it is consumed before the call starts reading entries. The
    // 7 is the least size of an entry: four bytes of time, one of colour and two for the string.
    data.logs = protocolcounts::readBoundedList(msg, msg->getU8(), 7, [&] {
        BlessLogEntry entry;
        entry.timestamp = msg->getU32();
        entry.colorMessage = msg->getU8();
        entry.historyMessage = msg->getString();
        return entry;
    });
    gameevents::raise("onUpdateBlessDialog", data);
}

void parseDeath(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    const uint8_t type = has(Lmr::FeatureDeathType) ? msg->getU8() : 0;
    // The penalty byte is sent only with its feature and only for death type 0. Type 1, for
    // example, consumes no byte here and passes on 100. The type must therefore be read first.
    const uint8_t penalty = has(Lmr::FeaturePenaltyOnDeath) && type == 0 ? msg->getU8() : 100;
    if (g_game.getClientVersion() >= ReworkedCharacterVersion)
        msg->getU8();
    g_game.processDeath(type, penalty);
}

void parseRestingAreaState(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint8_t first = msg->getU8();
    const uint8_t second = msg->getU8();
    const std::string text = msg->getString();
    gameevents::raise("onRestingAreaState", int(first), int(second), text);
}

void parseUnjustifiedStats(ProtocolGame&, const InputMessagePtr& msg)
{
    UnjustifiedPoints points;
    points.killsDay = msg->getU8();
    points.killsDayRemaining = msg->getU8();
    points.killsWeek = msg->getU8();
    points.killsWeekRemaining = msg->getU8();
    points.killsMonth = msg->getU8();
    points.killsMonthRemaining = msg->getU8();
    points.skullTime = msg->getU8();
    g_game.setUnjustifiedPoints(points);
}

void parsePvpSituations(ProtocolGame&, const InputMessagePtr& msg) { g_game.setOpenPvpSituations(msg->getU8()); }

void parseResourceBalance(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint8_t type = msg->getU8();
    uint64_t value = 0;
    // The kind decides the width of the amount. The listed kinds use 32 bits and any other,
    // including one this client does not know, is read as 64 bits, so a new 32-bit kind must be
    // added to the list.
    switch (type) {
        case 30:
        case 31:
        case 32:
        case 33:
        case 86:
        case 87: value = msg->getU32(); break;
        default: value = msg->getU64(); break;
    }
    protocol.localPlayer()->setResourceBalance(Lmr::ResourceTypes_t(type), value);
}

} // namespace

// Defined outside the unnamed namespace, unlike the other handlers here, so it has external
// linkage and other source files can call it.
void parseCoinBalance(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    // A zero first byte means that no amounts follow. The stored balances are left alone rather
    // than cleared.
    if (msg->getU8() == 0)
        return;
    const LocalPlayerPtr& player = protocol.localPlayer();
    player->setResourceBalance(CoinResource, msg->getU32());
    player->setResourceBalance(TransferableCoinResource, msg->getU32());
    if (g_game.getClientVersion() >= ReworkedCharacterVersion) {
        player->setResourceBalance(ThirdCoinResource, msg->getU32());
        // Tournament coins follow only after the third balance, so the feature has no effect below
        // the reworked layout.
        if (has(Lmr::FeatureTournamentCoins))
            player->setResourceBalance(TournamentCoinResource, msg->getU32());
    }
}

namespace {

void parsePassiveData(ProtocolGame&, const InputMessagePtr& msg)
{
    using namespace protocolplayer;
    // This byte is not used, but it precedes the kind and must be consumed first.
    msg->getU8();
    const uint8_t kind = msg->getU8();
    switch (kind) {
        case 0: {
            const uint32_t first = msg->getU32();
            const uint32_t second = msg->getU32();
            const bool third = msg->getU8() != 0;
            gameevents::raise("onPassiveData", double(first), double(second), third);
            break;
        }
        // This kind has a known length of two bytes, so they are skipped and the messages behind
        // them can still be read. No event is raised for it.
        case 1:
            msg->getU8();
            msg->getU8();
            break;
        default:
            // An unknown layout: the bytes after it are never read as further server messages.
            g_logger.warning("[ProtocolGame::parsePassiveData] Unknown kind {}", kind);
            dropRest(msg);
            break;
    }
}

// Keeps none of the prices. The entries are walked only to leave the read position at the start of
// the next server message, which is why their exact size matters.
void parseItemPrices(ProtocolGame&, const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    const bool withTiers = g_game.getClientVersion() >= ReworkedCharacterVersion;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = msg->getU16();
        // An old entry is always six bytes: the id and a 32-bit price.
        if (!withTiers) {
            msg->getU32();
            continue;
        }
        const ItemPtr item = Item::create(id);
        // Whether a tier byte is present depends on the item's classification, so the item is
        // created just to look that up. An entry takes 11 bytes for a classified item and 10 for
        // any other, including an id that yields no item.
        if (item && item->getId() != 0 && item->getClassification() != 0)
            msg->getU8();
        msg->getU64();
    }
}

void parseTutorialHint(ProtocolGame&, const InputMessagePtr& msg) { g_game.processTutorialHint(msg->getU8()); }

// The opcode alone is the signal. Nothing is read from the message.
void parseOfflineTrainingDialog(ProtocolGame& protocol, const InputMessagePtr& /*msg*/)
{
    protocol.localPlayer()->onMultiOfflineTrainingDialog();
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

void registerPlayerReaders(ServerReaderTable& table)
{
    // Ties each opcode to its handler. Most handlers have internal linkage and are reached from
    // elsewhere only through these pointers, so a new one has no effect until it is added here
    // with the same signature.
    table.add(ServerOpcode::OfflineTrainingDialog, &protocolreaders::parseOfflineTrainingDialog);
    table.add(ServerOpcode::Death, &protocolreaders::parseDeath);
    table.add(ServerOpcode::PassiveData, &protocolreaders::parsePassiveData);
    table.add(ServerOpcode::AddInventoryItem, &protocolreaders::parseAddInventoryItem);
    table.add(ServerOpcode::RemoveInventoryItem, &protocolreaders::parseRemoveInventoryItem);
    table.add(ServerOpcode::BlessDialog, &protocolreaders::parseBlessDialog);
    table.add(ServerOpcode::Blessings, &protocolreaders::parseBlessings);
    table.add(ServerOpcode::PlayerInfo, &protocolreaders::parsePlayerInfo);
    table.add(ServerOpcode::PlayerStats, &protocolreaders::parsePlayerStats);
    table.add(ServerOpcode::PlayerSkills, &protocolreaders::parsePlayerSkills);
    table.add(ServerOpcode::PlayerState, &protocolreaders::parsePlayerState);
    table.add(ServerOpcode::PlayerCancelAttack, &protocolreaders::parsePlayerCancelAttack);
    table.add(ServerOpcode::SpellCooldown, &protocolreaders::parseSpellCooldown);
    table.add(ServerOpcode::SpellGroupCooldown, &protocolreaders::parseSpellGroupCooldown);
    table.add(ServerOpcode::MultiUseCooldown, &protocolreaders::parseMultiUseCooldown);
    table.add(ServerOpcode::PlayerModes, &protocolreaders::parsePlayerModes);
    table.add(ServerOpcode::RestingAreaState, &protocolreaders::parseRestingAreaState);
    table.add(ServerOpcode::UnjustifiedStats, &protocolreaders::parseUnjustifiedStats);
    table.add(ServerOpcode::PvpSituations, &protocolreaders::parsePvpSituations);
    table.add(ServerOpcode::ItemPrices, &protocolreaders::parseItemPrices);
    table.add(ServerOpcode::TutorialHint, &protocolreaders::parseTutorialHint);
    table.add(ServerOpcode::CoinBalance, &protocolreaders::parseCoinBalance);
    table.add(ServerOpcode::ResourceBalance, &protocolreaders::parseResourceBalance);
    table.add(ServerOpcode::PlayerInventory, &protocolreaders::parsePlayerInventory);
}
