#include "game/state/windowrecordcasts.h"

#include <string_view>

#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/recordfields.h"
#include "game/things/item.h"

using recordfields::set;

namespace {

// From this client version on, store offers carry "configurable" instead of their own price
// and state, and sub-offers no longer carry names, icons and parents.
constexpr uint16_t kCompactStoreOffersVersion = 1310;

bool compactStoreOffers() { return g_game.getClientVersion() >= kCompactStoreOffersVersion; }

template<typename Colors>
void setOfferColors(const Colors& offer)
{
    set("outfitHead", offer.outfitHead);
    set("outfitBody", offer.outfitBody);
    set("outfitLegs", offer.outfitLegs);
    set("outfitFeet", offer.outfitFeet);
}

// An optional record: its table under key, or no key at all.
template<typename T>
void setOptional(const char* key, const std::optional<T>& value)
{
    if (value)
        set(key, *value);
}

} // namespace

// ---- store ----

int luavalue_push(const StoreBanner& banner)
{
    g_lua.createTable(0, 5);
    set("image", banner.image);
    set("bannerType", banner.bannerType);
    set("offerId", banner.offerId);
    set("unknownByte1", banner.unknownByte1);
    set("unknownByte2", banner.unknownByte2);
    return 1;
}

int luavalue_push(const StoreHomeOffer& offer)
{
    g_lua.createTable(0, 17);
    set("name", offer.name);
    set("unknownByte", offer.unknownByte);
    set("id", offer.id);
    set("unknownU16", offer.unknownU16);
    set("price", offer.price);
    set("coinType", offer.coinType);
    set("disabledReasonIndex", offer.disabledReasonIndex);
    set("unknownByte2", offer.unknownByte2);
    set("type", offer.type);
    switch (offer.type) {
        case StoreOfferIcon:
            set("icon", offer.icon);
            break;
        case StoreOfferMount:
            set("mountClientId", offer.mountClientId);
            break;
        case StoreOfferItem:
            set("itemType", offer.itemType);
            break;
        case StoreOfferOutfit:
            set("sexId", offer.sexId);
            g_lua.createTable(0, 4);
            set("lookHead", offer.outfit.lookHead);
            set("lookBody", offer.outfit.lookBody);
            set("lookLegs", offer.outfit.lookLegs);
            set("lookFeet", offer.outfit.lookFeet);
            g_lua.setField("outfit", -2);
            break;
        default:
            break;
    }
    set("tryOnType", offer.tryOnType);
    set("collection", offer.collection);
    set("popularityScore", offer.popularityScore);
    set("stateNewUntil", offer.stateNewUntil);
    set("userConfiguration", offer.userConfiguration);
    set("productsCapacity", offer.productsCapacity);
    return 1;
}

int luavalue_push(const StoreSubOffer& offer)
{
    const bool compact = compactStoreOffers();
    g_lua.createTable(0, compact ? 10 : 14);
    set("id", offer.id);
    set("count", offer.count);
    set("price", offer.price);
    set("coinType", offer.coinType);
    set("disabled", offer.disabled);
    set("disabledReason", offer.disabledReason);
    set("reasonIdDisable", offer.reasonIdDisable);
    set("state", offer.state);
    set("validUntil", offer.validUntil);
    set("basePrice", offer.basePrice);
    if (!compact) {
        set("name", offer.name);
        set("description", offer.description);
        set("icons", offer.icons);
        set("parent", offer.parent);
    }
    return 1;
}

