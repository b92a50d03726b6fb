#pragma once

// Plain records of the store, bestiary, bosstiary, cyclopedia, blessing, daily-reward,
// soulseal, party-analyser and NPC-chat windows: the protocol handlers fill them and the game
// hands them to Lua as event arguments (their tables: windowrecordcasts.h). Value types, no
// behaviour; each record's fields() lists its fields with their Lua keys (recordlayout.h), so a
// new member goes into that list too.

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
    std::string image;
    uint8_t bannerType = 0;
    uint32_t offerId = 0;
    uint8_t unknownByte1 = 0;
    uint8_t unknownByte2 = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(StoreBanner, image, bannerType, offerId, unknownByte1,
                                                unknownByte2));
    }
};

struct StoreLookColors
{
    uint8_t lookHead = 0;
    uint8_t lookBody = 0;
    uint8_t lookLegs = 0;
    uint8_t lookFeet = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(StoreLookColors, lookHead, lookBody, lookLegs, lookFeet));
    }
};

// True from client version 1310 on: store offers then carry "configurable" instead of their own
// price and state, and sub-offers no longer carry names, icons and parents. Reads the game's
// version at the time of the call (defined with the store's pushes).
bool compactStoreOffers();

// The offer types that carry their own fields.
enum StoreOfferType : uint8_t {
    StoreOfferIcon = 0,
    StoreOfferMount = 1,
    StoreOfferOutfit = 2,
    StoreOfferItem = 3,
    StoreOfferHireling = 4,
};

// An offer of the store's home page; the fields after "type" that the type does not name are
// left out of its table.
struct StoreHomeOffer
{
    std::string name;
    uint8_t unknownByte = 0;
    uint32_t id = 0;
    uint16_t unknownU16 = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    uint16_t disabledReasonIndex = 0;
    uint8_t unknownByte2 = 0;
    uint8_t type = 0;
    std::string icon;           // type 0
    uint16_t mountClientId = 0; // type 1
    uint16_t itemType = 0;      // type 3
    uint16_t sexId = 0;         // type 2, with the colours
    StoreLookColors outfit;     // type 2
    uint8_t tryOnType = 0;
    uint16_t collection = 0;
    uint16_t popularityScore = 0;
    uint32_t stateNewUntil = 0;
    uint8_t userConfiguration = 0;
    uint16_t productsCapacity = 0;

    static constexpr auto fields()
    {
        using recordfields::when;
        return recordfields::list(
            RECORD_FIELDS(StoreHomeOffer, name, unknownByte, id, unknownU16, price, coinType, disabledReasonIndex,
                          unknownByte2, type),
            when([](const StoreHomeOffer& o) { return o.type == StoreOfferIcon; }, RECORD_FIELDS(StoreHomeOffer, icon)),
            when([](const StoreHomeOffer& o) { return o.type == StoreOfferMount; },
                 RECORD_FIELDS(StoreHomeOffer, mountClientId)),
            when([](const StoreHomeOffer& o) { return o.type == StoreOfferItem; },
                 RECORD_FIELDS(StoreHomeOffer, itemType)),
            when([](const StoreHomeOffer& o) { return o.type == StoreOfferOutfit; },
                 RECORD_FIELDS(StoreHomeOffer, sexId, outfit)),
            RECORD_FIELDS(StoreHomeOffer, tryOnType, collection, popularityScore, stateNewUntil, userConfiguration,
                          productsCapacity));
    }
};

struct StoreSubOffer
{
    uint32_t id = 0;
    uint16_t count = 0;
    uint32_t price = 0;
    uint8_t coinType = 0;
    bool disabled = false;
    uint16_t disabledReason = 0;
    uint16_t reasonIdDisable = 0;
    uint8_t state = 0;
    uint32_t validUntil = 0;
    uint32_t basePrice = 0;
    // Clients below 1310 only.
    std::string name;
    std::string description;
    std::vector<std::string> icons;
    std::string parent;

    static constexpr auto fields()
    {
        return recordfields::list(
            RECORD_FIELDS(StoreSubOffer, id, count, price, coinType, disabled, disabledReason, reasonIdDisable, state,
                          validUntil, basePrice),
            recordfields::when([](const StoreSubOffer&) { return !compactStoreOffers(); },
                               RECORD_FIELDS(StoreSubOffer, name, description, icons, parent)));
    }
};

