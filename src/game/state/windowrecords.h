/*
 * Turns one field list per struct into data members and a constexpr list of Lua keys, so filling a
 * record and showing it stay in step. A handler sets members; recordfields::push then walks the
 * list twice, once in shownCount to size the table and once to set the keys. The conditions in
 * when(...) run on both walks, so what they read must not change in between. They hide only a key:
 * the member still exists and can be set whatever the condition says. Store conditions read the
 * offer's type, its parent or page name, and the client version through compactStoreOffers().
 */
#pragma once

// Plain records of the store, bestiary, bosstiary, cyclopedia, blessing, daily-reward,
// soulseal, party-analyser and NPC-chat windows: the protocol handlers fill them and the game
// hands them to Lua as event arguments (their tables: windowrecordcasts.h). Value types, no
// behaviour; each record's RECORD(...) names its fields once, writing the members and the list
// of their Lua keys (recordlayout.h): a new field is one line there.

// Each RECORD keeps one field a line: clang-format would pack the fields.
// clang-format off

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/declarations.h"
#include "game/state/recordlayout.h"
#include "game/things/outfit.h"

// ---- store ----

struct StoreBanner
{
    // The order of entries is also the order of the members, so moving a line shifts any
    // positional initialiser, and neighbours of similar integer types would swap values without a
    // compile error. Append or reorder with the code that builds the record in view.
    RECORD(StoreBanner,
        field(std::string, image),
        field(uint8_t, bannerType),
        field(uint32_t, offerId),
        field(uint8_t, unknownByte1),
        field(uint8_t, unknownByte2))
};

// Nested by value in StoreHomeOffer, where it becomes a table of its own under "outfit".
// StoreOffer does the opposite and keeps its four colours flat, under outfitHead to outfitFeet, so
// a script cannot read both kinds of offer the same way.
struct StoreLookColors
{
    RECORD(StoreLookColors,
        field(uint8_t, lookHead),
        field(uint8_t, lookBody),
        field(uint8_t, lookLegs),
        field(uint8_t, lookFeet))
};

// True from client version 1310 on: store offers then carry "configurable" instead of their own
// price and state, and sub-offers no longer carry names, icons and parents. Reads the game's
// version at the time of the call (defined with the store's pushes).
bool compactStoreOffers();

// The offer types that carry their own fields.
enum StoreOfferType : uint8_t {
    // Zero is also what a value-initialised type holds, so an offer whose type was never set
    // counts as an icon offer and shows "icon" with empty text. The enum is unscoped, which lets
    // the conditions compare it with the uint8_t member without a cast.
    StoreOfferIcon = 0,
    StoreOfferMount = 1,
    StoreOfferOutfit = 2,
    StoreOfferItem = 3,
    // Tested by StoreOffer alone. A home offer of this type matches none of the type groups and
    // shows just the common keys, as does any value above 4.
    StoreOfferHireling = 4,
};

// An offer of the store's home page; the fields after "type" that the type does not name are
// left out of its table.
struct StoreHomeOffer
{
    // Fifteen keys are common to every type. An icon, mount or item offer adds one, giving 16, and
    // an outfit offer adds sexId and the nested outfit, giving 17. The type-specific keys differ
    // from StoreOffer's: mountClientId and itemType here, mountId and itemId there. A condition
    // must not contain a comma outside parentheses, since braces do not shield it from the macro.
    RECORD(StoreHomeOffer,
        field(std::string, name),
        field(uint8_t, unknownByte),
        field(uint32_t, id),
        field(uint16_t, unknownU16),
        field(uint32_t, price),
        field(uint8_t, coinType),
        field(uint16_t, disabledReasonIndex),
        field(uint8_t, unknownByte2),
        field(uint8_t, type),
        when([](const StoreHomeOffer& o) { return o.type == StoreOfferIcon; },
            field(std::string, icon)),
        when([](const StoreHomeOffer& o) { return o.type == StoreOfferMount; },
            field(uint16_t, mountClientId)),
        when([](const StoreHomeOffer& o) { return o.type == StoreOfferItem; },
            field(uint16_t, itemType)),
        when([](const StoreHomeOffer& o) { return o.type == StoreOfferOutfit; },
            field(uint16_t, sexId), // with the colours
            field(StoreLookColors, outfit)),
        field(uint8_t, tryOnType),
        field(uint16_t, collection),
        field(uint16_t, popularityScore),
        field(uint32_t, stateNewUntil),
        field(uint8_t, userConfiguration),
        field(uint16_t, productsCapacity))
};