int luavalue_push(const StoreOffer& offer)
{
    const bool compact = compactStoreOffers();
    g_lua.createTable(0, compact ? 12 : 19);
    set("name", offer.name);
    set("subOffers", offer.subOffers);
    if (compact) {
        set("configurable", offer.configurable);
    } else {
        set("description", offer.description);
        set("id", offer.id);
        set("price", offer.price);
        set("state", offer.state);
        set("basePrice", offer.basePrice);
        set("disabled", offer.disabled);
        if (offer.disabled)
            set("reasonIdDisable", offer.reasonIdDisable);
    }
    set("type", offer.type);
    switch (offer.type) {
        case StoreOfferIcon:
            set("icon", offer.icon);
            break;
        case StoreOfferMount:
            set("mountId", offer.mountId);
            break;
        case StoreOfferItem:
            set("itemId", offer.itemId);
            break;
        case StoreOfferOutfit:
            set("outfitId", offer.outfitId);
            setOfferColors(offer);
            break;
        case StoreOfferHireling:
            set("sex", offer.sex);
            set("maleOutfitId", offer.maleOutfitId);
            set("femaleOutfitId", offer.femaleOutfitId);
            setOfferColors(offer);
            break;
        default:
            break;
    }
    set("tryOnType", offer.tryOnType);
    set("collection", offer.collection);
    set("popularityScore", offer.popularityScore);
    set("stateNewUntil", offer.stateNewUntil);
    set("productsCapacity", offer.productsCapacity);
    return 1;
}

int luavalue_push(const StoreCategory& category)
{
    const bool isSubCategory = !category.parent.empty();
    g_lua.createTable(0, 5);
    set("name", category.name);
    if (isSubCategory)
        set("parent", category.parent);
    set("state", category.state);
    set("icons", category.icons);
    // The store nests categories one level deep: a sub-category's own list is not shown.
    if (isSubCategory)
        g_lua.createTable(0, 0);
    else
        luavalue_push(category.subCategories);
    g_lua.setField("subCategories", -2);
    return 1;
}

int luavalue_push(const StoreOffersData& data)
{
    const std::string_view name = data.categoryName;
    const bool home = name == "Home";
    const bool search = name == "Search";
    g_lua.createTable(0, home ? 7 : (search ? 6 : 5));
    set("categoryName", data.categoryName);
    set("redirectId", data.redirectId);
    set("menuFilter", data.menuFilter);
    set("disableReasons", data.disableReasons);
    if (home) {
        set("offers", data.homeOffers);
        set("banners", data.banners);
        set("bannerDelay", data.bannerDelay);
    } else {
        set("offers", data.offers);
        if (search)
            set("tooManyResults", data.tooManyResults);
    }
    return 1;
}

// ---- bestiary and charms ----

int luavalue_push(const CharmData& charm)
{
    g_lua.createTable(0, 10);
    set("id", charm.id);
    set("name", charm.name);
    set("description", charm.description);
    set("unlockPrice", charm.unlockPrice);
    set("unlocked", charm.unlocked);
    set("asignedStatus", charm.assigned);
    set("raceId", charm.raceId);
    set("removeRuneCost", charm.removeRuneCost);
    set("availableCharmSlots", charm.availableCharmSlots);
    set("tier", charm.tier);
    return 1;
}

int luavalue_push(const BestiaryCharmsData& data)
{
    g_lua.createTable(0, 5);
    set("points", data.points);
    set("resetAllCharmsCost", data.resetAllCharmsCost);
    set("availableCharmSlots", data.availableCharmSlots);
    set("charms", data.charms);
    set("finishedMonsters", data.finishedMonsters);
    return 1;
}

int luavalue_push(const BestiaryLootItem& item)
{
    g_lua.createTable(0, 5);
    set("itemId", item.itemId);
    set("diffculty", item.difficulty);
    set("specialEvent", item.specialEvent);
    set("name", item.name);
    set("amount", item.amount);
    return 1;
}

int luavalue_push(const BestiaryMonsterData& data)
{
    g_lua.createTable(0, 21);
    set("id", data.id);
    set("class", data.className);
    set("currentLevel", data.currentLevel);
    set("AnimusMasteryPoints", data.animusMasteryPoints);
    set("AnimusMasteryBonus", data.animusMasteryBonus);
    set("killCounter", data.killCounter);
    set("thirdDifficulty", data.thirdDifficulty);
    set("secondUnlock", data.secondUnlock);
    set("lastProgressKillCount", data.lastProgressKillCount);
    set("difficulty", data.difficulty);
    set("ocorrence", data.occurrence);
    set("loot", data.loot);
    if (data.currentLevel >= 2) {
        set("charmValue", data.charmValue);
        set("attackMode", data.attackMode);
        set("maxHealth", data.maxHealth);
        set("experience", data.experience);
        set("speed", data.speed);
        set("armor", data.armor);
        set("mitigation", data.mitigation);
    }
    if (data.currentLevel >= 3) {
        recordfields::pushIndexed(data.combat);
        g_lua.setField("combat", -2);
        set("location", data.location);
    }
    return 1;
}