// A store offer. Clients from 1310 on carry "configurable"; older ones the description, id,
// price, state, base price and disabled state of the offer itself.
struct StoreOffer
{
    std::string name;
    std::vector<StoreSubOffer> subOffers;
    bool configurable = false; // 1310 and later
    std::string description;
    uint32_t id = 0;
    uint32_t price = 0;
    uint8_t state = 0;
    uint32_t basePrice = 0;
    bool disabled = false;
    std::string reasonIdDisable; // only while disabled
    uint8_t type = 0;
    std::string icon;             // type 0
    uint16_t mountId = 0;         // type 1
    uint16_t itemId = 0;          // type 3
    uint16_t outfitId = 0;        // type 2
    uint8_t sex = 0;              // type 4
    uint16_t maleOutfitId = 0;    // type 4
    uint16_t femaleOutfitId = 0;  // type 4
    uint8_t outfitHead = 0;       // types 2 and 4
    uint8_t outfitBody = 0;
    uint8_t outfitLegs = 0;
    uint8_t outfitFeet = 0;
    uint8_t tryOnType = 0;
    uint16_t collection = 0;
    uint16_t popularityScore = 0;
    uint32_t stateNewUntil = 0;
    uint16_t productsCapacity = 0;

    static constexpr auto fields()
    {
        using recordfields::when;
        constexpr auto colored = [](const StoreOffer& o) {
            return o.type == StoreOfferOutfit || o.type == StoreOfferHireling;
        };
        return recordfields::list(
            RECORD_FIELDS(StoreOffer, name, subOffers),
            when([](const StoreOffer&) { return compactStoreOffers(); }, RECORD_FIELDS(StoreOffer, configurable)),
            when([](const StoreOffer&) { return !compactStoreOffers(); },
                 RECORD_FIELDS(StoreOffer, description, id, price, state, basePrice, disabled),
                 when([](const StoreOffer& o) { return o.disabled; }, RECORD_FIELDS(StoreOffer, reasonIdDisable))),
            RECORD_FIELDS(StoreOffer, type),
            when([](const StoreOffer& o) { return o.type == StoreOfferIcon; }, RECORD_FIELDS(StoreOffer, icon)),
            when([](const StoreOffer& o) { return o.type == StoreOfferMount; }, RECORD_FIELDS(StoreOffer, mountId)),
            when([](const StoreOffer& o) { return o.type == StoreOfferItem; }, RECORD_FIELDS(StoreOffer, itemId)),
            when([](const StoreOffer& o) { return o.type == StoreOfferOutfit; }, RECORD_FIELDS(StoreOffer, outfitId)),
            when([](const StoreOffer& o) { return o.type == StoreOfferHireling; },
                 RECORD_FIELDS(StoreOffer, sex, maleOutfitId, femaleOutfitId)),
            when(colored, RECORD_FIELDS(StoreOffer, outfitHead, outfitBody, outfitLegs, outfitFeet)),
            RECORD_FIELDS(StoreOffer, tryOnType, collection, popularityScore, stateNewUntil, productsCapacity));
    }
};

// A store category; only top-level ones (no parent name) list their sub-categories.
struct StoreCategory
{
    std::string name;
    std::string parent;
    uint8_t state = 0;
    std::vector<std::string> icons;
    std::vector<StoreCategory> subCategories;

    static constexpr auto fields()
    {
        using recordfields::when;
        constexpr auto sub = [](const StoreCategory& c) { return !c.parent.empty(); };
        // The store nests categories one level deep: a sub-category's own list is not shown.
        constexpr auto noSubCategories = [](const StoreCategory&) { return std::vector<StoreCategory>(); };
        return recordfields::list(
            RECORD_FIELDS(StoreCategory, name), when(sub, RECORD_FIELDS(StoreCategory, parent)),
            RECORD_FIELDS(StoreCategory, state, icons),
            when([](const StoreCategory& c) { return c.parent.empty(); }, RECORD_FIELDS(StoreCategory, subCategories)),
            when(sub, recordfields::field("subCategories", noSubCategories)));
    }
};