// A sub-offer does not know its offer, so its shape can depend only on its own fields and on the
// global client version. Offer and sub-offers ask the same function and so agree within one push.
struct StoreSubOffer
{
    // Shows 14 keys at version 1309 and 10 at 1310, where the last group drops out. The disabled
    // reasons are shown even when disabled is false, as 0 if never set. reasonIdDisable is a
    // number here, while StoreOffer has text under the same key.
    RECORD(StoreSubOffer,
        field(uint32_t, id),
        field(uint16_t, count),
        field(uint32_t, price),
        field(uint8_t, coinType),
        field(bool, disabled),
        field(uint16_t, disabledReason),
        field(uint16_t, reasonIdDisable),
        field(uint8_t, state),
        field(uint32_t, validUntil),
        field(uint32_t, basePrice),
        when([](const StoreSubOffer&) { return !compactStoreOffers(); },
            field(std::string, name),
            field(std::string, description),
            field(std::vector<std::string>, icons),
            field(std::string, parent)))
};

// A store offer. Clients from 1310 on carry "configurable"; older ones the description, id,
// price, state, base price and disabled state of the offer itself.
struct StoreOffer
{
    // The version picks one of two complementary groups, then type adds its own keys. At 1310 an
    // outfit offer (type 2) shows 14: name, subOffers, configurable, type, outfitId, four colours
    // and the five closing fields. At 1309 a disabled icon offer shows 16, among them
    // reasonIdDisable. That inner group is reached only when the outer condition holds, so from
    // 1310 on disabled has no effect on the table. The shape follows the version at push time, not
    // the one in force when the record was filled.
    RECORD(StoreOffer,
        field(std::string, name),
        field(std::vector<StoreSubOffer>, subOffers),
        when([](const StoreOffer&) { return compactStoreOffers(); },
            field(bool, configurable)),
        when([](const StoreOffer&) { return !compactStoreOffers(); },
            field(std::string, description),
            field(uint32_t, id),
            field(uint32_t, price),
            field(uint8_t, state),
            field(uint32_t, basePrice),
            field(bool, disabled),
            when([](const StoreOffer& o) { return o.disabled; },
                field(std::string, reasonIdDisable))),
        field(uint8_t, type),
        when([](const StoreOffer& o) { return o.type == StoreOfferIcon; },
            field(std::string, icon)),
        when([](const StoreOffer& o) { return o.type == StoreOfferMount; },
            field(uint16_t, mountId)),
        when([](const StoreOffer& o) { return o.type == StoreOfferItem; },
            field(uint16_t, itemId)),
        when([](const StoreOffer& o) { return o.type == StoreOfferOutfit; },
            field(uint16_t, outfitId)),
        when([](const StoreOffer& o) { return o.type == StoreOfferHireling; },
            field(uint8_t, sex),
            field(uint16_t, maleOutfitId),
            field(uint16_t, femaleOutfitId)),
        when([](const StoreOffer& o) { return o.type == StoreOfferOutfit || o.type == StoreOfferHireling; },
            field(uint8_t, outfitHead),
            field(uint8_t, outfitBody),
            field(uint8_t, outfitLegs),
            field(uint8_t, outfitFeet)),
        field(uint8_t, tryOnType),
        field(uint16_t, collection),
        field(uint16_t, popularityScore),
        field(uint32_t, stateNewUntil),
        field(uint16_t, productsCapacity))
};

// A store category; only top-level ones (no parent name) list their sub-categories.
struct StoreCategory
{
    // The two conditions on parent are complements, so "subCategories" is set exactly once for
    // every category: from the member for a top-level one (4 keys), from the computed empty list
    // for a child (5 keys, with "parent"). The computed function returns a temporary; the walk
    // binds it to a const reference, which keeps it alive until the visit ends. The record may
    // hold a vector of its own type because std::vector accepts an element type that is still
    // incomplete.
    RECORD(StoreCategory,
        field(std::string, name),
        when([](const StoreCategory& c) { return !c.parent.empty(); },
            field(std::string, parent)),
        field(uint8_t, state),
        field(std::vector<std::string>, icons),
        when([](const StoreCategory& c) { return c.parent.empty(); },
            field(std::vector<StoreCategory>, subCategories)),
        // The store nests categories one level deep: a sub-category's own list is not shown.
        when([](const StoreCategory& c) { return !c.parent.empty(); },
            computed("subCategories", [](const StoreCategory&) { return std::vector<StoreCategory>(); })))
};