int luavalue_push(const BestiaryOverviewMonster& monster)
{
    g_lua.createTable(0, 4);
    set("id", monster.id);
    set("currentLevel", monster.currentLevel);
    set("occurrence", monster.occurrence);
    set("creatureAnimusMasteryBonus", monster.creatureAnimusMasteryBonus);
    return 1;
}

int luavalue_push(const BestiaryRaceData& race)
{
    g_lua.createTable(0, 4);
    set("race", race.race);
    set("bestClass", race.bestClass);
    set("count", race.count);
    set("unlockedCount", race.unlockedCount);
    return 1;
}

// ---- bosstiary ----

int luavalue_push(const BossCooldown& cooldown)
{
    g_lua.createTable(0, 2);
    set("bossRaceId", cooldown.bossRaceId);
    set("cooldownTime", cooldown.cooldownTime);
    return 1;
}

int luavalue_push(const BosstiaryInfo& info)
{
    g_lua.createTable(0, 4);
    set("raceId", info.raceId);
    set("category", info.category);
    set("kills", info.kills);
    set("isTrackerActived", info.isTrackerActived);
    return 1;
}

int luavalue_push(const BosstiarySlot& slot)
{
    g_lua.createTable(0, 7);
    set("bossRace", slot.bossRace);
    set("killCount", slot.killCount);
    set("lootBonus", slot.lootBonus);
    set("killBonus", slot.killBonus);
    set("bossRaceRepeat", slot.bossRaceRepeat);
    set("removePrice", slot.removePrice);
    set("inactive", slot.inactive);
    return 1;
}

int luavalue_push(const BosstiaryUnlockedBoss& boss)
{
    g_lua.createTable(0, 2);
    set("bossId", boss.bossId);
    set("bossRace", boss.bossRace);
    return 1;
}

int luavalue_push(const BosstiarySlotsData& data)
{
    g_lua.createTable(0, 15);
    set("playerPoints", data.playerPoints);
    set("totalPointsNextBonus", data.totalPointsNextBonus);
    set("currentBonus", data.currentBonus);
    set("nextBonus", data.nextBonus);
    set("isSlotOneUnlocked", data.isSlotOneUnlocked);
    set("bossIdSlotOne", data.bossIdSlotOne);
    setOptional("slotOneData", data.slotOneData);
    set("isSlotTwoUnlocked", data.isSlotTwoUnlocked);
    set("bossIdSlotTwo", data.bossIdSlotTwo);
    setOptional("slotTwoData", data.slotTwoData);
    set("isTodaySlotUnlocked", data.isTodaySlotUnlocked);
    set("boostedBossId", data.boostedBossId);
    setOptional("todaySlotData", data.todaySlotData);
    set("bossesUnlocked", data.bossesUnlocked);
    set("bossesUnlockedData", data.bossesUnlockedData);
    return 1;
}

// ---- cyclopedia ----

int luavalue_push(const CyclopediaOutfit& outfit)
{
    g_lua.createTable(0, 5);
    set("lookType", outfit.lookType);
    set("name", outfit.name);
    set("addons", outfit.addons);
    set("type", outfit.type);
    set("isCurrent", outfit.isCurrent);
    return 1;
}

int luavalue_push(const CyclopediaMount& mount)
{
    g_lua.createTable(0, 4);
    set("mountId", mount.mountId);
    set("name", mount.name);
    set("type", mount.type);
    set("isCurrent", mount.isCurrent);
    return 1;
}