// One page of store offers. The page named "Home" shows homeOffers and banners; every other
// page shows offers, and "Search" tells whether the results were cut.
struct StoreOffersData
{
    std::string categoryName;
    uint32_t redirectId = 0;
    std::vector<std::string> menuFilter;
    std::vector<std::string> disableReasons;
    std::vector<StoreHomeOffer> homeOffers;
    std::vector<StoreOffer> offers;
    std::vector<StoreBanner> banners;
    uint8_t bannerDelay = 0;
    bool tooManyResults = false;

    static constexpr auto fields()
    {
        using recordfields::field;
        using recordfields::when;
        return recordfields::list(
            RECORD_FIELDS(StoreOffersData, categoryName, redirectId, menuFilter, disableReasons),
            when([](const StoreOffersData& d) { return d.categoryName == "Home"; },
                 field("offers", &StoreOffersData::homeOffers), RECORD_FIELDS(StoreOffersData, banners, bannerDelay)),
            when([](const StoreOffersData& d) { return d.categoryName != "Home"; },
                 field("offers", &StoreOffersData::offers)),
            when([](const StoreOffersData& d) { return d.categoryName == "Search"; },
                 RECORD_FIELDS(StoreOffersData, tooManyResults)));
    }
};

// ---- bestiary and charms ----

struct CharmData
{
    uint8_t id = 0;
    std::string name;
    std::string description;
    uint16_t unlockPrice = 0;
    bool unlocked = false;
    bool assigned = false;
    uint16_t raceId = 0;
    uint32_t removeRuneCost = 0;
    uint8_t availableCharmSlots = 0;
    uint8_t tier = 0;

    static constexpr auto fields()
    {
        return recordfields::list(
            RECORD_FIELDS(CharmData, id, name, description, unlockPrice, unlocked),
            recordfields::field("asignedStatus", &CharmData::assigned),
            RECORD_FIELDS(CharmData, raceId, removeRuneCost, availableCharmSlots, tier));
    }
};

struct BestiaryCharmsData
{
    uint32_t points = 0;
    uint64_t resetAllCharmsCost = 0;
    uint8_t availableCharmSlots = 0;
    std::vector<CharmData> charms;
    std::vector<uint16_t> finishedMonsters;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BestiaryCharmsData, points, resetAllCharmsCost, availableCharmSlots,
                                                charms, finishedMonsters));
    }
};

struct BestiaryLootItem
{
    uint16_t itemId = 0;
    uint8_t difficulty = 0;
    uint8_t specialEvent = 0;
    std::string name;
    uint8_t amount = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BestiaryLootItem, itemId),
                                  recordfields::field("diffculty", &BestiaryLootItem::difficulty),
                                  RECORD_FIELDS(BestiaryLootItem, specialEvent, name, amount));
    }
};

// A monster's bestiary page: what the player's knowledge level shows of it.
struct BestiaryMonsterData
{
    uint16_t id = 0;
    std::string className;
    uint8_t currentLevel = 0;
    uint16_t animusMasteryPoints = 0;
    uint16_t animusMasteryBonus = 0;
    uint32_t killCounter = 0;
    uint16_t thirdDifficulty = 0;
    uint16_t secondUnlock = 0;
    uint16_t lastProgressKillCount = 0;
    uint8_t difficulty = 0;
    uint8_t occurrence = 0;
    std::vector<BestiaryLootItem> loot;
    // Level 2 and above.
    uint16_t charmValue = 0;
    uint8_t attackMode = 0;
    uint32_t maxHealth = 0;
    uint32_t experience = 0;
    uint16_t speed = 0;
    uint16_t armor = 0;
    double mitigation = 0;
    // Level 3 and above: combat values by element.
    std::map<uint8_t, uint16_t> combat;
    std::string location;

    static constexpr auto fields()
    {
        using recordfields::field;
        using R = BestiaryMonsterData;
        return recordfields::list(
            RECORD_FIELDS(R, id), field("class", &R::className), RECORD_FIELDS(R, currentLevel),
            field("AnimusMasteryPoints", &R::animusMasteryPoints), field("AnimusMasteryBonus", &R::animusMasteryBonus),
            RECORD_FIELDS(R, killCounter, thirdDifficulty, secondUnlock, lastProgressKillCount, difficulty),
            field("ocorrence", &R::occurrence), RECORD_FIELDS(R, loot),
            recordfields::when([](const R& d) { return d.currentLevel >= 2; },
                               RECORD_FIELDS(R, charmValue, attackMode, maxHealth, experience, speed, armor,
                                             mitigation)),
            recordfields::when([](const R& d) { return d.currentLevel >= 3; },
                               recordfields::indexed("combat", &R::combat), RECORD_FIELDS(R, location)));
    }
};