// One page of store offers. The page named "Home" shows homeOffers and banners; every other
// page shows offers, and "Search" tells whether the results were cut.
struct StoreOffersData
{
    // Two members share the key "offers", and their conditions are exact opposites, so only one is
    // shown. If both held, the later entry would overwrite the earlier and shownCount would count
    // the key twice. The comparison is case-sensitive: "home" is an ordinary page. "Home" gives 7
    // keys, "Search" 6 and any other page 5. Filling the list that does not match categoryName has
    // no visible effect.
    RECORD(StoreOffersData,
        field(std::string, categoryName),
        field(uint32_t, redirectId),
        field(std::vector<std::string>, menuFilter),
        field(std::vector<std::string>, disableReasons),
        when([](const StoreOffersData& d) { return d.categoryName == "Home"; },
            field(std::vector<StoreHomeOffer>, homeOffers, "offers")),
        when([](const StoreOffersData& d) { return d.categoryName != "Home"; },
            field(std::vector<StoreOffer>, offers)),
        when([](const StoreOffersData& d) { return d.categoryName == "Home"; },
            field(std::vector<StoreBanner>, banners),
            field(uint8_t, bannerDelay)),
        when([](const StoreOffersData& d) { return d.categoryName == "Search"; },
            field(bool, tooManyResults)))
};

// ---- bestiary and charms ----

struct CharmData
{
    // Every key is shown whether or not the charm is unlocked or assigned, so raceId and
    // removeRuneCost read 0 when the handler left them alone. Scripts should test the flags before
    // using them. The member is assigned, but its key is "asignedStatus", with one s.
    RECORD(CharmData,
        field(uint8_t, id),
        field(std::string, name),
        field(std::string, description),
        field(uint16_t, unlockPrice),
        field(bool, unlocked),
        field(bool, assigned, "asignedStatus"),
        field(uint16_t, raceId),
        field(uint32_t, removeRuneCost),
        field(uint8_t, availableCharmSlots),
        field(uint8_t, tier))
};

// Holds the charms as nested records and the finished monsters as bare ids, so only the former
// become tables of keys.
struct BestiaryCharmsData
{
    // availableCharmSlots exists here and in each CharmData as separate values; nothing in the
    // records keeps the two equal.
    RECORD(BestiaryCharmsData,
        field(uint32_t, points),
        field(uint64_t, resetAllCharmsCost),
        field(uint8_t, availableCharmSlots),
        field(std::vector<CharmData>, charms),
        field(std::vector<uint16_t>, finishedMonsters))
};

struct BestiaryLootItem
{
    // Only this record uses the key "diffculty"; BestiaryMonsterData shows its own difficulty
    // under the normal spelling. Lua gives nil for a key that is not there, so a corrected
    // spelling here would fail quietly in the scripts.
    RECORD(BestiaryLootItem,
        field(uint16_t, itemId),
        field(uint8_t, difficulty, "diffculty"),
        field(uint8_t, specialEvent),
        field(std::string, name),
        field(uint8_t, amount))
};

// A monster's bestiary page: what the player's knowledge level shows of it.
struct BestiaryMonsterData
{
    // The groups add up: 12 keys below level 2, 19 at level 2 and 21 from level 3. combat is a map
    // shown as an array, so values for elements 0 and 2 land at indexes 1 and 3, with a hole at 2.
    // With holes, Lua's length operator and ipairs do not reliably reach every element. An empty
    // map still gives an empty table under "combat".
    RECORD(BestiaryMonsterData,
        field(uint16_t, id),
        field(std::string, className, "class"),
        field(uint8_t, currentLevel),
        field(uint16_t, animusMasteryPoints, "AnimusMasteryPoints"),
        field(uint16_t, animusMasteryBonus, "AnimusMasteryBonus"),
        field(uint32_t, killCounter),
        field(uint16_t, thirdDifficulty),
        field(uint16_t, secondUnlock),
        field(uint16_t, lastProgressKillCount),
        field(uint8_t, difficulty),
        field(uint8_t, occurrence, "ocorrence"),
        field(std::vector<BestiaryLootItem>, loot),
        when([](const BestiaryMonsterData& d) { return d.currentLevel >= 2; },
            field(uint16_t, charmValue),
            field(uint8_t, attackMode),
            field(uint32_t, maxHealth),
            field(uint32_t, experience),
            field(uint16_t, speed),
            field(uint16_t, armor),
            field(double, mitigation)),
        // Combat values by element.
        when([](const BestiaryMonsterData& d) { return d.currentLevel >= 3; },
            indexed(uint8_t, uint16_t, combat),
            field(std::string, location)))
};