int luavalue_push(const CyclopediaFamiliar& familiar)
{
    g_lua.createTable(0, 4);
    set("lookType", familiar.lookType);
    set("name", familiar.name);
    set("type", familiar.type);
    set("isCurrent", familiar.isCurrent);
    return 1;
}

int luavalue_push(const CyclopediaAppearanceColors& colors)
{
    g_lua.createTable(0, 8);
    set("lookHead", colors.lookHead);
    set("lookBody", colors.lookBody);
    set("lookLegs", colors.lookLegs);
    set("lookFeet", colors.lookFeet);
    set("lookMountHead", colors.lookMountHead);
    set("lookMountBody", colors.lookMountBody);
    set("lookMountLegs", colors.lookMountLegs);
    set("lookMountFeet", colors.lookMountFeet);
    return 1;
}

int luavalue_push(const CyclopediaCharacterGeneralStats& stats)
{
    g_lua.createTable(0, 26);
    set("xperiencee", stats.experience);
    set("level", stats.level);
    set("levelPercent", stats.levelPercent);
    set("baseExpGain", stats.baseExpGain);
    set("lowLevelExpBonus", stats.lowLevelExpBonus);
    set("XpBoostPercent", stats.xpBoostPercent);
    set("staminaExpBonus", stats.staminaExpBonus);
    set("XpBoostBonusRemainingTime", stats.xpBoostBonusRemainingTime);
    set("canBuyXpBoost", stats.canBuyXpBoost);
    set("health", stats.health);
    set("maxHealth", stats.maxHealth);
    set("mana", stats.mana);
    set("maxMana", stats.maxMana);
    set("soul", stats.soul);
    set("staminaMinutes", stats.staminaMinutes);
    set("regenerationCondition", stats.regenerationCondition);
    set("offlineTrainingTime", stats.offlineTrainingTime);
    set("speed", stats.speed);
    set("baseSpeed", stats.baseSpeed);
    set("capacity", stats.capacity);
    set("baseCapacity", stats.baseCapacity);
    set("freeCapacity", stats.freeCapacity);
    set("magicLevel", stats.magicLevel);
    set("baseMagicLevel", stats.baseMagicLevel);
    set("loyaltyMagicLevel", stats.loyaltyMagicLevel);
    set("magicLevelPercent", stats.magicLevelPercent);
    return 1;
}

int luavalue_push(const CyclopediaCharacterCombatStats& stats)
{
    g_lua.createTable(0, 7);
    set("weaponElement", stats.weaponElement);
    set("weaponMaxHitChance", stats.weaponMaxHitChance);
    set("weaponElementDamage", stats.weaponElementDamage);
    set("weaponElementType", stats.weaponElementType);
    set("defense", stats.defense);
    set("armor", stats.armor);
    set("haveBlessings", stats.haveBlessings);
    return 1;
}

int luavalue_push(const CyclopediaElementValue& value)
{
    g_lua.createTable(0, 2);
    set("element", value.element);
    set("value", value.value);
    return 1;
}

int luavalue_push(const CyclopediaCharacterDefenceStats& stats)
{
    g_lua.createTable(0, 21);
    set("dodgeTotal", stats.dodgeTotal);
    set("dodgeBase", stats.dodgeBase);
    set("dodgeBonus", stats.dodgeBonus);
    set("dodgeWheel", stats.dodgeWheel);
    set("magicShieldCapacity", stats.magicShieldCapacity);
    set("magicShieldCapacityFlat", stats.magicShieldCapacityFlat);
    set("magicShieldCapacityPercent", stats.magicShieldCapacityPercent);
    set("reflectPhysical", stats.reflectPhysical);
    set("armor", stats.armor);
    set("defense", stats.defense);
    set("defenseEquipment", stats.defenseEquipment);
    set("defenseSkillType", stats.defenseSkillType);
    set("shieldingSkill", stats.shieldingSkill);
    set("defenseWheel", stats.defenseWheel);
    set("mitigation", stats.mitigation);
    set("mitigationBase", stats.mitigationBase);
    set("mitigationEquipment", stats.mitigationEquipment);
    set("mitigationShield", stats.mitigationShield);
    set("mitigationWheel", stats.mitigationWheel);
    set("mitigationCombatTactics", stats.mitigationCombatTactics);
    set("resistances", stats.resistances);
    return 1;
}