struct BestiaryOverviewMonster
{
    uint16_t id = 0;
    uint8_t currentLevel = 0;
    uint8_t occurrence = 0;
    uint16_t creatureAnimusMasteryBonus = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BestiaryOverviewMonster, id, currentLevel, occurrence,
                                                creatureAnimusMasteryBonus));
    }
};

// One bestiary class.
struct BestiaryRaceData
{
    uint16_t race = 0; // the class's index
    std::string bestClass;
    uint16_t count = 0;
    uint16_t unlockedCount = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BestiaryRaceData, race, bestClass, count, unlockedCount));
    }
};

// ---- bosstiary ----

struct BossCooldown
{
    uint32_t bossRaceId = 0;
    uint64_t cooldownTime = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BossCooldown, bossRaceId, cooldownTime));
    }
};

struct BosstiaryInfo
{
    uint32_t raceId = 0;
    uint8_t category = 0;
    uint32_t kills = 0;
    uint8_t isTrackerActived = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BosstiaryInfo, raceId, category, kills, isTrackerActived));
    }
};

struct BosstiarySlot
{
    uint8_t bossRace = 0;
    uint32_t killCount = 0;
    uint16_t lootBonus = 0;
    uint8_t killBonus = 0;
    uint8_t bossRaceRepeat = 0;
    uint32_t removePrice = 0;
    uint8_t inactive = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BosstiarySlot, bossRace, killCount, lootBonus, killBonus,
                                                bossRaceRepeat, removePrice, inactive));
    }
};

struct BosstiaryUnlockedBoss
{
    uint32_t bossId = 0;
    uint8_t bossRace = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BosstiaryUnlockedBoss, bossId, bossRace));
    }
};

// The boss slots window; a slot without data has no table.
struct BosstiarySlotsData
{
    uint32_t playerPoints = 0;
    uint32_t totalPointsNextBonus = 0;
    uint16_t currentBonus = 0;
    uint16_t nextBonus = 0;
    bool isSlotOneUnlocked = false;
    uint32_t bossIdSlotOne = 0;
    std::optional<BosstiarySlot> slotOneData;
    bool isSlotTwoUnlocked = false;
    uint32_t bossIdSlotTwo = 0;
    std::optional<BosstiarySlot> slotTwoData;
    bool isTodaySlotUnlocked = false;
    uint32_t boostedBossId = 0;
    std::optional<BosstiarySlot> todaySlotData;
    bool bossesUnlocked = false;
    std::vector<BosstiaryUnlockedBoss> bossesUnlockedData;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BosstiarySlotsData, playerPoints, totalPointsNextBonus,
                                                currentBonus, nextBonus, isSlotOneUnlocked, bossIdSlotOne,
                                                slotOneData, isSlotTwoUnlocked, bossIdSlotTwo, slotTwoData,
                                                isTodaySlotUnlocked, boostedBossId, todaySlotData, bossesUnlocked,
                                                bossesUnlockedData));
    }
};

// ---- cyclopedia: character pages and inspection ----

struct CyclopediaOutfit
{
    uint16_t lookType = 0;
    std::string name;
    uint8_t addons = 0;
    uint8_t type = 0;
    uint32_t isCurrent = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaOutfit, lookType, name, addons, type, isCurrent));
    }
};

struct CyclopediaMount
{
    uint16_t mountId = 0;
    std::string name;
    uint8_t type = 0;
    uint32_t isCurrent = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaMount, mountId, name, type, isCurrent));
    }
};

struct CyclopediaFamiliar
{
    uint16_t lookType = 0;
    std::string name;
    uint8_t type = 0;
    uint32_t isCurrent = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaFamiliar, lookType, name, type, isCurrent));
    }
};

struct CyclopediaAppearanceColors
{
    uint8_t lookHead = 0;
    uint8_t lookBody = 0;
    uint8_t lookLegs = 0;
    uint8_t lookFeet = 0;
    uint8_t lookMountHead = 0;
    uint8_t lookMountBody = 0;
    uint8_t lookMountLegs = 0;
    uint8_t lookMountFeet = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaAppearanceColors, lookHead, lookBody, lookLegs, lookFeet,
                                                lookMountHead, lookMountBody, lookMountLegs, lookMountFeet));
    }
};