// A short row for lists of monsters, unlike BestiaryMonsterData, which has the full page.
struct BestiaryOverviewMonster
{
    // The key here is "occurrence", while the full monster page uses "ocorrence" for its member of
    // the same name. The two cannot share a reader in Lua without handling both spellings.
    RECORD(BestiaryOverviewMonster,
        field(uint16_t, id),
        field(uint8_t, currentLevel),
        field(uint8_t, occurrence),
        field(uint16_t, creatureAnimusMasteryBonus))
};

// One bestiary class.
struct BestiaryRaceData
{
    // Comments between the entries are harmless, because the preprocessor removes them before it
    // expands the macro.
    RECORD(BestiaryRaceData,
        field(uint16_t, race), // the class's index
        field(std::string, bestClass),
        field(uint16_t, count),
        field(uint16_t, unlockedCount))
};

// ---- bosstiary ----

struct BossCooldown
{
    // cooldownTime is 64 bits wide, so handlers must not narrow it through a 32-bit variable on
    // the way in.
    RECORD(BossCooldown,
        field(uint32_t, bossRaceId),
        field(uint64_t, cooldownTime))
};

// One boss's progress, identified by raceId; the slots window refers to bosses under bossId and
// boostedBossId keys instead.
struct BosstiaryInfo
{
    // isTrackerActived is an integer, not a bool. Lua treats the number 0 as true, so scripts have
    // to compare it with a number and not test it bare.
    RECORD(BosstiaryInfo,
        field(uint32_t, raceId),
        field(uint8_t, category),
        field(uint32_t, kills),
        field(uint8_t, isTrackerActived))
};

// Must be defined before BosstiarySlotsData, because std::optional stores its value in place and
// needs the complete type.
struct BosstiarySlot
{
    // Carries no boss id: the id is kept beside the slot in BosstiarySlotsData, so both have to be
    // read together.
    RECORD(BosstiarySlot,
        field(uint8_t, bossRace),
        field(uint32_t, killCount),
        field(uint16_t, lootBonus),
        field(uint8_t, killBonus),
        field(uint8_t, bossRaceRepeat),
        field(uint32_t, removePrice),
        field(uint8_t, inactive))
};

// One element of the list bossesUnlockedData; bossRace has the same key and width as in
// BosstiarySlot.
struct BosstiaryUnlockedBoss
{
    RECORD(BosstiaryUnlockedBoss,
        field(uint32_t, bossId),
        field(uint8_t, bossRace))
};

// The boss slots window; a slot without data has no table.
struct BosstiarySlotsData
{
    // The key of a slot depends on its std::optional alone, not on the unlocked flag next to it.
    // With all three slots empty the table has 12 keys, with all filled 15. A handler must
    // therefore engage the optional to show a slot, even if every figure in it is 0. The walk
    // passes on the contained record, so Lua sees a plain nested table. bossesUnlockedData is
    // shown even when bossesUnlocked is false.
    RECORD(BosstiarySlotsData,
        field(uint32_t, playerPoints),
        field(uint32_t, totalPointsNextBonus),
        field(uint16_t, currentBonus),
        field(uint16_t, nextBonus),
        field(bool, isSlotOneUnlocked),
        field(uint32_t, bossIdSlotOne),
        field(std::optional<BosstiarySlot>, slotOneData),
        field(bool, isSlotTwoUnlocked),
        field(uint32_t, bossIdSlotTwo),
        field(std::optional<BosstiarySlot>, slotTwoData),
        field(bool, isTodaySlotUnlocked),
        field(uint32_t, boostedBossId),
        field(std::optional<BosstiarySlot>, todaySlotData),
        field(bool, bossesUnlocked),
        field(std::vector<BosstiaryUnlockedBoss>, bossesUnlockedData))
};

// ---- cyclopedia: character pages and inspection ----

