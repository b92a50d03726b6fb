// The server messages of the cyclopedia's character pages, the inspection window and the
// cyclopedia tracker. Each handler reads its whole message into plain records and raises one
// g_game event; nothing is kept. Logic-and-draw thread.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <tuple>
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
#include "game/state/windowrecords.h"
#include "game/things/item.h"
#include "game/things/thingtype.h"
#include "game/things/thingtypemanager.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "util/exception.h"

namespace {

// Client versions at which the cyclopedia messages change their layout.
// From it the forge skills of the character info run to skill 16 (transcendence), else 15.
constexpr uint16_t TranscendenceSkillsVersion = 1332;
// From it the offence statistics carry 16-bit values where they had bytes.
constexpr uint16_t WideOffenceStatsVersion = 1510;
// From it the offence statistics end with the damage-at-high-health values.
constexpr uint16_t HighHealthDamageVersion = 1521;
// From it the tracker message starts with its type.
constexpr uint16_t TypedTrackerVersion = 1320;

} // namespace

namespace cyclopediawire {

// The character information kinds that carry a layout of their own.
constexpr uint8_t CyclopediaLastKind = 15;

// Answers whether an optional field is on the wire. The feature set must already match the server
// when a message arrives, because a wrong answer shifts the reads of the fields that follow.
bool cyclopediaHas(Lmr::GameFeature feature) { return g_game.getFeature(feature); }

// The bytes after a selector of unknown layout are never read as further server messages.
void cyclopediaDropRest(const InputMessagePtr& msg)
{
    // The second value is the header position plus the message size, which is the end of the
    // message. With the header at 6 and a size of 100 it is 106, so no bytes are left for another
    // opcode to be read from.
    msg->restoreView(msg->getHeaderPos(), msg->getHeaderPos() + msg->getMessageSize(), msg->getMessageSize());
}

// The count byte is read while the arguments are evaluated, so it is consumed before the first
// entry. The 4 is the least number of bytes an entry can take, here two empty strings of a
// two-byte length each, and lets the count be checked against the bytes left. The lambda must
// consume exactly one entry, in wire order.
std::vector<InspectionDescription> readDescriptions(const InputMessagePtr& msg)
{
    return protocolcounts::readCheckedList(msg, msg->getU8(), 4, [&] {
        InspectionDescription d;
        d.key = msg->getString();
        d.value = msg->getString();
        return d;
    });
}

std::vector<uint16_t> readImbuementIds(const InputMessagePtr& msg)
{
    return protocolcounts::readCheckedList(msg, msg->getU8(), 2, [&] { return msg->getU16(); });
}

// The minimum of 6 is one byte for the element and five for a double, which travels as a precision
// byte and a 32-bit number. The offence statistics use this layout for three different lists, so a
// change here moves all of them.
std::vector<CyclopediaElementValue> readElementValues(const InputMessagePtr& msg)
{
    return protocolcounts::readCheckedList(msg, msg->getU8(), 6, [&] {
        CyclopediaElementValue v;
        v.element = msg->getU8();
        v.value = msg->getDouble();
        return v;
    });
}

// Two doubles follow the id, which gives the minimum of 1 + 5 + 5 = 11 bytes. The entry does not
// say which list it belongs to; the caller knows that from the order of its calls alone.
std::vector<CyclopediaSkillBonus> readSkillBonuses(const InputMessagePtr& msg)
{
    return protocolcounts::readCheckedList(msg, msg->getU8(), 11, [&] {
        CyclopediaSkillBonus b;
        b.skillId = msg->getU8();
        b.valueA = msg->getDouble();
        b.valueB = msg->getDouble();
        return b;
    });
}

// The two bytes between the id and the duration are read and dropped. They still count towards the
// entry size, 2 + 1 + 1 + 4 = 8, and without these reads the duration would start two bytes early.
std::vector<CyclopediaTimedBuff> readTimedBuffs(const InputMessagePtr& msg)
{
    return protocolcounts::readCheckedList(msg, msg->getU8(), 8, [&] {
        CyclopediaTimedBuff b;
        b.id = msg->getU16();
        msg->getU8();
        msg->getU8();
        b.duration = msg->getU32();
        return b;
    });
}

std::vector<CyclopediaAugment> readAugments(const InputMessagePtr& msg)
{
    return protocolcounts::readCheckedList(msg, msg->getU8(), 8, [&] {
        CyclopediaAugment a;
        a.spellId = msg->getU16();
        a.type = msg->getU8();
        a.value = msg->getDouble();
        return a;
    });
}

// One list of the item summary. The stash asks the thing-type list and leaves out ids it does
// not know; the other lists ask an item of the id.
std::vector<ItemSummaryEntry> readSummaryList(const InputMessagePtr& msg, bool stash)
{
    std::vector<ItemSummaryEntry> entries;
    // The 6 covers the id and the amount, 2 + 4 bytes. The tier byte is left out of it because not
    // every entry has one, so the minimum holds for the shortest entry.
    const size_t count = protocolcounts::reserveCount(entries, msg->getU16(), msg, 6);
    for (size_t i = 0; i < count; ++i) {
        ItemSummaryEntry entry;
        entry.itemId = msg->getU16();
        bool known = true;
        uint16_t classification = 0;
        if (stash) {
            // An unknown id gets classification 0, so no tier byte is read for it. Its amount is
            // still read below, which keeps the next entry in place although this one is not added
            // to the result.
            const ThingTypePtr& type = g_things.getThingType(entry.itemId, ThingCategoryItem);
            known = type && !type->isNull();
            classification = known ? type->getClassification() : 0;
        } else {
            classification = Item::create(entry.itemId)->getClassification();
        }
        // The message does not mark whether a tier is present; that follows from the
        // classification in the local item data. An entry takes 7 bytes with a tier and 6 without,
        // so item data that differs from the server's puts the rest of the list out of step.
        if (classification > 0)
            entry.tier = msg->getU8();
        entry.amount = msg->getU32();
        if (known)
            entries.push_back(entry);
    }
    return entries;
}

// Reads a fixed run of fields, then seven skills, then a counted list of id and value pairs, and
// hands over all three at once. Values that are read without being stored have no place in the
// record, but their reads must stay, with the same width, to keep later fields aligned.
void readGeneralStats(const InputMessagePtr& msg)
{
    CyclopediaCharacterGeneralStats stats;
    stats.experience = msg->getU64();
    stats.level = msg->getU16();
    // With the feature the percentage comes as 16 bits in hundredths and is cut to whole percent,
    // so 4567 becomes 45. Without it a single byte already holds whole percent. The branches
    // consume two bytes and one byte.
    stats.levelPercent = cyclopediaHas(Lmr::FeatureLevelPercentHundredths) ? uint16_t(msg->getU16() / 100)
                                                                           : msg->getU8();
    stats.baseExpGain = msg->getU16();
    if (cyclopediaHas(Lmr::FeatureTournamentCoins))
        msg->getU32();
    stats.lowLevelExpBonus = msg->getU16();
    stats.xpBoostPercent = msg->getU16();
    stats.staminaExpBonus = msg->getU16();
    stats.xpBoostBonusRemainingTime = msg->getU16();
    stats.canBuyXpBoost = msg->getU8();
    stats.health = msg->getU32();
    stats.maxHealth = msg->getU32();
    stats.mana = msg->getU32();
    stats.maxMana = msg->getU32();
    stats.soul = msg->getU8();
    stats.staminaMinutes = msg->getU16();
    stats.regenerationCondition = msg->getU16();
    stats.offlineTrainingTime = msg->getU16();
    stats.speed = msg->getU16();
    stats.baseSpeed = msg->getU16();
    stats.capacity = msg->getU32();
    stats.baseCapacity = msg->getU32();
    stats.freeCapacity = msg->getU32();
    msg->getU8();
    msg->getU8();
    stats.magicLevel = msg->getU16();
    stats.baseMagicLevel = msg->getU16();
    stats.loyaltyMagicLevel = msg->getU16();
    stats.magicLevelPercent = msg->getU16();

    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> skills;
    skills.reserve(7);
    // The number of skills is not on the wire, so the seven rounds are part of the layout. Each
    // takes 9 bytes: a dropped byte, level, base, a dropped 16-bit value and the percentage in
    // hundredths, where 2550 becomes 25. The leading byte is not kept, so a listener can tell the
    // skills apart only by their position.
    for (int i = 0; i < 7; ++i) {
        msg->getU8();
        const uint16_t level = msg->getU16();
        const uint16_t base = msg->getU16();
        msg->getU16();
        const uint16_t percent = uint16_t(msg->getU16() / 100);
        skills.emplace_back(level, base, percent);
    }

    const std::vector<std::tuple<uint8_t, uint16_t>> values =
        protocolcounts::readCheckedList(msg, msg->getU8(), 3, [&] {
            // The id gets a statement of its own so that it is visibly read before the value. Each
            // pair takes 1 + 2 = 3 bytes, which is the minimum given above.
            const uint8_t id = msg->getU8();
            return std::tuple{id, msg->getU16()};
        });
    g_game.processCyclopediaCharacterGeneralStats(stats, skills, values);
}

// The front of this message depends on the enabled features and the client version, and it carries
// no counts for those parts. Both skill lists therefore store the id next to the value, so a
// listener need not know which skills were left out.
void readCombatStats(const InputMessagePtr& msg)
{
    std::vector<std::tuple<uint8_t, uint16_t>> specialSkills;
    if (cyclopediaHas(Lmr::FeatureAdditionalSkills)) {
        for (const uint8_t id : std::initializer_list<uint8_t>{Lmr::SkillCriticalChance, Lmr::SkillCriticalDamage,
                                                               Lmr::SkillLifeLeechChance, Lmr::SkillLifeLeechAmount,
                                                               Lmr::SkillManaLeechChance, Lmr::SkillManaLeechAmount}) {
            // The test stands before the reads because a skill that is left out has no bytes at
            // all. With leech amounts the loop reads six skills in 24 bytes, without them four
            // skills in 16 bytes.
            if ((id == Lmr::SkillLifeLeechAmount || id == Lmr::SkillManaLeechAmount) &&
                !cyclopediaHas(Lmr::FeatureLeechAmount))
                continue;
            const uint16_t value = msg->getU16();
            msg->getU16();
            specialSkills.emplace_back(id, value);
        }
    }
    std::vector<std::tuple<uint8_t, uint16_t>> secondSkills;
    if (cyclopediaHas(Lmr::FeatureForgeSkills)) {
        const uint8_t last = g_game.getClientVersion() >= TranscendenceSkillsVersion ? Lmr::SkillTranscendence
                                                                                     : Lmr::SkillMomentum;
        // The upper bound is inclusive and the ids must be consecutive, since the wire order is
        // the id order. Each id takes four bytes, of which the first two are kept. Client 1331
        // stops at the momentum skill, while client 1332 reads one more.
        for (uint8_t id = Lmr::SkillFatal; id <= last; ++id) {
            const uint16_t value = msg->getU16();
            msg->getU16();
            secondSkills.emplace_back(id, value);
        }
    }
    // Nine 16-bit values lie between the skills and the blessings, 18 bytes in all. Three are
    // dropped here, the next five are kept in order, and one more is dropped after them.
    for (int i = 0; i < 3; ++i)
        msg->getU16();
    std::vector<uint16_t> values;
    values.reserve(5);
    for (int i = 0; i < 5; ++i)
        values.push_back(msg->getU16());
    msg->getU16();

    CyclopediaCharacterCombatStats stats;
    stats.haveBlessings = msg->getU8();
    msg->getU8();
    stats.weaponMaxHitChance = msg->getU16();
    stats.weaponElement = msg->getU8();
    stats.weaponElementDamage = msg->getU8();
    stats.weaponElementType = msg->getU8();
    stats.armor = msg->getU16();
    stats.defense = msg->getU16();
    // Mitigation is not stored in the statistics record but travels to the event as an argument of
    // its own.
    const double mitigation = msg->getDouble();

    const std::vector<std::tuple<uint8_t, uint16_t>> pairs = protocolcounts::readCheckedList(msg, msg->getU8(), 3, [&] {
        const uint8_t id = msg->getU8();
        return std::tuple{id, msg->getU16()};
    });
    const std::vector<std::tuple<uint16_t, uint16_t>> wordPairs =
        protocolcounts::readCheckedList(msg, msg->getU8(), 4, [&] {
            const uint16_t first = msg->getU16();
            return std::tuple{first, msg->getU16()};
        });
    g_game.processCyclopediaCharacterCombatStats(stats, mitigation, specialSkills, secondSkills, values, pairs,
                                                 wordPairs);
}

// Two 16-bit values stand before the count and are dropped, so the count is the third number of
// the message. The least entry is 4 bytes of timestamp and an empty string of 2, together 6.
void readRecentDeaths(const InputMessagePtr& msg)
{
    msg->getU16();
    msg->getU16();
    const std::vector<CyclopediaRecentDeath> deaths = protocolcounts::readCheckedList(msg, msg->getU16(), 6, [&] {
        CyclopediaRecentDeath death;
        death.timestamp = msg->getU32();
        death.cause = msg->getString();
        return death;
    });
    g_game.processCyclopediaCharacterRecentDeaths(deaths);
}

void readRecentKills(const InputMessagePtr& msg)
{
    msg->getU16();
    msg->getU16();
    const std::vector<CyclopediaRecentKill> kills = protocolcounts::readCheckedList(msg, msg->getU16(), 7, [&] {
        CyclopediaRecentKill kill;
        kill.timestamp = msg->getU32();
        kill.description = msg->getString();
        kill.status = msg->getU8();
        return kill;
    });
    g_game.processCyclopediaCharacterRecentKills(kills);
}

// Colours are shared by a whole list, not sent per entry: one set follows the outfits and one
// follows the mounts. The event is raised once, after all three lists, so the colours and the
// entries arrive together.
void readAppearances(const InputMessagePtr& msg)
{
    CyclopediaAppearanceColors colors;
    const std::vector<CyclopediaOutfit> outfits = protocolcounts::readCheckedList(msg, msg->getU16(), 10, [&] {
        CyclopediaOutfit outfit;
        outfit.lookType = msg->getU16();
        outfit.name = msg->getString();
        outfit.addons = msg->getU8();
        outfit.type = msg->getU8();
        outfit.isCurrent = msg->getU32();
        return outfit;
    });
    // The four colour bytes are on the wire only when the list had entries. After an empty outfit
    // list the next bytes are already the mount count, and reading colours there would swallow it.
    // The colours then keep the values the record was created with.
    if (!outfits.empty()) {
        colors.lookHead = msg->getU8();
        colors.lookBody = msg->getU8();
        colors.lookLegs = msg->getU8();
        colors.lookFeet = msg->getU8();
    }
    const std::vector<CyclopediaMount> mounts = protocolcounts::readCheckedList(msg, msg->getU16(), 9, [&] {
        CyclopediaMount mount;
        mount.mountId = msg->getU16();
        mount.name = msg->getString();
        mount.type = msg->getU8();
        mount.isCurrent = msg->getU32();
        return mount;
    });
    // The same rule applies to the mounts: an empty list is followed directly by the familiar
    // count. The familiars have no colour bytes after them in either case.
    if (!mounts.empty()) {
        colors.lookMountHead = msg->getU8();
        colors.lookMountBody = msg->getU8();
        colors.lookMountLegs = msg->getU8();
        colors.lookMountFeet = msg->getU8();
    }
    const std::vector<CyclopediaFamiliar> familiars = protocolcounts::readCheckedList(msg, msg->getU16(), 9, [&] {
        CyclopediaFamiliar familiar;
        familiar.lookType = msg->getU16();
        familiar.name = msg->getString();
        familiar.type = msg->getU8();
        familiar.isCurrent = msg->getU32();
        return familiar;
    });
    g_game.processCyclopediaCharacterAppearances(colors, outfits, mounts, familiars);
}

// Collects loose values and lists in wire order and passes them to the script event one by one
// instead of in a record. The argument order is thus the contract with the listeners, and
// inserting a value in the middle would shift their parameters.
void readStoreSummary(const InputMessagePtr& msg)
{
    const uint32_t first = msg->getU32();
    const uint32_t second = msg->getU32();
    const std::vector<std::tuple<std::string, uint8_t>> named =
        protocolcounts::readCheckedList(msg, msg->getU8(), 3, [&] {
            std::string name = msg->getString();
            return std::tuple{std::move(name), msg->getU8()};
        });
    const uint8_t byteA = msg->getU8();
    const uint8_t byteB = msg->getU8();
    // The byte exists only with the feature. Otherwise the flag is false and nothing is consumed,
    // so the next byte on the wire is the one read below.
    const bool flagA = cyclopediaHas(Lmr::FeatureSoulseals) ? msg->getU8() != 0 : false;
    const uint8_t byteC = msg->getU8();
    const bool flagB = msg->getU8() != 0;
    const uint8_t byteD = msg->getU8();
    // The wire holds one byte per value and the reader adds 1000, so a byte of 7 is reported as
    // 1007. The results lie between 1000 and 1255 and fit in 16 bits.
    const std::vector<uint16_t> values = protocolcounts::readCheckedList(msg, msg->getU8(), 1,
                                                                         [&] { return uint16_t(1000 + msg->getU8()); });
    // This list is checked and walked but not passed on. It has to be consumed because the entries
    // with their own 16-bit count come right after it.
    const size_t skipped = protocolcounts::requireCount(msg->getU8(), msg, 1);
    for (size_t i = 0; i < skipped; ++i)
        msg->getU8();
    const std::vector<std::tuple<uint16_t, std::string, uint8_t>> entries =
        protocolcounts::readCheckedList(msg, msg->getU16(), 5, [&] {
            const uint16_t id = msg->getU16();
            std::string name = msg->getString();
            return std::tuple{id, std::move(name), msg->getU8()};
        });
    gameevents::raise("onParseCyclopediaStoreSummary", first, second, named, byteA, byteB, flagA, byteC, flagB, byteD,
                      values, entries);
}

void readBadges(const InputMessagePtr& msg)
{
    const uint8_t first = msg->getU8();
    const uint8_t second = msg->getU8();
    const uint8_t third = msg->getU8();
    const std::string text = msg->getString();
    const std::vector<std::tuple<uint32_t, std::string>> badges =
        protocolcounts::readCheckedList(msg, msg->getU8(), 6, [&] {
            const uint32_t id = msg->getU32();
            return std::tuple{id, msg->getString()};
        });
    g_game.processCyclopediaCharacterBadges(first, second, third, text, badges);
}

// Consumes the message without raising an event. The strings have to be read one after another,
// since their lengths are known only from the wire and the list cannot be skipped by a fixed
// number of bytes. The minimum of 6 is two empty strings and two bytes.
void skipTitles(const InputMessagePtr& msg)
{
    msg->getU8();
    const size_t count = protocolcounts::requireCount(msg->getU8(), msg, 6);
    for (size_t i = 0; i < count; ++i) {
        msg->getString();
        msg->getString();
        msg->getU8();
        msg->getU8();
    }
}

// One function serves three layouts: before 1510, from 1510, and from 1521. The version tests must
// sit exactly where the extra fields lie in the stream, because no field in the message announces
// them. What a layout lacks keeps the default of the record.
void readOffenceStats(const InputMessagePtr& msg)
{
    const uint16_t client = g_game.getClientVersion();
    // This switch does three things below: it adds a flat share to both critical groups, raises
    // the perfect shot values from five to seven, and turns on the long block after the weapon
    // accuracy.
    const bool wide = client >= WideOffenceStatsVersion;
    CyclopediaCharacterOffenceStats s;
    s.critChanceTotal = msg->getDouble();
    s.critChanceEquipment = msg->getDouble();
    if (wide)
        s.critChanceFlat = msg->getDouble();
    s.critChanceImbuement = msg->getDouble();
    s.critChanceWheel = msg->getDouble();
    s.critChanceConcoction = msg->getDouble();
    s.critDamageTotal = msg->getDouble();
    s.critDamageEquipment = msg->getDouble();
    if (wide)
        s.critDamageFlat = msg->getDouble();
    s.critDamageImbuement = msg->getDouble();
    s.critDamageWheel = msg->getDouble();
    s.critDamageConcoction = msg->getDouble();
    s.lifeLeechTotal = msg->getDouble();
    s.lifeLeechEquipment = msg->getDouble();
    s.lifeLeechImbuement = msg->getDouble();
    s.lifeLeechWheel = msg->getDouble();
    s.lifeLeechEventBonus = msg->getDouble();
    s.manaLeechTotal = msg->getDouble();
    s.manaLeechEquipment = msg->getDouble();
    s.manaLeechImbuement = msg->getDouble();
    s.manaLeechWheel = msg->getDouble();
    s.manaLeechEventBonus = msg->getDouble();
    s.onslaught = msg->getDouble();
    s.onslaughtBase = msg->getDouble();
    s.onslaughtBonus = msg->getDouble();
    s.onslaughtEventBonus = msg->getDouble();
    s.cleavePercent = msg->getDouble();
    // The number of values follows from the version and is not sent. The loop takes 10 bytes for
    // the older layout and 14 for the wide one, and the position in the vector is all that tells
    // the values apart.
    const int perfectShots = wide ? 7 : 5;
    s.perfectShotDamage.reserve(size_t(perfectShots));
    for (int i = 0; i < perfectShots; ++i)
        s.perfectShotDamage.push_back(msg->getU16());
    s.flatDamage = msg->getU16();
    s.flatDamageBase = msg->getU16();
    s.flatDamageWheel = msg->getU16();
    s.weaponAttack = msg->getU16();
    s.weaponFlatModifier = msg->getU16();
    s.weaponDamage = msg->getU16();
    s.weaponSkillType = msg->getU8();
    s.weaponSkillLevel = msg->getU16();
    s.weaponSkillModifier = msg->getU16();
    s.weaponElement = msg->getU8();
    s.weaponElementDamage = msg->getDouble();
    s.weaponElementType = msg->getU8();
    s.weaponAccuracy = protocolcounts::readCheckedList(msg, msg->getU8(), 6, [&] {
        CyclopediaAccuracy a;
        a.range = msg->getU8();
        a.chance = msg->getDouble();
        return a;
    });
    if (wide) {
        s.damagePowerfulFoes = msg->getDouble();
        // This list has a 16-bit count, unlike the byte counts of the lists around it. An entry is
        // at least 7 bytes, an empty name of 2 and a double of 5.
        s.damageSpecificTargets = protocolcounts::readCheckedList(msg, msg->getU16(), 7, [&] {
            CyclopediaTargetDamage t;
            t.name = msg->getString();
            t.value = msg->getDouble();
            return t;
        });
        s.damageElements = readElementValues(msg);
        s.offensiveRuneDamage = msg->getDouble();
        s.autoAttackDamage = msg->getDouble();
        s.critDamageElements = readElementValues(msg);
        s.critDamageOffensiveRunes = msg->getDouble();
        s.critDamageAutoAttack = msg->getDouble();
        s.lifeGainHit = msg->getU16();
        s.manaGainHit = msg->getU16();
        s.lifeGainKill = msg->getU16();
        s.manaGainKill = msg->getU16();
        // The three lists have the same layout, so swapping two of these lines would still parse
        // and would silently exchange their contents.
        s.extraDamageSkills = readSkillBonuses(msg);
        s.extraDamageSpells = readSkillBonuses(msg);
        s.extraHealingSpells = readSkillBonuses(msg);
    }
    // 1521 lies above 1510, so these fields always come after the wide block and never directly
    // after the weapon accuracy.
    if (client >= HighHealthDamageVersion) {
        s.damageHighHp = msg->getDouble();
        s.damageLowHp = msg->getDouble();
        s.armorPenetration = msg->getDouble();
        s.elementalPierce = readElementValues(msg);
    }
    g_game.processCyclopediaCharacterOffenceStats(s);
}

void readDefenceStats(const InputMessagePtr& msg)
{
    CyclopediaCharacterDefenceStats s;
    s.dodgeTotal = msg->getDouble();
    s.dodgeBase = msg->getDouble();
    s.dodgeBonus = msg->getDouble();
    // This double lies between the bonus and the wheel share and has no place in the record. The
    // miscellaneous statistics send the dodge values without such a gap, so the two sequences
    // cannot share one reader.
    msg->getDouble();
    s.dodgeWheel = msg->getDouble();
    s.magicShieldCapacity = msg->getU32();
    s.magicShieldCapacityFlat = msg->getU16();
    s.magicShieldCapacityPercent = msg->getDouble();
    s.reflectPhysical = msg->getU16();
    s.armor = msg->getU16();
    // With the feature a further 16-bit value stands between armour and defence. It is dropped,
    // but leaving it unread would make it the defence and move the fields after it by two bytes.
    if (cyclopediaHas(Lmr::FeatureMonk))
        msg->getU16();
    s.defense = msg->getU16();
    s.defenseEquipment = msg->getU16();
    s.defenseSkillType = msg->getU8();
    s.shieldingSkill = msg->getU16();
    s.defenseWheel = msg->getU16();
    msg->getU16();
    s.mitigation = msg->getDouble();
    s.mitigationBase = msg->getDouble();
    s.mitigationEquipment = msg->getDouble();
    s.mitigationShield = msg->getDouble();
    s.mitigationWheel = msg->getDouble();
    s.mitigationCombatTactics = msg->getDouble();
    // Entries of another marker are the marker alone.
    const size_t count = protocolcounts::requireCount(msg->getU8(), msg, 1);
    for (size_t i = 0; i < count; ++i) {
        // The marker decides the length of an entry: 7 bytes for marker 4, otherwise 1. A count of
        // 3 with the markers 4, 0, 4 consumes 7 + 1 + 7 = 15 bytes and gives two resistances. The
        // result can therefore be shorter than the count, which was checked with the smaller size.
        if (msg->getU8() != 4)
            continue;
        CyclopediaElementValue v;
        v.element = msg->getU8();
        v.value = msg->getDouble();
        s.resistances.push_back(v);
    }
    g_game.processCyclopediaCharacterDefenceStats(s);
}

// Momentum, dodge and reflection come first, each as a total followed by its shares, with one
// dropped double after the momentum values. Two buff lists and three augment lists end the
// message; lists of one kind are told apart only by the order of the calls.
void readMiscStats(const InputMessagePtr& msg)
{
    CyclopediaCharacterMiscStats s;
    s.momentumTotal = msg->getDouble();
    s.momentumBase = msg->getDouble();
    s.momentumBonus = msg->getDouble();
    s.momentumWheel = msg->getDouble();
    msg->getDouble();
    s.dodgeTotal = msg->getDouble();
    s.dodgeBase = msg->getDouble();
    s.dodgeBonus = msg->getDouble();
    s.dodgeWheel = msg->getDouble();
    s.damageReflectionTotal = msg->getDouble();
    s.damageReflectionBase = msg->getDouble();
    s.damageReflectionBonus = msg->getDouble();
    s.haveBlesses = msg->getU8();
    s.totalBlesses = msg->getU8();
    s.concoctions = readTimedBuffs(msg);
    s.activeFoods = readTimedBuffs(msg);
    s.weaponProficiencyAugments = readAugments(msg);
    s.wheelAugments = readAugments(msg);
    s.equippedAugments = readAugments(msg);
    g_game.processCyclopediaCharacterMiscStats(s);
}

} // namespace cyclopediawire