struct CyclopediaCharacterGeneralStats
{
    uint64_t experience = 0;
    uint16_t level = 0;
    uint16_t levelPercent = 0;
    uint16_t baseExpGain = 0;
    uint16_t lowLevelExpBonus = 0;
    uint16_t xpBoostPercent = 0;
    uint16_t staminaExpBonus = 0;
    uint16_t xpBoostBonusRemainingTime = 0;
    uint8_t canBuyXpBoost = 0;
    uint32_t health = 0;
    uint32_t maxHealth = 0;
    uint32_t mana = 0;
    uint32_t maxMana = 0;
    uint8_t soul = 0;
    uint16_t staminaMinutes = 0;
    uint16_t regenerationCondition = 0;
    uint16_t offlineTrainingTime = 0;
    uint16_t speed = 0;
    uint16_t baseSpeed = 0;
    uint32_t capacity = 0;
    uint32_t baseCapacity = 0;
    uint32_t freeCapacity = 0;
    uint16_t magicLevel = 0;
    uint16_t baseMagicLevel = 0;
    uint16_t loyaltyMagicLevel = 0;
    uint16_t magicLevelPercent = 0;

    static constexpr auto fields()
    {
        using recordfields::field;
        using R = CyclopediaCharacterGeneralStats;
        return recordfields::list(
            field("xperiencee", &R::experience),
            RECORD_FIELDS(R, level, levelPercent, baseExpGain, lowLevelExpBonus),
            field("XpBoostPercent", &R::xpBoostPercent),
            RECORD_FIELDS(R, staminaExpBonus), field("XpBoostBonusRemainingTime", &R::xpBoostBonusRemainingTime),
            RECORD_FIELDS(R, canBuyXpBoost, health, maxHealth, mana, maxMana, soul, staminaMinutes,
                          regenerationCondition, offlineTrainingTime, speed, baseSpeed, capacity, baseCapacity,
                          freeCapacity, magicLevel, baseMagicLevel, loyaltyMagicLevel, magicLevelPercent));
    }
};

struct CyclopediaCharacterCombatStats
{
    uint8_t weaponElement = 0;
    uint16_t weaponMaxHitChance = 0;
    uint8_t weaponElementDamage = 0;
    uint8_t weaponElementType = 0;
    uint16_t defense = 0;
    uint16_t armor = 0;
    uint8_t haveBlessings = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaCharacterCombatStats, weaponElement, weaponMaxHitChance,
                                                weaponElementDamage, weaponElementType, defense, armor,
                                                haveBlessings));
    }
};

// A value per combat element (resistances, element damages, pierce).
struct CyclopediaElementValue
{
    uint8_t element = 0;
    double value = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaElementValue, element, value));
    }
};

struct CyclopediaCharacterDefenceStats
{
    double dodgeTotal = 0;
    double dodgeBase = 0;
    double dodgeBonus = 0;
    double dodgeWheel = 0;
    uint32_t magicShieldCapacity = 0;
    uint16_t magicShieldCapacityFlat = 0;
    double magicShieldCapacityPercent = 0;
    uint16_t reflectPhysical = 0;
    uint16_t armor = 0;
    uint16_t defense = 0;
    uint16_t defenseEquipment = 0;
    uint8_t defenseSkillType = 0;
    uint16_t shieldingSkill = 0;
    uint16_t defenseWheel = 0;
    double mitigation = 0;
    double mitigationBase = 0;
    double mitigationEquipment = 0;
    double mitigationShield = 0;
    double mitigationWheel = 0;
    double mitigationCombatTactics = 0;
    std::vector<CyclopediaElementValue> resistances;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaCharacterDefenceStats, dodgeTotal, dodgeBase, dodgeBonus,
                                                dodgeWheel, magicShieldCapacity, magicShieldCapacityFlat,
                                                magicShieldCapacityPercent, reflectPhysical, armor, defense,
                                                defenseEquipment, defenseSkillType, shieldingSkill, defenseWheel,
                                                mitigation, mitigationBase, mitigationEquipment, mitigationShield,
                                                mitigationWheel, mitigationCombatTactics, resistances));
    }
};