struct CyclopediaOutfit
{
    // isCurrent is a 32-bit integer here and in the mount and familiar records. Lua takes 0 as
    // true, so a script must compare the value.
    RECORD(CyclopediaOutfit,
        field(uint16_t, lookType),
        field(std::string, name),
        field(uint8_t, addons),
        field(uint8_t, type),
        field(uint32_t, isCurrent))
};

struct CyclopediaMount
{
    // Identified by mountId, where outfits and familiars use lookType, and without addons.
    RECORD(CyclopediaMount,
        field(uint16_t, mountId),
        field(std::string, name),
        field(uint8_t, type),
        field(uint32_t, isCurrent))
};

struct CyclopediaFamiliar
{
    RECORD(CyclopediaFamiliar,
        field(uint16_t, lookType),
        field(std::string, name),
        field(uint8_t, type),
        field(uint32_t, isCurrent))
};

struct CyclopediaAppearanceColors
{
    // The first four keys match StoreLookColors; the mount's four colours are added flat beside
    // them, not in a nested table.
    RECORD(CyclopediaAppearanceColors,
        field(uint8_t, lookHead),
        field(uint8_t, lookBody),
        field(uint8_t, lookLegs),
        field(uint8_t, lookFeet),
        field(uint8_t, lookMountHead),
        field(uint8_t, lookMountBody),
        field(uint8_t, lookMountLegs),
        field(uint8_t, lookMountFeet))
};

struct CyclopediaCharacterGeneralStats
{
    // Three members are shown under other spellings: experience as "xperiencee", and the two
    // xpBoost members with a capital X. Renaming a member whose entry has no third argument also
    // renames its Lua key, while these three keep their keys.
    RECORD(CyclopediaCharacterGeneralStats,
        field(uint64_t, experience, "xperiencee"),
        field(uint16_t, level),
        field(uint16_t, levelPercent),
        field(uint16_t, baseExpGain),
        field(uint16_t, lowLevelExpBonus),
        field(uint16_t, xpBoostPercent, "XpBoostPercent"),
        field(uint16_t, staminaExpBonus),
        field(uint16_t, xpBoostBonusRemainingTime, "XpBoostBonusRemainingTime"),
        field(uint8_t, canBuyXpBoost),
        field(uint32_t, health),
        field(uint32_t, maxHealth),
        field(uint32_t, mana),
        field(uint32_t, maxMana),
        field(uint8_t, soul),
        field(uint16_t, staminaMinutes),
        field(uint16_t, regenerationCondition),
        field(uint16_t, offlineTrainingTime),
        field(uint16_t, speed),
        field(uint16_t, baseSpeed),
        field(uint32_t, capacity),
        field(uint32_t, baseCapacity),
        field(uint32_t, freeCapacity),
        field(uint16_t, magicLevel),
        field(uint16_t, baseMagicLevel),
        field(uint16_t, loyaltyMagicLevel),
        field(uint16_t, magicLevelPercent))
};

struct CyclopediaCharacterCombatStats
{
    // weaponElementDamage is a uint8_t here but a double in CyclopediaCharacterOffenceStats under
    // the same key, so values meant for one record may not fit the other.
    RECORD(CyclopediaCharacterCombatStats,
        field(uint8_t, weaponElement),
        field(uint16_t, weaponMaxHitChance),
        field(uint8_t, weaponElementDamage),
        field(uint8_t, weaponElementType),
        field(uint16_t, defense),
        field(uint16_t, armor),
        field(uint8_t, haveBlessings))
};

// A value per combat element (resistances, element damages, pierce).
struct CyclopediaElementValue
{
    // Used in lists, so the element is stated in each entry and not implied by its index, as it is
    // in BestiaryMonsterData's combat. Order and duplicates stay as the handler added them, and
    // finding one element means searching the list.
    RECORD(CyclopediaElementValue,
        field(uint8_t, element),
        field(double, value))
};

struct CyclopediaCharacterDefenceStats
{
    // Totals are stored, not derived: dodgeTotal does not follow from dodgeBase, dodgeBonus and
    // dodgeWheel, and mitigation does not follow from its parts. The handler has to set each one,
    // and a field it skips reads 0 in Lua.
    RECORD(CyclopediaCharacterDefenceStats,
        field(double, dodgeTotal),
        field(double, dodgeBase),
        field(double, dodgeBonus),
        field(double, dodgeWheel),
        field(uint32_t, magicShieldCapacity),
        field(uint16_t, magicShieldCapacityFlat),
        field(double, magicShieldCapacityPercent),
        field(uint16_t, reflectPhysical),
        field(uint16_t, armor),
        field(uint16_t, defense),
        field(uint16_t, defenseEquipment),
        field(uint8_t, defenseSkillType),
        field(uint16_t, shieldingSkill),
        field(uint16_t, defenseWheel),
        field(double, mitigation),
        field(double, mitigationBase),
        field(double, mitigationEquipment),
        field(double, mitigationShield),
        field(double, mitigationWheel),
        field(double, mitigationCombatTactics),
        field(std::vector<CyclopediaElementValue>, resistances))
};