int luavalue_push(const CyclopediaTimedBuff& buff)
{
    g_lua.createTable(0, 2);
    set("id", buff.id);
    set("duration", buff.duration);
    return 1;
}

int luavalue_push(const CyclopediaAugment& augment)
{
    g_lua.createTable(0, 3);
    set("spellId", augment.spellId);
    set("type", augment.type);
    set("value", augment.value);
    return 1;
}

int luavalue_push(const CyclopediaCharacterMiscStats& stats)
{
    g_lua.createTable(0, 18);
    set("momentumTotal", stats.momentumTotal);
    set("momentumBase", stats.momentumBase);
    set("momentumBonus", stats.momentumBonus);
    set("momentumWheel", stats.momentumWheel);
    set("dodgeTotal", stats.dodgeTotal);
    set("dodgeBase", stats.dodgeBase);
    set("dodgeBonus", stats.dodgeBonus);
    set("dodgeWheel", stats.dodgeWheel);
    set("damageReflectionTotal", stats.damageReflectionTotal);
    set("damageReflectionBase", stats.damageReflectionBase);
    set("damageReflectionBonus", stats.damageReflectionBonus);
    set("haveBlesses", stats.haveBlesses);
    set("totalBlesses", stats.totalBlesses);
    set("concoctions", stats.concoctions);
    set("activeFoods", stats.activeFoods);
    set("weaponProficiencyAugments", stats.weaponProficiencyAugments);
    set("wheelAugments", stats.wheelAugments);
    set("equippedAugments", stats.equippedAugments);
    return 1;
}

int luavalue_push(const CyclopediaAccuracy& accuracy)
{
    g_lua.createTable(0, 2);
    set("range", accuracy.range);
    set("chance", accuracy.chance);
    return 1;
}

int luavalue_push(const CyclopediaTargetDamage& damage)
{
    g_lua.createTable(0, 2);
    set("name", damage.name);
    set("value", damage.value);
    return 1;
}

int luavalue_push(const CyclopediaSkillBonus& bonus)
{
    g_lua.createTable(0, 3);
    set("skillId", bonus.skillId);
    set("valueA", bonus.valueA);
    set("valueB", bonus.valueB);
    return 1;
}