// A concoction or food still running.
struct CyclopediaTimedBuff
{
    uint16_t id = 0;
    uint32_t duration = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaTimedBuff, id, duration));
    }
};

struct CyclopediaAugment
{
    uint16_t spellId = 0;
    uint8_t type = 0;
    double value = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaAugment, spellId, type, value));
    }
};

struct CyclopediaCharacterMiscStats
{
    double momentumTotal = 0;
    double momentumBase = 0;
    double momentumBonus = 0;
    double momentumWheel = 0;
    double dodgeTotal = 0;
    double dodgeBase = 0;
    double dodgeBonus = 0;
    double dodgeWheel = 0;
    double damageReflectionTotal = 0;
    double damageReflectionBase = 0;
    double damageReflectionBonus = 0;
    uint8_t haveBlesses = 0;
    uint8_t totalBlesses = 0;
    std::vector<CyclopediaTimedBuff> concoctions;
    std::vector<CyclopediaTimedBuff> activeFoods;
    std::vector<CyclopediaAugment> weaponProficiencyAugments;
    std::vector<CyclopediaAugment> wheelAugments;
    std::vector<CyclopediaAugment> equippedAugments;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaCharacterMiscStats, momentumTotal, momentumBase,
                                                momentumBonus, momentumWheel, dodgeTotal, dodgeBase, dodgeBonus,
                                                dodgeWheel, damageReflectionTotal, damageReflectionBase,
                                                damageReflectionBonus, haveBlesses, totalBlesses, concoctions,
                                                activeFoods, weaponProficiencyAugments, wheelAugments,
                                                equippedAugments));
    }
};

struct CyclopediaAccuracy
{
    uint8_t range = 0;
    double chance = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaAccuracy, range, chance));
    }
};

struct CyclopediaTargetDamage
{
    std::string name;
    double value = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaTargetDamage, name, value));
    }
};

struct CyclopediaSkillBonus
{
    uint8_t skillId = 0;
    double valueA = 0;
    double valueB = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaSkillBonus, skillId, valueA, valueB));
    }
};

struct CyclopediaCharacterOffenceStats
{
    double critChanceTotal = 0;
    double critChanceEquipment = 0;
    double critChanceFlat = 0;
    double critChanceImbuement = 0;
    double critChanceWheel = 0;
    double critChanceConcoction = 0;
    double critDamageTotal = 0;
    double critDamageEquipment = 0;
    double critDamageFlat = 0;
    double critDamageImbuement = 0;
    double critDamageWheel = 0;
    double critDamageConcoction = 0;
    double lifeLeechTotal = 0;
    double lifeLeechEquipment = 0;
    double lifeLeechImbuement = 0;
    double lifeLeechWheel = 0;
    double lifeLeechEventBonus = 0;
    double manaLeechTotal = 0;
    double manaLeechEquipment = 0;
    double manaLeechImbuement = 0;
    double manaLeechWheel = 0;
    double manaLeechEventBonus = 0;
    double onslaught = 0;
    double onslaughtBase = 0;
    double onslaughtBonus = 0;
    double onslaughtEventBonus = 0;
    double cleavePercent = 0;
    std::vector<uint16_t> perfectShotDamage;
    uint16_t flatDamage = 0;
    uint16_t flatDamageBase = 0;
    uint16_t flatDamageWheel = 0;
    uint16_t weaponAttack = 0;
    uint16_t weaponFlatModifier = 0;
    uint16_t weaponDamage = 0;
    uint8_t weaponSkillType = 0;
    uint16_t weaponSkillLevel = 0;
    uint16_t weaponSkillModifier = 0;
    uint8_t weaponElement = 0;
    double weaponElementDamage = 0;
    uint8_t weaponElementType = 0;
    std::vector<CyclopediaAccuracy> weaponAccuracy;
    double damagePowerfulFoes = 0;
    std::vector<CyclopediaTargetDamage> damageSpecificTargets;
    std::vector<CyclopediaElementValue> damageElements;
    double offensiveRuneDamage = 0;
    double autoAttackDamage = 0;
    std::vector<CyclopediaElementValue> critDamageElements;
    double critDamageOffensiveRunes = 0;
    double critDamageAutoAttack = 0;
    uint16_t lifeGainHit = 0;
    uint16_t manaGainHit = 0;
    uint16_t lifeGainKill = 0;
    uint16_t manaGainKill = 0;
    std::vector<CyclopediaSkillBonus> extraDamageSkills;
    std::vector<CyclopediaSkillBonus> extraDamageSpells;
    std::vector<CyclopediaSkillBonus> extraHealingSpells;
    double damageHighHp = 0;
    double damageLowHp = 0;
    double armorPenetration = 0;
    std::vector<CyclopediaElementValue> elementalPierce;