// A concoction or food still running.
struct CyclopediaTimedBuff
{
    // Serves both concoctions and activeFoods; only the list an entry is in tells which it is.
    RECORD(CyclopediaTimedBuff,
        field(uint16_t, id),
        field(uint32_t, duration))
};

struct CyclopediaAugment
{
    // The entry does not say where the augment comes from. That is known only from which of the
    // three lists in CyclopediaCharacterMiscStats holds it, so merging the lists would lose it.
    RECORD(CyclopediaAugment,
        field(uint16_t, spellId),
        field(uint8_t, type),
        field(double, value))
};

struct CyclopediaCharacterMiscStats
{
    // The four dodge fields repeat those of CyclopediaCharacterDefenceStats as independent copies,
    // so setting one record leaves the other at 0.
    RECORD(CyclopediaCharacterMiscStats,
        field(double, momentumTotal),
        field(double, momentumBase),
        field(double, momentumBonus),
        field(double, momentumWheel),
        field(double, dodgeTotal),
        field(double, dodgeBase),
        field(double, dodgeBonus),
        field(double, dodgeWheel),
        field(double, damageReflectionTotal),
        field(double, damageReflectionBase),
        field(double, damageReflectionBonus),
        field(uint8_t, haveBlesses),
        field(uint8_t, totalBlesses),
        field(std::vector<CyclopediaTimedBuff>, concoctions),
        field(std::vector<CyclopediaTimedBuff>, activeFoods),
        field(std::vector<CyclopediaAugment>, weaponProficiencyAugments),
        field(std::vector<CyclopediaAugment>, wheelAugments),
        field(std::vector<CyclopediaAugment>, equippedAugments))
};

struct CyclopediaAccuracy
{
    RECORD(CyclopediaAccuracy,
        field(uint8_t, range),
        field(double, chance))
};

struct CyclopediaTargetDamage
{
    RECORD(CyclopediaTargetDamage,
        field(std::string, name),
        field(double, value))
};

struct CyclopediaSkillBonus
{
    // Shared by the skill and spell lists of the offence page, so skillId is the key even for
    // entries in the spell lists.
    RECORD(CyclopediaSkillBonus,
        field(uint8_t, skillId),
        field(double, valueA),
        field(double, valueB))
};