int luavalue_push(const CyclopediaCharacterOffenceStats& stats)
{
    g_lua.createTable(0, 62);
    set("critChanceTotal", stats.critChanceTotal);
    set("critChanceEquipament", stats.critChanceEquipment);
    set("critChanceFlat", stats.critChanceFlat);
    set("critChanceImbuement", stats.critChanceImbuement);
    set("critChanceWheel", stats.critChanceWheel);
    set("critChanceConcoction", stats.critChanceConcoction);
    set("critDamageTotal", stats.critDamageTotal);
    set("critDamageEquipament", stats.critDamageEquipment);
    set("critDamageFlat", stats.critDamageFlat);
    set("critDamageImbuement", stats.critDamageImbuement);
    set("critDamageWheel", stats.critDamageWheel);
    set("critDamageConcoction", stats.critDamageConcoction);
    set("lifeLeechTotal", stats.lifeLeechTotal);
    set("lifeLeechEquipament", stats.lifeLeechEquipment);
    set("lifeLeechImbuement", stats.lifeLeechImbuement);
    set("lifeLeechWheel", stats.lifeLeechWheel);
    set("lifeLeechEventBonus", stats.lifeLeechEventBonus);
    set("manaLeechTotal", stats.manaLeechTotal);
    set("manaLeechEquipament", stats.manaLeechEquipment);
    set("manaLeechImbuement", stats.manaLeechImbuement);
    set("manaLeechWheel", stats.manaLeechWheel);
    set("manaLeechEventBonus", stats.manaLeechEventBonus);
    set("onslaught", stats.onslaught);
    set("onslaughtBase", stats.onslaughtBase);
    set("onslaughtBonus", stats.onslaughtBonus);
    set("onslaughtEventBonus", stats.onslaughtEventBonus);
    set("cleavePercent", stats.cleavePercent);
    set("perfectShotDamage", stats.perfectShotDamage);
    set("flatDamage", stats.flatDamage);
    set("flatDamageBase", stats.flatDamageBase);
    set("flatDamageWheel", stats.flatDamageWheel);
    set("weaponAttack", stats.weaponAttack);
    set("weaponFlatModifier", stats.weaponFlatModifier);
    set("weaponDamage", stats.weaponDamage);
    set("weaponSkillType", stats.weaponSkillType);
    set("weaponSkillLevel", stats.weaponSkillLevel);
    set("weaponSkillModifier", stats.weaponSkillModifier);
    set("weaponElement", stats.weaponElement);
    set("weaponElementDamage", stats.weaponElementDamage);
    set("weaponElementType", stats.weaponElementType);
    set("weaponAccuracy", stats.weaponAccuracy);
    set("damagePowerfulFoes", stats.damagePowerfulFoes);
    set("damageSpecificTargets", stats.damageSpecificTargets);
    set("damageElements", stats.damageElements);
    set("offensiveRuneDamage", stats.offensiveRuneDamage);
    set("autoAttackDamage", stats.autoAttackDamage);
    set("critDamageElements", stats.critDamageElements);
    set("critDamageOffensiveRunes", stats.critDamageOffensiveRunes);
    set("critDamageAutoAttack", stats.critDamageAutoAttack);
    set("lifeGainHit", stats.lifeGainHit);
    set("manaGainHit", stats.manaGainHit);
    set("lifeGainKill", stats.lifeGainKill);
    set("manaGainKill", stats.manaGainKill);
    set("extraDamageSkills", stats.extraDamageSkills);
    set("extraDamageSpells", stats.extraDamageSpells);
    set("extraHealingSpells", stats.extraHealingSpells);
    set("damageHighHp", stats.damageHighHp);
    set("damageLowHp", stats.damageLowHp);
    set("armorPenetration", stats.armorPenetration);
    set("elementalPierce", stats.elementalPierce);
    return 1;
}

int luavalue_push(const InspectionDescription& description)
{
    g_lua.createTable(0, 2);
    set("key", description.key);
    set("value", description.value);
    return 1;
}

int luavalue_push(const InspectionItem& item)
{
    g_lua.createTable(0, 5);
    set("slot", item.slot);
    set("name", item.name);
    set("item", item.item);
    set("imbuements", item.imbuements);
    set("descriptions", item.descriptions);
    return 1;
}

int luavalue_push(const PlayerInspection& inspection)
{
    g_lua.createTable(0, 6);
    set("inspectionType", inspection.inspectionType);
    set("creatureId", inspection.creatureId);
    set("inventoryItems", inspection.inventoryItems);
    set("playerName", inspection.playerName);
    set("outfit", inspection.outfit);
    set("playerDescriptions", inspection.playerDescriptions);
    return 1;
}

int luavalue_push(const ItemDetail& detail)
{
    g_lua.createTable(0, 6);
    set("inspectionType", detail.inspectionType);
    set("creatureId", detail.creatureId);
    set("name", detail.name);
    set("item", detail.item);
    set("imbuements", detail.imbuements);
    set("descriptions", detail.descriptions);
    return 1;
}

int luavalue_push(const ItemSummaryEntry& entry)
{
    g_lua.createTable(0, 3);
    set("itemId", entry.itemId);
    set("tier", entry.tier);
    set("amount", entry.amount);
    return 1;
}

int luavalue_push(const CyclopediaCharacterItemSummary& summary)
{
    g_lua.createTable(0, 5);
    set("inventory", summary.inventory);
    set("store", summary.store);
    set("stash", summary.stash);
    set("depot", summary.depot);
    set("inbox", summary.inbox);
    return 1;
}

int luavalue_push(const CyclopediaRecentDeath& death)
{
    g_lua.createTable(0, 2);
    set("timestamp", death.timestamp);
    set("cause", death.cause);
    return 1;
}