    static constexpr auto fields()
    {
        using recordfields::field;
        using R = CyclopediaCharacterOffenceStats;
        return recordfields::list(
            RECORD_FIELDS(R, critChanceTotal), field("critChanceEquipament", &R::critChanceEquipment),
            RECORD_FIELDS(R, critChanceFlat, critChanceImbuement, critChanceWheel, critChanceConcoction,
                          critDamageTotal),
            field("critDamageEquipament", &R::critDamageEquipment),
            RECORD_FIELDS(R, critDamageFlat, critDamageImbuement, critDamageWheel, critDamageConcoction,
                          lifeLeechTotal),
            field("lifeLeechEquipament", &R::lifeLeechEquipment),
            RECORD_FIELDS(R, lifeLeechImbuement, lifeLeechWheel, lifeLeechEventBonus, manaLeechTotal),
            field("manaLeechEquipament", &R::manaLeechEquipment),
            RECORD_FIELDS(R, manaLeechImbuement, manaLeechWheel, manaLeechEventBonus, onslaught, onslaughtBase,
                          onslaughtBonus, onslaughtEventBonus, cleavePercent, perfectShotDamage, flatDamage,
                          flatDamageBase, flatDamageWheel, weaponAttack, weaponFlatModifier, weaponDamage,
                          weaponSkillType, weaponSkillLevel, weaponSkillModifier, weaponElement, weaponElementDamage,
                          weaponElementType, weaponAccuracy, damagePowerfulFoes, damageSpecificTargets, damageElements,
                          offensiveRuneDamage, autoAttackDamage, critDamageElements, critDamageOffensiveRunes,
                          critDamageAutoAttack, lifeGainHit, manaGainHit, lifeGainKill, manaGainKill,
                          extraDamageSkills, extraDamageSpells, extraHealingSpells, damageHighHp, damageLowHp,
                          armorPenetration, elementalPierce));
    }
};

// A line of an inspection: a label and its text.
struct InspectionDescription
{
    std::string key;
    std::string value;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(InspectionDescription, key, value));
    }
};

// An item of an inspected character; the handlers always set the item.
struct InspectionItem
{
    uint8_t slot = 0;
    std::string name;
    ItemPtr item;
    std::vector<uint16_t> imbuements;
    std::vector<InspectionDescription> descriptions;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(InspectionItem, slot, name, item, imbuements, descriptions));
    }
};

struct PlayerInspection
{
    uint8_t inspectionType = 0;
    uint32_t creatureId = 0;
    std::vector<InspectionItem> inventoryItems;
    std::string playerName;
    Outfit outfit;
    std::vector<InspectionDescription> playerDescriptions;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(PlayerInspection, inspectionType, creatureId, inventoryItems,
                                                playerName, outfit, playerDescriptions));
    }
};

// An inspected item; the handlers always set the item.
struct ItemDetail
{
    uint8_t inspectionType = 0;
    uint32_t creatureId = 0;
    std::string name;
    ItemPtr item;
    std::vector<uint16_t> imbuements;
    std::vector<InspectionDescription> descriptions;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ItemDetail, inspectionType, creatureId, name, item, imbuements,
                                                descriptions));
    }
};

struct ItemSummaryEntry
{
    uint16_t itemId = 0;
    uint8_t tier = 0;
    uint32_t amount = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(ItemSummaryEntry, itemId, tier, amount));
    }
};

struct CyclopediaCharacterItemSummary
{
    std::vector<ItemSummaryEntry> inventory;
    std::vector<ItemSummaryEntry> store;
    std::vector<ItemSummaryEntry> stash;
    std::vector<ItemSummaryEntry> depot;
    std::vector<ItemSummaryEntry> inbox;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaCharacterItemSummary, inventory, store, stash, depot,
                                                inbox));
    }
};