struct CyclopediaCharacterOffenceStats
{
    // The widest record here, with 60 entries against the limit of 85 for one RECORD. Four
    // Equipment members are shown with the spelling "Equipament", and the rest under their own
    // names. Lists that stay empty still have their key, so a script finds a table there and not
    // nil.
    RECORD(CyclopediaCharacterOffenceStats,
        field(double, critChanceTotal),
        field(double, critChanceEquipment, "critChanceEquipament"),
        field(double, critChanceFlat),
        field(double, critChanceImbuement),
        field(double, critChanceWheel),
        field(double, critChanceConcoction),
        field(double, critDamageTotal),
        field(double, critDamageEquipment, "critDamageEquipament"),
        field(double, critDamageFlat),
        field(double, critDamageImbuement),
        field(double, critDamageWheel),
        field(double, critDamageConcoction),
        field(double, lifeLeechTotal),
        field(double, lifeLeechEquipment, "lifeLeechEquipament"),
        field(double, lifeLeechImbuement),
        field(double, lifeLeechWheel),
        field(double, lifeLeechEventBonus),
        field(double, manaLeechTotal),
        field(double, manaLeechEquipment, "manaLeechEquipament"),
        field(double, manaLeechImbuement),
        field(double, manaLeechWheel),
        field(double, manaLeechEventBonus),
        field(double, onslaught),
        field(double, onslaughtBase),
        field(double, onslaughtBonus),
        field(double, onslaughtEventBonus),
        field(double, cleavePercent),
        field(std::vector<uint16_t>, perfectShotDamage),
        field(uint16_t, flatDamage),
        field(uint16_t, flatDamageBase),
        field(uint16_t, flatDamageWheel),
        field(uint16_t, weaponAttack),
        field(uint16_t, weaponFlatModifier),
        field(uint16_t, weaponDamage),
        field(uint8_t, weaponSkillType),
        field(uint16_t, weaponSkillLevel),
        field(uint16_t, weaponSkillModifier),
        field(uint8_t, weaponElement),
        field(double, weaponElementDamage),
        field(uint8_t, weaponElementType),
        field(std::vector<CyclopediaAccuracy>, weaponAccuracy),
        field(double, damagePowerfulFoes),
        field(std::vector<CyclopediaTargetDamage>, damageSpecificTargets),
        field(std::vector<CyclopediaElementValue>, damageElements),
        field(double, offensiveRuneDamage),
        field(double, autoAttackDamage),
        field(std::vector<CyclopediaElementValue>, critDamageElements),
        field(double, critDamageOffensiveRunes),
        field(double, critDamageAutoAttack),
        field(uint16_t, lifeGainHit),
        field(uint16_t, manaGainHit),
        field(uint16_t, lifeGainKill),
        field(uint16_t, manaGainKill),
        field(std::vector<CyclopediaSkillBonus>, extraDamageSkills),
        field(std::vector<CyclopediaSkillBonus>, extraDamageSpells),
        field(std::vector<CyclopediaSkillBonus>, extraHealingSpells),
        field(double, damageHighHp),
        field(double, damageLowHp),
        field(double, armorPenetration),
        field(std::vector<CyclopediaElementValue>, elementalPierce))
};

// A line of an inspection: a label and its text.
struct InspectionDescription
{
    // Kept as a list of pairs, not a map, so the order of the lines survives and a label may occur
    // twice.
    RECORD(InspectionDescription,
        field(std::string, key),
        field(std::string, value))
};

// An item of an inspected character; the handlers always set the item.
struct InspectionItem
{
    // item has neither a condition nor a std::optional round it, so the walk passes it to its
    // conversion whatever it holds. Leaving it unset does not drop the key the way an empty
    // bosstiary slot does.
    RECORD(InspectionItem,
        field(uint8_t, slot),
        field(std::string, name),
        field(ItemPtr, item),
        field(std::vector<uint16_t>, imbuements),
        field(std::vector<InspectionDescription>, descriptions))
};

struct PlayerInspection
{
    // Nests two levels: each inventory item brings its own descriptions, separate from
    // playerDescriptions. Outfit is held by value, which is why its full header is included above,
    // while the item pointers need only the declarations.
    RECORD(PlayerInspection,
        field(uint8_t, inspectionType),
        field(uint32_t, creatureId),
        field(std::vector<InspectionItem>, inventoryItems),
        field(std::string, playerName),
        field(Outfit, outfit),
        field(std::vector<InspectionDescription>, playerDescriptions))
};

// An inspected item; the handlers always set the item.
struct ItemDetail
{
    // Combines the inspectionType and creatureId of PlayerInspection with the item fields of
    // InspectionItem, except the slot.
    RECORD(ItemDetail,
        field(uint8_t, inspectionType),
        field(uint32_t, creatureId),
        field(std::string, name),
        field(ItemPtr, item),
        field(std::vector<uint16_t>, imbuements),
        field(std::vector<InspectionDescription>, descriptions))
};

struct ItemSummaryEntry
{
    RECORD(ItemSummaryEntry,
        field(uint16_t, itemId),
        field(uint8_t, tier),
        field(uint32_t, amount))
};

struct CyclopediaCharacterItemSummary
{
    // The five places stay separate lists and nothing merges them, so an item kept in several
    // places appears once or more in each. A total has to be summed over all five.
    RECORD(CyclopediaCharacterItemSummary,
        field(std::vector<ItemSummaryEntry>, inventory),
        field(std::vector<ItemSummaryEntry>, store),
        field(std::vector<ItemSummaryEntry>, stash),
        field(std::vector<ItemSummaryEntry>, depot),
        field(std::vector<ItemSummaryEntry>, inbox))
};

struct CyclopediaRecentDeath
{
    // The text key is "cause" here and "description" in CyclopediaRecentKill, which also adds a
    // status.
    RECORD(CyclopediaRecentDeath,
        field(uint32_t, timestamp),
        field(std::string, cause))
};