int luavalue_push(const CyclopediaRecentKill& kill)
{
    g_lua.createTable(0, 3);
    set("timestamp", kill.timestamp);
    set("description", kill.description);
    set("status", kill.status);
    return 1;
}

// ---- blessings, daily rewards, soulseals, party analyser, NPC chat ----

int luavalue_push(const BlessEntry& entry)
{
    g_lua.createTable(0, 3);
    set("blessBitwise", entry.blessBitwise);
    set("playerBlessCount", entry.playerBlessCount);
    set("store", entry.store);
    return 1;
}

int luavalue_push(const BlessLogEntry& entry)
{
    g_lua.createTable(0, 3);
    set("timestamp", entry.timestamp);
    set("colorMessage", entry.colorMessage);
    set("historyMessage", entry.historyMessage);
    return 1;
}

int luavalue_push(const BlessDialogData& data)
{
    g_lua.createTable(0, 12);
    set("totalBless", data.totalBless);
    set("blesses", data.blesses);
    set("premium", data.premium);
    set("promotion", data.promotion);
    set("pvpMinXpLoss", data.pvpMinXpLoss);
    set("pvpMaxXpLoss", data.pvpMaxXpLoss);
    set("pveExpLoss", data.pveExpLoss);
    set("equipPvpLoss", data.equipPvpLoss);
    set("equipPveLoss", data.equipPveLoss);
    set("skull", data.skull);
    set("aol", data.aol);
    set("logs", data.logs);
    return 1;
}

int luavalue_push(const DailyRewardSelectableItem& item)
{
    g_lua.createTable(0, 3);
    set("itemId", item.itemId);
    set("name", item.name);
    set("weight", item.weight);
    return 1;
}

int luavalue_push(const DailyRewardBundleItem& item)
{
    g_lua.createTable(0, 4);
    set("bundleType", item.bundleType);
    set("itemId", item.itemId);
    set("name", item.name);
    set("count", item.count);
    return 1;
}

int luavalue_push(const DailyRewardRedeem& redeem)
{
    g_lua.createTable(0, 4);
    set("redeemMode", redeem.redeemMode);
    set("itemsToSelect", redeem.itemsToSelect);
    set("selectableItems", redeem.selectableItems);
    set("bundleItems", redeem.bundleItems);
    return 1;
}

int luavalue_push(const DailyRewardBonus& bonus)
{
    g_lua.createTable(0, 2);
    set("name", bonus.name);
    set("id", bonus.id);
    return 1;
}

int luavalue_push(const DailyRewardData& data)
{
    g_lua.createTable(0, 5);
    set("days", data.days);
    set("freeRewards", data.freeRewards);
    set("premiumRewards", data.premiumRewards);
    set("bonuses", data.bonuses);
    set("maxUnlockableDragons", data.maxUnlockableDragons);
    return 1;
}

int luavalue_push(const SoulsealEntry& entry)
{
    g_lua.createTable(0, 6);
    set("name", entry.name);
    set("raceId", entry.raceId);
    set("soulsealPoints", entry.soulsealPoints);
    set("category", entry.category);
    set("done", entry.done);
    set("outfit", entry.outfit);
    return 1;
}

int luavalue_push(const PartyMemberData& member)
{
    g_lua.createTable(0, 6);
    set("memberID", member.memberID);
    set("highlight", member.highlight);
    set("loot", member.loot);
    set("supply", member.supply);
    set("damage", member.damage);
    set("healing", member.healing);
    return 1;
}

int luavalue_push(const PartyMemberName& member)
{
    g_lua.createTable(0, 2);
    set("memberID", member.memberID);
    set("memberName", member.memberName);
    return 1;
}

int luavalue_push(const NpcChatButton& button)
{
    g_lua.createTable(0, 2);
    set("id", button.id);
    set("text", button.text);
    return 1;
}

int luavalue_push(const NpcChatWindow& window)
{
    g_lua.createTable(0, 2);
    set("npcIds", window.npcIds);
    set("buttons", window.buttons);
    return 1;
}