struct CyclopediaRecentDeath
{
    uint32_t timestamp = 0;
    std::string cause;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaRecentDeath, timestamp, cause));
    }
};

struct CyclopediaRecentKill
{
    uint32_t timestamp = 0;
    std::string description;
    uint8_t status = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(CyclopediaRecentKill, timestamp, description, status));
    }
};

// ---- blessings, daily rewards, soulseals, party analyser, NPC chat ----

struct BlessEntry
{
    uint16_t blessBitwise = 0;
    uint8_t playerBlessCount = 0;
    uint8_t store = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BlessEntry, blessBitwise, playerBlessCount, store));
    }
};

struct BlessLogEntry
{
    uint32_t timestamp = 0;
    uint8_t colorMessage = 0;
    std::string historyMessage;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BlessLogEntry, timestamp, colorMessage, historyMessage));
    }
};

struct BlessDialogData
{
    uint8_t totalBless = 0;
    std::vector<BlessEntry> blesses;
    uint8_t premium = 0;
    uint8_t promotion = 0;
    uint8_t pvpMinXpLoss = 0;
    uint8_t pvpMaxXpLoss = 0;
    uint8_t pveExpLoss = 0;
    uint8_t equipPvpLoss = 0;
    uint8_t equipPveLoss = 0;
    uint8_t skull = 0;
    uint8_t aol = 0;
    std::vector<BlessLogEntry> logs;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(BlessDialogData, totalBless, blesses, premium, promotion,
                                                pvpMinXpLoss, pvpMaxXpLoss, pveExpLoss, equipPvpLoss, equipPveLoss,
                                                skull, aol, logs));
    }
};

struct DailyRewardSelectableItem
{
    uint16_t itemId = 0;
    std::string name;
    uint32_t weight = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(DailyRewardSelectableItem, itemId, name, weight));
    }
};

struct DailyRewardBundleItem
{
    uint8_t bundleType = 0;
    uint16_t itemId = 0;
    std::string name;
    uint8_t count = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(DailyRewardBundleItem, bundleType, itemId, name, count));
    }
};

struct DailyRewardRedeem
{
    uint8_t redeemMode = 0;
    uint8_t itemsToSelect = 0;
    std::vector<DailyRewardSelectableItem> selectableItems;
    std::vector<DailyRewardBundleItem> bundleItems;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(DailyRewardRedeem, redeemMode, itemsToSelect, selectableItems,
                                                bundleItems));
    }
};

struct DailyRewardBonus
{
    std::string name;
    uint8_t id = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(DailyRewardBonus, name, id));
    }
};

struct DailyRewardData
{
    uint8_t days = 0;
    std::vector<DailyRewardRedeem> freeRewards;
    std::vector<DailyRewardRedeem> premiumRewards;
    std::vector<DailyRewardBonus> bonuses;
    uint8_t maxUnlockableDragons = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(DailyRewardData, days, freeRewards, premiumRewards, bonuses,
                                                maxUnlockableDragons));
    }
};

struct SoulsealEntry
{
    std::string name;
    uint16_t raceId = 0;
    uint16_t soulsealPoints = 0;
    uint8_t category = 0;
    bool done = false;
    Outfit outfit;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(SoulsealEntry, name, raceId, soulsealPoints, category, done,
                                                outfit));
    }
};

// A party member's figures of the party analyser.
struct PartyMemberData
{
    uint32_t memberID = 0;
    uint8_t highlight = 0;
    uint64_t loot = 0;
    uint64_t supply = 0;
    uint64_t damage = 0;
    uint64_t healing = 0;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(PartyMemberData, memberID, highlight, loot, supply, damage,
                                                healing));
    }
};

struct PartyMemberName
{
    uint32_t memberID = 0;
    std::string memberName;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(PartyMemberName, memberID, memberName));
    }
};

struct NpcChatButton
{
    uint16_t id = 0;
    std::string text;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(NpcChatButton, id, text));
    }
};

struct NpcChatWindow
{
    std::vector<uint32_t> npcIds;
    std::vector<NpcChatButton> buttons;

    static constexpr auto fields()
    {
        return recordfields::list(RECORD_FIELDS(NpcChatWindow, npcIds, buttons));
    }
};