struct CyclopediaRecentKill
{
    RECORD(CyclopediaRecentKill,
        field(uint32_t, timestamp),
        field(std::string, description),
        field(uint8_t, status))
};

// ---- blessings, daily rewards, soulseals, party analyser, NPC chat ----

struct BlessEntry
{
    RECORD(BlessEntry,
        field(uint16_t, blessBitwise),
        field(uint8_t, playerBlessCount),
        field(uint8_t, store))
};

struct BlessLogEntry
{
    RECORD(BlessLogEntry,
        field(uint32_t, timestamp),
        field(uint8_t, colorMessage),
        field(std::string, historyMessage))
};

struct BlessDialogData
{
    // premium and promotion are integers, so a bare Lua test on them succeeds even for 0. The
    // record does not tie totalBless to the length of blesses.
    RECORD(BlessDialogData,
        field(uint8_t, totalBless),
        field(std::vector<BlessEntry>, blesses),
        field(uint8_t, premium),
        field(uint8_t, promotion),
        field(uint8_t, pvpMinXpLoss),
        field(uint8_t, pvpMaxXpLoss),
        field(uint8_t, pveExpLoss),
        field(uint8_t, equipPvpLoss),
        field(uint8_t, equipPveLoss),
        field(uint8_t, skull),
        field(uint8_t, aol),
        field(std::vector<BlessLogEntry>, logs))
};

struct DailyRewardSelectableItem
{
    RECORD(DailyRewardSelectableItem,
        field(uint16_t, itemId),
        field(std::string, name),
        field(uint32_t, weight))
};

struct DailyRewardBundleItem
{
    RECORD(DailyRewardBundleItem,
        field(uint8_t, bundleType),
        field(uint16_t, itemId),
        field(std::string, name),
        field(uint8_t, count))
};

struct DailyRewardRedeem
{
    // Both lists are shown whatever redeemMode holds, and the one not filled is simply empty. A
    // script that needs the mode must read redeemMode and not test whether a list exists.
    RECORD(DailyRewardRedeem,
        field(uint8_t, redeemMode),
        field(uint8_t, itemsToSelect),
        field(std::vector<DailyRewardSelectableItem>, selectableItems),
        field(std::vector<DailyRewardBundleItem>, bundleItems))
};

struct DailyRewardBonus
{
    RECORD(DailyRewardBonus,
        field(std::string, name),
        field(uint8_t, id))
};

struct DailyRewardData
{
    // Free and premium rewards have the same element type, so one Lua reader serves both. The
    // tables nest three deep: this record, a redeem entry, then its items.
    RECORD(DailyRewardData,
        field(uint8_t, days),
        field(std::vector<DailyRewardRedeem>, freeRewards),
        field(std::vector<DailyRewardRedeem>, premiumRewards),
        field(std::vector<DailyRewardBonus>, bonuses),
        field(uint8_t, maxUnlockableDragons))
};

struct SoulsealEntry
{
    RECORD(SoulsealEntry,
        field(std::string, name),
        field(uint16_t, raceId),
        field(uint16_t, soulsealPoints),
        field(uint8_t, category),
        field(bool, done),
        field(Outfit, outfit))
};

// A party member's figures of the party analyser.
struct PartyMemberData
{
    // The figures are unsigned 64-bit. Subtracting them in C++ wraps when the result is negative:
    // loot 100 minus supply 250 gives 18446744073709551466, not -150. Convert to a signed type
    // before working out a balance.
    RECORD(PartyMemberData,
        field(uint32_t, memberID),
        field(uint8_t, highlight),
        field(uint64_t, loot),
        field(uint64_t, supply),
        field(uint64_t, damage),
        field(uint64_t, healing))
};

struct PartyMemberName
{
    // Names travel apart from the figures. The shared memberID, spelt with a capital ID in both
    // records, is what joins a name to its PartyMemberData.
    RECORD(PartyMemberName,
        field(uint32_t, memberID),
        field(std::string, memberName))
};

struct NpcChatButton
{
    RECORD(NpcChatButton,
        field(uint16_t, id),
        field(std::string, text))
};

struct NpcChatWindow
{
    // npcIds and the ids inside buttons are unrelated fields of different widths, 32 and 16 bits,
    // so neither can stand in for the other.
    RECORD(NpcChatWindow,
        field(std::vector<uint32_t>, npcIds),
        field(std::vector<NpcChatButton>, buttons))
};
// clang-format on