namespace protocolreaders {

// Each reads its whole message before it raises its one event; a selector of unknown
// layout logs a warning and drops the rest of the network message.

namespace {

// Shared by the character info page and the inspection window, which carry the same body after
// different heads. The caller reads the item count and passes it in, so the stream must stand at
// the first item. The inspection type is set to 3 here whatever the caller read.
PlayerInspection readPlayerInspection(const InputMessagePtr& msg, uint8_t itemCount, uint32_t creatureId)
{
    namespace cw = cyclopediawire;
    PlayerInspection inspection;
    inspection.inspectionType = 3;
    inspection.creatureId = creatureId;
    // Slot, name, an item id, imbuement and description counts.
    inspection.inventoryItems = protocolcounts::readCheckedList(msg, itemCount, 7, [&] {
        InspectionItem item;
        item.slot = msg->getU8();
        item.name = msg->getString();
        item.item = getItem(msg);
        item.imbuements = cw::readImbuementIds(msg);
        item.descriptions = cw::readDescriptions(msg);
        return item;
    });
    inspection.playerName = msg->getString();
    inspection.outfit = getOutfit(msg, false);
    // The four extra looks are not part of what getOutfit reads in this call, so they are added
    // afterwards. They lie between the outfit and the descriptions, three 16-bit ids and then the
    // shader as a string.
    if (cw::cyclopediaHas(Lmr::FeatureOutfitWingsAndAuras)) {
        inspection.outfit.setWings(msg->getU16());
        inspection.outfit.setAura(msg->getU16());
        inspection.outfit.setEffect(msg->getU16());
        inspection.outfit.setShader(msg->getString());
    }
    inspection.playerDescriptions = cw::readDescriptions(msg);
    return inspection;
}

// The first byte selects the page and the second decides whether a page follows. If the second is
// not zero, the handler ends there without an event. Otherwise the chosen reader must consume its
// page exactly, as the next server message may follow in the same network message.
void parseCyclopediaCharacterInfo(ProtocolGame&, const InputMessagePtr& msg)
{
    namespace cw = cyclopediawire;
    const uint8_t kind = msg->getU8();
    if (msg->getU8() != 0)
        return;
    switch (kind) {
        // This page is read to its end but raises no event. The reads include the outfit and the
        // optional byte because those have no fixed place or length that could be jumped over.
        case 0: {
            msg->getString();
            msg->getString();
            msg->getU16();
            getOutfit(msg, false);
            msg->getU8();
            if (cw::cyclopediaHas(Lmr::FeatureTournamentCoins))
                msg->getU8();
            msg->getString();
            break;
        }
        case 1: cw::readGeneralStats(msg); break;
        case 2: cw::readCombatStats(msg); break;
        case 3: cw::readRecentDeaths(msg); break;
        case 4: cw::readRecentKills(msg); break;
        // Kinds 5 and 12 have no bytes after the two at the start. They need their own cases
        // because the default would log a warning and throw away the messages behind them.
        case 5: break;
        case 6: {
            // The five lists look alike on the wire, so their order decides where the items are
            // shown. Only the third, the stash, is read with the rule that leaves out unknown ids.
            CyclopediaCharacterItemSummary summary;
            summary.inventory = cw::readSummaryList(msg, false);
            summary.store = cw::readSummaryList(msg, false);
            summary.stash = cw::readSummaryList(msg, true);
            summary.depot = cw::readSummaryList(msg, false);
            summary.inbox = cw::readSummaryList(msg, false);
            g_game.processCyclopediaCharacterItemSummary(summary);
            break;
        }
        case 7: cw::readAppearances(msg); break;
        case 8: cw::readStoreSummary(msg); break;
        case 9: {
            const uint8_t itemCount = msg->getU8();
            // The count is stored in a variable first because the order in which function
            // arguments are evaluated is not fixed. This page names no creature, so the id passed
            // on is 0.
            g_game.processCyclopediaCharacterInspection(readPlayerInspection(msg, itemCount, 0));
            break;
        }
        case 10: cw::readBadges(msg); break;
        case 11: cw::skipTitles(msg); break;
        case 12: break;
        case 13: cw::readOffenceStats(msg); break;
        case 14: cw::readDefenceStats(msg); break;
        case 15: cw::readMiscStats(msg); break;
        default:
            g_logger.warning(
                "ProtocolGame::parseCyclopediaCharacterInfo: opcode 0xDA with unknown kind {}; the rest of "
                "the message is skipped",
                kind);
            cw::cyclopediaDropRest(msg);
            break;
    }
}

void parseInspectionList(ProtocolGame&, const InputMessagePtr& msg)
{
    namespace cw = cyclopediawire;
    const uint8_t playerFlag = msg->getU8();
    const uint8_t inspectionType = msg->getU8();
    const uint32_t id = msg->getU32();
    // Both layouts have a byte right after the id: here it is the item count, in the item layout
    // below it is dropped. The inspection type read above is not used for a player, since the
    // shared reader sets its own.
    if (playerFlag == 1) {
        const uint8_t itemCount = msg->getU8();
        const PlayerInspection inspection = readPlayerInspection(msg, itemCount, id);
        gameevents::raise("onParseCharacterInspection", inspection);
        return;
    }
    ItemDetail detail;
    detail.inspectionType = inspectionType;
    detail.creatureId = id;
    msg->getU8();
    detail.name = msg->getString();
    detail.item = getItem(msg);
    // From the name on, an item is laid out as in the player inspection, but without a slot and
    // without a count. Imbuements must be read before descriptions, as both lists start with a
    // bare count byte.
    detail.imbuements = cw::readImbuementIds(msg);
    detail.descriptions = cw::readDescriptions(msg);
    g_game.processItemDetail(detail);
}

void parseInspectionState(ProtocolGame&, const InputMessagePtr& msg)
{
    // Both values are read into variables before the call. As direct arguments they could be read
    // in either order, which would mix up the four-byte id and the one-byte state.
    const uint32_t id = msg->getU32();
    const uint8_t state = msg->getU8();
    g_game.processInspectionState(id, state);
}

void parseCyclopediaTracker(ProtocolGame&, const InputMessagePtr& msg)
{
    namespace cw = cyclopediawire;
    // For clients before 1320 no byte is consumed and the type is reported as 0, so listeners get
    // the same arguments for both layouts. The first byte of such a message is then already the
    // entry count.
    const uint8_t type = g_game.getClientVersion() >= TypedTrackerVersion ? msg->getU8() : 0;
    const std::vector<std::tuple<uint16_t, uint32_t, uint16_t, uint16_t, uint16_t, uint8_t>> entries =
        protocolcounts::readCheckedList(msg, msg->getU8(), 13, [&] {
            const uint16_t race = msg->getU16();
            const uint32_t value = msg->getU32();
            const uint16_t a = msg->getU16();
            const uint16_t b = msg->getU16();
            const uint16_t c = msg->getU16();
            return std::tuple{race, value, a, b, c, msg->getU8()};
        });
    gameevents::raise("onParseCyclopediaTracker", type, entries);
}

} // namespace

} // namespace protocolreaders

// ---- the reader table ----

void registerCyclopediaReaders(ServerReaderTable& table)
{
    table.add(ServerOpcode::InspectionList, &protocolreaders::parseInspectionList);
    table.add(ServerOpcode::InspectionState, &protocolreaders::parseInspectionState);
    table.add(ServerOpcode::CyclopediaTracker, &protocolreaders::parseCyclopediaTracker);
    table.add(ServerOpcode::CyclopediaCharacterInfo, &protocolreaders::parseCyclopediaCharacterInfo);
}
