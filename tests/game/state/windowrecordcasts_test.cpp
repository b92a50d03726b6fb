// The Lua tables of the game-window records: which keys each table has under which
// condition (client version, offer type, page name, knowledge level, present slots), and the
// values Lua reads from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/state/gamecasts.h"
#include "game/state/recordtestenv.h"
#include "game/state/windowrecordcasts.h"

using records::Case;

namespace {

using WindowRecordCastsTest = records::RecordTest;

// The leading space matters: the tail is glued onto other key lists, and without it the last key
// before it and tryOnType would become one word. The order of keys is free, since run() sorts both
// sides before comparing them.
constexpr const char* kOfferTail = " tryOnType collection popularityScore stateNewUntil productsCapacity";
// Differs from the ordinary tail by userConfiguration alone. The page cases use that key to tell a
// home offer from an ordinary one, where it reads as nil.
constexpr const char* kHomeTail =
    " tryOnType collection popularityScore stateNewUntil userConfiguration productsCapacity";

// Fills the fields of every offer type at once, whatever type is asked for, so the type alone must
// decide which of them reach Lua. A cast that pushes a field for the wrong type then shows up as
// an extra key. The values differ from field to field so that swapped fields change the expected
// text; outfitBody and outfitLegs are left alone and read as 0.
StoreOffer storeOffer(uint8_t type, bool disabled)
{
    StoreOffer o;
    o.name = "Offer";
    // Only the third sub-offer gets a price, so reading v.subOffers[3].price as 250 checks both
    // the order and the shift from C++ index 2 to Lua index 3.
    o.subOffers.resize(3);
    o.subOffers[2].price = 250;
    o.configurable = true;
    o.description = "text";
    o.id = 77;
    // Above 2147483647, the largest signed 32-bit value: a cast that went through a signed 32-bit
    // integer would give -294967296 instead.
    o.price = 4'000'000'000u;
    o.disabled = disabled;
    // Set even when the offer is not disabled. The enabled offer at 1300 must still lack the key,
    // which shows that the key follows the disabled flag and not the presence of a text.
    o.reasonIdDisable = "sold out";
    o.type = type;
    o.icon = "icon.png";
    o.mountId = 368;
    o.itemId = 3031;
    o.outfitId = 128;
    o.sex = 1;
    o.maleOutfitId = 129;
    o.femaleOutfitId = 136;
    o.outfitHead = 78;
    o.outfitFeet = 114;
    // The largest unsigned 16-bit value, which must arrive as 65535 and not as -1.
    o.productsCapacity = 65535;
    return o;
}

// Works like storeOffer: the icon, mount, item and outfit fields are all filled, and the type
// picks the ones that Lua sees. A type with no field of its own here, such as StoreOfferHireling,
// yields only the head and tail keys.
StoreHomeOffer homeOffer(uint8_t type)
{
    StoreHomeOffer o;
    o.name = "Home offer";
    o.id = 9;
    o.type = type;
    o.icon = "home.png";
    o.mountClientId = 500;
    o.itemType = 600;
    o.sexId = 2;
    // Head, body, legs and feet in that order. The outfit case reads them back as 1234 and also
    // checks that the nested table has exactly four entries.
    o.outfit = {1, 2, 3, 4};
    o.userConfiguration = 1;
    return o;
}

// Fills the data of every kind of page, so that the name alone selects what is pushed. "Home" gets
// its offers from homeOffers and adds the banners, "Search" adds tooManyResults, and other names
// get the plain keys. The comparison is case-sensitive: "home" is an ordinary page.
StoreOffersData offersPage(const std::string& name)
{
    StoreOffersData d;
    d.categoryName = name;
    d.redirectId = 5;
    d.menuFilter = {"all", "new"};
    // One home offer against two ordinary ones: the length of v.offers already tells which list
    // was used, 1 on the home page and 2 elsewhere.
    d.homeOffers = {homeOffer(StoreOfferIcon)};
    d.offers = {storeOffer(StoreOfferItem, false), storeOffer(StoreOfferMount, false)};
    d.banners = {{"banner.png", 1, 77, 0, 0}};
    d.bannerDelay = 4;
    d.tooManyResults = true;
    return d;
}

// Builds a category with the given number of children, named after it with a letter added:
// "Premium" with 3 gives PremiumA, PremiumB and PremiumC. Each child takes this name as its
// parent. Counts above 26 would run past the letter Z.
StoreCategory category(const std::string& name, const std::string& parent, int children)
{
    StoreCategory c;
    c.name = name;
    c.parent = parent;
    c.state = 1;
    c.icons = {"a.png"};
    // Children are built with a count of 0, so the recursion stops after one level.
    for (int i = 0; i < children; ++i)
        c.subCategories.push_back(category(name + char('A' + i), name, 0));
    return c;
}

// Cases run in order and share one client version: a case that names none keeps the version of the
// last case that did. The home offers and the banner therefore run at 1300, after the sub-offer,
// and the categories at 1310, after the pages. Moving a case can change the version it is tested
// under; the fixture restores the original one only when the test ends.
TEST_F(WindowRecordCastsTest, StoreTables)
{
    // The keys of an offer at 1310. Description, id, price and the disabled state are not among
    // them, although storeOffer fills these fields; even a disabled offer shows no trace of it
    // here.
    const std::string compactOffer = std::string("name subOffers configurable type") + kOfferTail;
    // The keys at 1300, which has the details of the offer itself but no configurable. A disabled
    // offer adds reasonIdDisable to these.
    const std::string fullOffer = std::string("name subOffers description id price state basePrice disabled type") +
                                  kOfferTail;
    const std::string homeHead = "name unknownByte id unknownU16 price coinType disabledReasonIndex unknownByte2 type";
    // Common to both versions tested; 1300 adds name, description, icons and parent.
    const std::string subOffer =
        "id count price coinType disabled disabledReason reasonIdDisable state validUntil basePrice";
    const std::string pageKeys = "categoryName redirectId menuFilter disableReasons offers";

    // A child that has three children of its own. Its table must still carry subCategories, but as
    // an empty table: the nesting in Lua ends after one level, so the expected text ends in
    // "table0".
    StoreCategory premiumChild = category("Boosts", "Premium", 3);
    // The counterpart of premiumChild: its table has no parent key and lists its three children.
    // Each child has five keys, parent included, which is the 5 in "3PremiumAPremium5a.png".
    StoreCategory top = category("Premium", "", 3);

    const std::vector<Case> cases = {
        {"an offer at 1310", [] { return luavalue_push(storeOffer(StoreOfferItem, true)); }, (compactOffer + " itemId"),
         "tostring(v.configurable) .. v.itemId .. #v.subOffers .. v.subOffers[3].price", "true30313250", 1310},
        {"an offer at 1300", [] { return luavalue_push(storeOffer(StoreOfferItem, false)); }, (fullOffer + " itemId"),
         "string.format('%.0f', v.price) .. v.id .. v.description .. tostring(v.disabled) .. v.productsCapacity",
         "400000000077textfalse65535", 1300},
        {"a disabled offer at 1300", [] { return luavalue_push(storeOffer(StoreOfferItem, true)); },
         (fullOffer + " itemId reasonIdDisable"), "tostring(v.disabled) .. v.reasonIdDisable", "truesold out", 1300},
        {"an icon offer", [] { return luavalue_push(storeOffer(StoreOfferIcon, false)); }, (compactOffer + " icon"),
         "v.icon", "icon.png", 1310},
        {"a mount offer", [] { return luavalue_push(storeOffer(StoreOfferMount, false)); }, (compactOffer + " mountId"),
         "v.mountId", "368", 1310},
        {"an outfit offer", [] { return luavalue_push(storeOffer(StoreOfferOutfit, false)); },
         (compactOffer + " outfitId outfitHead outfitBody outfitLegs outfitFeet"),
         "v.outfitId .. ',' .. v.outfitHead .. v.outfitBody .. v.outfitLegs .. v.outfitFeet", "128,7800114", 1310},
        {"a hireling offer", [] { return luavalue_push(storeOffer(StoreOfferHireling, false)); },
         (compactOffer + " sex maleOutfitId femaleOutfitId outfitHead outfitBody outfitLegs outfitFeet"),
         "v.sex .. v.maleOutfitId .. v.femaleOutfitId .. v.outfitHead", "112913678", 1310},
        {"an offer of an unknown type", [] { return luavalue_push(storeOffer(9, false)); }, compactOffer, "v.type", "9",
         1310},
        {"a sub-offer at 1310", [] { return luavalue_push(StoreSubOffer{}); }, subOffer, "tostring(v.disabled)",
         "false", 1310},
        {"a sub-offer at 1300",
         [] {
             // The description stays unset, yet its key is expected at 1300: the version decides
             // the key, not whether the field has text.
             StoreSubOffer s;
             s.name = "one";
             s.icons = {"x.png", "y.png"};
             s.parent = "top";
             return luavalue_push(s);
         },
         (subOffer + " name description icons parent"), "v.name .. #v.icons .. v.icons[2] .. v.parent", "one2y.pngtop",
         1300},
        {"a home offer with an icon", [] { return luavalue_push(homeOffer(StoreOfferIcon)); },
         (homeHead + " icon" + kHomeTail), "v.icon .. v.userConfiguration", "home.png1"},
        {"a home mount", [] { return luavalue_push(homeOffer(StoreOfferMount)); },
         (homeHead + " mountClientId" + kHomeTail), "v.mountClientId", "500"},
        {"a home item", [] { return luavalue_push(homeOffer(StoreOfferItem)); }, (homeHead + " itemType" + kHomeTail),
         "v.itemType", "600"},
        {"a home outfit", [] { return luavalue_push(homeOffer(StoreOfferOutfit)); },
         (homeHead + " sexId outfit" + kHomeTail),
         "v.sexId .. ',' .. count(v.outfit) .. ',' .. v.outfit.lookHead .. v.outfit.lookBody .. v.outfit.lookLegs .. "
         "v.outfit.lookFeet .. count(v.outfit)",
         "2,4,12344"},
        {"a home offer of another type", [] { return luavalue_push(homeOffer(StoreOfferHireling)); },
         (homeHead + kHomeTail), "v.type", "4"},
        {"a banner",
         [] {
             // The offer id needs more than 16 bits; cut down to 16 it would read 4464.
             return luavalue_push(StoreBanner{"b.png", 2, 70000, 3, 4});
         },
         "image bannerType offerId unknownByte1 unknownByte2", "v.image .. v.bannerType .. v.offerId .. v.unknownByte2",
         "b.png2700004"},
        {"the home page", [] { return luavalue_push(offersPage("Home")); }, (pageKeys + " banners bannerDelay"),
         "#v.offers .. v.offers[1].icon .. tostring(v.offers[1].userConfiguration) .. #v.banners .. v.banners[1].offerId .. "
         "v.bannerDelay .. #v.menuFilter .. #v.disableReasons",
         "1home.png11774"
         "20",
         1310},
        {"a page named home in lower case", [] { return luavalue_push(offersPage("home")); }, pageKeys,
         "#v.offers .. v.offers[1].itemId .. tostring(v.offers[1].userConfiguration) .. v.offers[2].mountId",
         "23031nil368", 1310},
        {"the search page", [] { return luavalue_push(offersPage("Search")); }, (pageKeys + " tooManyResults"),
         "tostring(v.tooManyResults) .. #v.offers", "true2", 1310},
        {"an ordinary page", [] { return luavalue_push(offersPage("Boosts")); }, pageKeys,
         "v.categoryName .. v.redirectId .. v.menuFilter[2]", "Boosts5new", 1310},
        {"a sub-category with sub-categories of its own", [&] { return luavalue_push(premiumChild); },
         "name parent state icons subCategories", "v.parent .. type(v.subCategories) .. count(v.subCategories)",
         "Premiumtable0"},
        {"a top-level category", [&] { return luavalue_push(top); }, "name state icons subCategories",
         "#v.subCategories .. v.subCategories[1].name .. v.subCategories[1].parent .. count(v.subCategories[3]) .. "
         "v.icons[1]",
         "3PremiumAPremium5a.png"},
        {"a list of categories",
         [&] {
             // The rule for children applies to each element by itself: the first lists 3
             // sub-categories, the second 0, hence "30".
             return luavalue_push(std::vector<StoreCategory>{top, premiumChild});
         },
         "1 2", "#v[1].subCategories .. #v[2].subCategories", "30"},
    };
    run(cases);
}

// Fills the data of every knowledge level, so that currentLevel alone decides how much of it is
// pushed. Level 2 adds the combat figures, level 3 adds combat and location, and level 4 has the
// same keys as level 3.
BestiaryMonsterData monster(uint8_t level)
{
    BestiaryMonsterData m;
    m.id = 1200;
    m.className = "Dragons";
    m.currentLevel = level;
    m.animusMasteryPoints = 5;
    m.killCounter = 70000;
    m.occurrence = 3;
    // One entry with all five of its fields. Lua reads the second value as diffculty (1) and the
    // last as amount (100); these key names are compared letter by letter.
    m.loot = {{3031, 1, 0, "gold coin", 100}};
    m.charmValue = 25;
    m.maxHealth = 1000;
    m.mitigation = 1.5;
    // The element becomes the Lua key, shifted up by one: 0, 1 and 4 land at 1, 2 and 5. The gap
    // stays open, so v.combat[4] is nil and the entries must be counted with count(), since # is
    // unreliable on a table with holes.
    m.combat = {{0, 100}, {1, 80}, {4, 120}};
    m.location = "Darashia";
    return m;
}

TEST_F(WindowRecordCastsTest, BestiaryAndBosstiaryTables)
{
    // The keys every level has. They are the exact strings Lua scripts must use and differ in
    // places from the C++ names: occurrence is pushed as ocorrence, className as class.
    const std::string monsterKeys = "id class currentLevel AnimusMasteryPoints AnimusMasteryBonus killCounter "
                                    "thirdDifficulty secondUnlock lastProgressKillCount difficulty ocorrence loot";
    const std::string levelTwo = monsterKeys + " charmValue attackMode maxHealth experience speed armor mitigation";
    const std::string slotsKeys = "playerPoints totalPointsNextBonus currentBonus nextBonus isSlotOneUnlocked "
                                  "bossIdSlotOne isSlotTwoUnlocked bossIdSlotTwo isTodaySlotUnlocked boostedBossId "
                                  "bossesUnlocked bossesUnlockedData";
    const std::string slotKeys = "bossRace killCount lootBonus killBonus bossRaceRepeat removePrice inactive";

    // Holds data for the today slot only. The keys slotOneData and slotTwoData must then be
    // missing altogether, while the flags and boss ids of those slots stay in the table.
    BosstiarySlotsData todayOnly;
    todayOnly.isTodaySlotUnlocked = true;
    todayOnly.boostedBossId = 1500;
    todayOnly.todaySlotData = BosstiarySlot{7, 10, 25, 5, 1, 100000, 0};
    todayOnly.bossesUnlockedData = {{1500, 7}, {1600, 2}};
    // Copies the record above and adds the two other slots without setting their unlocked flags.
    // Their tables must appear all the same: presence follows the slot data, not the flags.
    BosstiarySlotsData allSlots = todayOnly;
    allSlots.slotOneData = BosstiarySlot{1, 2, 3, 4, 5, 6, 1};
    // A slot that is present but holds only default values still becomes a full table of seven
    // keys. The expected "107" is inactive 1 of slot one, then killCount 0 and the count 7 of slot
    // two.
    allSlots.slotTwoData = BosstiarySlot{};

    BestiaryCharmsData charms;
    charms.points = 3000;
    // Needs more than 32 bits. The expression formats it with %.0f, which writes out all digits of
    // a large number.
    charms.resetAllCharmsCost = 6'000'000'000ull;
    // Ten values for ten keys, as count(v.charms[1]) checks. The two costs, 300 and 50000, differ
    // so that reading removeRuneCost as 50000 proves the right one was taken.
    charms.charms = {{4, "Dodge", "avoid", 1000, true, true, 300, 50000, 1, 2}};
    charms.finishedMonsters = {1, 300};

    const std::vector<Case> cases = {
        {"a monster at level 1", [] { return luavalue_push(monster(1)); }, monsterKeys,
         "v.class .. v.AnimusMasteryPoints .. v.killCounter .. v.ocorrence .. #v.loot .. v.loot[1].diffculty .. "
         "v.loot[1].name .. v.loot[1].amount .. count(v.loot[1])",
         "Dragons5700003"
         "11gold coin100"
         "5"},
        {"a monster at level 2", [] { return luavalue_push(monster(2)); }, levelTwo,
         "v.charmValue .. v.maxHealth .. v.mitigation", "2510001.5"},
        {"a monster at level 3", [] { return luavalue_push(monster(3)); }, (levelTwo + " combat location"),
         "v.combat[1] .. ',' .. v.combat[2] .. ',' .. v.combat[5] .. ',' .. count(v.combat) .. tostring(v.combat[4]) .. "
         "v.location",
         "100,80,120,3nilDarashia"},
        {"a monster at level 4", [] { return luavalue_push(monster(4)); }, (levelTwo + " combat location"),
         "v.currentLevel", "4"},
        {"charms", [&] { return luavalue_push(charms); },
         "points resetAllCharmsCost availableCharmSlots charms finishedMonsters",
         "string.format('%.0f', v.resetAllCharmsCost) .. ',' .. v.charms[1].name .. tostring(v.charms[1].asignedStatus) .. "
         "v.charms[1].removeRuneCost .. v.charms[1].tier .. ',' .. v.finishedMonsters[2] .. ',' .. count(v.charms[1])",
         "6000000000,Dodgetrue500002,300,10"},
        {"an overview monster",
         [] {
             return luavalue_push(BestiaryOverviewMonster{1200, 2, 3, 400});
         },
         "id currentLevel occurrence creatureAnimusMasteryBonus", "v.occurrence .. v.creatureAnimusMasteryBonus",
         "3400"},
        {"the 300th bestiary class",
         [] {
             // A race number above 255: kept in a single byte it would read 44.
             return luavalue_push(BestiaryRaceData{300, "Vermin", 12, 4});
         },
         "race bestClass count unlockedCount", "v.race .. v.bestClass .. v.count .. v.unlockedCount", "300Vermin124"},
        {"a boss cooldown",
         [] {
             // A 64-bit time, beyond the 4294967295 that 32 bits can hold.
             return luavalue_push(BossCooldown{1500, 9'000'000'000ull});
         },
         "bossRaceId cooldownTime", "string.format('%d %.0f', v.bossRaceId, v.cooldownTime)", "1500 9000000000"},
        {"a bosstiary entry",
         [] {
             // isTrackerActived reaches Lua as a number, not a boolean. Lua treats 0 as true, so a
             // script has to compare it with a number; pushing a boolean instead would break such
             // scripts, which is why the case checks the type.
             return luavalue_push(BosstiaryInfo{1500, 2, 70000, 1});
         },
         "raceId category kills isTrackerActived", "type(v.isTrackerActived) .. v.isTrackerActived .. v.kills",
         "number170000"},
        {"a boss slot",
         [] {
             // inactive is a number too, under the same rule as isTrackerActived.
             return luavalue_push(BosstiarySlot{7, 10, 25, 5, 1, 100000, 1});
         },
         slotKeys, "v.bossRace .. v.removePrice .. type(v.inactive)", "7100000number"},
        {"slots with only the today slot", [&] { return luavalue_push(todayOnly); }, (slotsKeys + " todaySlotData"),
         "v.todaySlotData.lootBonus .. v.boostedBossId .. #v.bossesUnlockedData .. v.bossesUnlockedData[2].bossId .. "
         "v.bossesUnlockedData[2].bossRace .. tostring(v.isSlotOneUnlocked)",
         "25150021600"
         "2false"},
        {"slots with all three slots", [&] { return luavalue_push(allSlots); },
         (slotsKeys + " slotOneData slotTwoData todaySlotData"),
         "v.slotOneData.inactive .. v.slotTwoData.killCount .. count(v.slotTwoData)", "107"},
    };
    run(cases);
}

TEST_F(WindowRecordCastsTest, CyclopediaTables)
{
    // Experience needs 64 bits and health the full unsigned 32-bit range. Lua finds the experience
    // under the key xperiencee. The fields not set here must still have their keys.
    CyclopediaCharacterGeneralStats general;
    general.experience = 5'000'000'000ull;
    general.level = 400;
    general.xpBoostPercent = 50;
    general.health = 4'000'000'000u;
    general.magicLevelPercent = 99;

    // The fractions 0.25, 2.5, 0.5 and -0.25 are exact in binary, so their text in Lua has no
    // rounding digits.
    CyclopediaCharacterDefenceStats defence;
    defence.dodgeTotal = 0.25;
    defence.magicShieldCapacity = 70000;
    defence.mitigationCombatTactics = 2.5;
    // Unlike the combat values of a bestiary monster, these keep their list position and carry the
    // element as a field: v.resistances[2] has element 3 and value -0.25.
    defence.resistances = {{1, 0.5}, {3, -0.25}};

    // Two of the augment lists are left empty and must arrive as empty tables, not as nil, or the
    // # operator in the expression would raise an error.
    CyclopediaCharacterMiscStats misc;
    misc.momentumTotal = 1.25;
    misc.concoctions = {{10, 3600}};
    // The second food has no time left and is still pushed: the cast drops no entry, so
    // #v.activeFoods is 2.
    misc.activeFoods = {{11, 60}, {12, 0}};
    misc.equippedAugments = {{250, 3, 0.75}};

    CyclopediaCharacterOffenceStats offence;
    offence.critChanceEquipment = 0.5;
    offence.lifeLeechEquipment = 1.5;
    offence.perfectShotDamage = {10, 20, 30};
    offence.weaponAccuracy = {{1, 90.5}};
    // 0.1 has no exact binary form. Lua prints a double near it as 0.1, but a value that had
    // passed through a float would show extra digits and fail the comparison.
    offence.damageSpecificTargets = {{"Dragons", 0.1}};
    offence.elementalPierce = {{2, 0.05}};
    offence.extraHealingSpells = {{7, 1, 2}};
    offence.armorPenetration = 3;

    // Only two of the five lists are filled. An entry is item id, tier and amount in that order,
    // so {3031, 0, 100000} reads as amount 100000 and {4, 5, 6} as tier 5.
    CyclopediaCharacterItemSummary summary;
    summary.store = {{3031, 0, 100000}};
    summary.inbox = {{1, 2, 3}, {4, 5, 6}};

    const std::vector<Case> cases = {
        {"an outfit",
         [] {
             return luavalue_push(CyclopediaOutfit{128, "Citizen", 3, 1, 1});
         },
         "lookType name addons type isCurrent", "v.lookType .. v.name .. v.addons .. type(v.isCurrent) .. v.isCurrent",
         "128Citizen3number1"},
        {"a mount",
         [] {
             // Even a 0 must stay a number here and not turn into false or nil.
             return luavalue_push(CyclopediaMount{368, "Horse", 0, 0});
         },
         "mountId name type isCurrent", "v.mountId .. v.name .. type(v.isCurrent)", "368Horsenumber"},
        {"a familiar",
         [] {
             // In this record isCurrent carries a full unsigned 32-bit value, so it can be neither
             // narrowed to a byte nor pushed as a boolean.
             return luavalue_push(CyclopediaFamiliar{994, "Spirit", 1, 4'000'000'000u});
         },
         "lookType name type isCurrent", "string.format('%.0f', v.isCurrent)", "4000000000"},
        {"appearance colours",
         [] {
             // Eight different numbers, so that any mix-up between the rider's and the mount's
             // colours shows: first and last of each group read 1, 4, 5, 8.
             return luavalue_push(CyclopediaAppearanceColors{1, 2, 3, 4, 5, 6, 7, 8});
         },
         "lookHead lookBody lookLegs lookFeet lookMountHead lookMountBody lookMountLegs lookMountFeet",
         "v.lookHead .. v.lookFeet .. v.lookMountHead .. v.lookMountFeet", "1458"},
        {"general stats", [&] { return luavalue_push(general); },
         "xperiencee level levelPercent baseExpGain lowLevelExpBonus XpBoostPercent staminaExpBonus "
         "XpBoostBonusRemainingTime canBuyXpBoost health maxHealth mana maxMana soul staminaMinutes "
         "regenerationCondition offlineTrainingTime speed baseSpeed capacity baseCapacity freeCapacity magicLevel "
         "baseMagicLevel loyaltyMagicLevel magicLevelPercent",
         "string.format('%.0f %.0f', v.xperiencee, v.health) .. ' ' .. v.level .. v.XpBoostPercent .. v.magicLevelPercent",
         "5000000000 4000000000 4005099"},
        {"combat stats",
         [] {
             return luavalue_push(CyclopediaCharacterCombatStats{1, 200, 3, 4, 50, 60, 1});
         },
         "weaponElement weaponMaxHitChance weaponElementDamage weaponElementType defense armor haveBlessings",
         "v.weaponMaxHitChance .. v.armor .. v.haveBlessings", "200601"},
        {"defence stats", [&] { return luavalue_push(defence); },
         "dodgeTotal dodgeBase dodgeBonus dodgeWheel magicShieldCapacity magicShieldCapacityFlat "
         "magicShieldCapacityPercent reflectPhysical armor defense defenseEquipment defenseSkillType shieldingSkill "
         "defenseWheel mitigation mitigationBase mitigationEquipment mitigationShield mitigationWheel "
         "mitigationCombatTactics resistances",
         "v.dodgeTotal .. ',' .. v.magicShieldCapacity .. ',' .. v.mitigationCombatTactics .. ',' .. #v.resistances .. "
         "v.resistances[2].element .. v.resistances[2].value .. count(v.resistances[1])",
         "0.25,70000,2.5,23-0.252"},
        {"misc stats", [&] { return luavalue_push(misc); },
         "momentumTotal momentumBase momentumBonus momentumWheel dodgeTotal dodgeBase dodgeBonus dodgeWheel "
         "damageReflectionTotal damageReflectionBase damageReflectionBonus haveBlesses totalBlesses concoctions "
         "activeFoods weaponProficiencyAugments wheelAugments equippedAugments",
         "v.momentumTotal .. ',' .. v.concoctions[1].id .. v.concoctions[1].duration .. #v.activeFoods .. "
         "#v.weaponProficiencyAugments .. #v.wheelAugments .. ',' .. v.equippedAugments[1].spellId .. "
         "v.equippedAugments[1].type .. v.equippedAugments[1].value",
         "1.25,103600200,25030.75"},
        {"offence stats", [&] { return luavalue_push(offence); },
         "critChanceTotal critChanceEquipament critChanceFlat critChanceImbuement critChanceWheel critChanceConcoction "
         "critDamageTotal critDamageEquipament critDamageFlat critDamageImbuement critDamageWheel critDamageConcoction "
         "lifeLeechTotal lifeLeechEquipament lifeLeechImbuement lifeLeechWheel lifeLeechEventBonus manaLeechTotal "
         "manaLeechEquipament manaLeechImbuement manaLeechWheel manaLeechEventBonus onslaught onslaughtBase "
         "onslaughtBonus onslaughtEventBonus cleavePercent perfectShotDamage flatDamage flatDamageBase flatDamageWheel "
         "weaponAttack weaponFlatModifier weaponDamage weaponSkillType weaponSkillLevel weaponSkillModifier "
         "weaponElement weaponElementDamage weaponElementType weaponAccuracy damagePowerfulFoes damageSpecificTargets "
         "damageElements offensiveRuneDamage autoAttackDamage critDamageElements critDamageOffensiveRunes "
         "critDamageAutoAttack lifeGainHit manaGainHit lifeGainKill manaGainKill extraDamageSkills extraDamageSpells "
         "extraHealingSpells damageHighHp damageLowHp armorPenetration elementalPierce",
         "v.critChanceEquipament .. v.lifeLeechEquipament .. ',' .. #v.perfectShotDamage .. v.perfectShotDamage[3] .. ',' "
         ".. v.weaponAccuracy[1].range .. v.weaponAccuracy[1].chance .. ',' .. v.damageSpecificTargets[1].name .. "
         "v.damageSpecificTargets[1].value .. ',' .. v.elementalPierce[1].element .. v.elementalPierce[1].value .. ',' .. "
         "v.extraHealingSpells[1].skillId .. v.extraHealingSpells[1].valueA .. v.extraHealingSpells[1].valueB .. ',' .. "
         "#v.damageElements .. v.armorPenetration",
         "0.51.5,330,190.5,Dragons0.1,20.05,712,03"},
        {"an item summary", [&] { return luavalue_push(summary); }, "inventory store stash depot inbox",
         "#v.inventory .. #v.store .. v.store[1].itemId .. v.store[1].amount .. ',' .. #v.inbox .. v.inbox[2].tier",
         "013031100000,25"},
        {"recent deaths",
         [] {
             return luavalue_push(std::vector<CyclopediaRecentDeath>{{100, "a dragon"}, {200, "a rat"}});
         },
         "1 2", "v[2].timestamp .. v[2].cause .. count(v[1])", "200a rat2"},
        {"recent kills",
         [] {
             return luavalue_push(std::vector<CyclopediaRecentKill>{{100, "Bob", 2}});
         },
         "1", "v[1].timestamp .. v[1].description .. v[1].status .. count(v[1])", "100Bob23"},
    };
    run(cases);
}

TEST_F(WindowRecordCastsTest, InspectionTablesHoldTheirItems)
{
    // The items are kept in named pointers because the end of the test compares them with what Lua
    // hands back.
    const ItemPtr helmet = item(world::Ordinary);
    const ItemPtr gold = item(world::Coins, 7);

    InspectionItem slot;
    slot.slot = 1;
    slot.name = "helmet";
    slot.item = helmet;
    // The 0 is an entry like any other: the list has length 2 and the 12 stays at Lua index 2.
    slot.imbuements = {0, 12};
    slot.descriptions = {{"Armor", "8"}, {"Weight", "42 oz"}};

    PlayerInspection player;
    player.inspectionType = 3;
    // Reads as 268435457 in decimal, the number after the leading 3 in the expected text.
    player.creatureId = 0x10000001;
    // Copies the slot with its item pointer, so slot must be complete by now; later changes to it
    // would not reach the player. Both copies share the same helmet.
    player.inventoryItems = {slot};
    player.playerName = "Knight";
    player.outfit.setId(131);
    player.playerDescriptions = {{"Level", "400"}};

    // Its imbuements stay unset, and Lua must see an empty table with length 0 there.
    ItemDetail detail;
    detail.inspectionType = 0;
    detail.name = "gold";
    detail.item = gold;
    detail.descriptions = {{"Value", "7"}};

    const std::vector<Case> cases = {
        {"an inspected slot", [&] { return luavalue_push(slot); }, "slot name item imbuements descriptions",
         "v.slot .. v.name .. type(v.item) .. #v.imbuements .. v.imbuements[2] .. v.descriptions[2].key .. "
         "v.descriptions[2].value .. count(v.descriptions[1])",
         "1helmetuserdata212Weight42 oz2"},
        {"an inspected player", [&] { return luavalue_push(player); },
         "inspectionType creatureId inventoryItems playerName outfit playerDescriptions",
         "v.inspectionType .. v.creatureId .. #v.inventoryItems .. v.inventoryItems[1].name .. v.playerName .. "
         "v.outfit.type .. v.playerDescriptions[1].key .. v.playerDescriptions[1].value",
         "32684354571helmetKnight131Level400"},
        {"an inspected item", [&] { return luavalue_push(detail); },
         "inspectionType creatureId name item imbuements descriptions",
         "v.name .. type(v.item) .. type(v.imbuements) .. #v.imbuements .. v.descriptions[1].value",
         "golduserdatatable07"},
    };
    // The expressions can only show that the item is some userdata. A failed stack check in run()
    // ends run() alone, so the checks below are still carried out.
    run(cases);

    // The global v still holds the last case, the gold detail, so the player is pushed again.
    // Comparing pointers then proves that Lua holds the very item of the record and not a copy.
    luavalue_push(player);
    g_lua.setGlobal("v");
    g_lua.evaluateExpression("v.inventoryItems[1].item");
    EXPECT_EQ(g_lua.popValue<ItemPtr>(), helmet);
    // The same check for an item that sits directly in the record instead of inside a list.
    luavalue_push(detail);
    g_lua.setGlobal("v");
    g_lua.evaluateExpression("v.item");
    EXPECT_EQ(g_lua.popValue<ItemPtr>(), gold);
}

TEST_F(WindowRecordCastsTest, BlessingRewardSoulsealPartyAndNpcTables)
{
    BlessDialogData bless;
    bless.totalBless = 8;
    // The values are blessBitwise, playerBlessCount and store. Three different numbers in the
    // first entry would be clearer only in part, so the second entry's 64 checks the bits apart
    // from the counts.
    bless.blesses = {{1, 2, 1}, {64, 0, 0}};
    bless.pvpMaxXpLoss = 30;
    bless.aol = 1;
    bless.logs = {{4'000'000'000u, 1, "bought"}};

    // Both item lists are filled whatever the redeem mode, and all four keys of the redeem table
    // are expected. The two kinds of item differ: a selectable one has three keys, a bundle item
    // four, which gives the closing "443" of the expected text.
    DailyRewardRedeem redeem;
    redeem.redeemMode = 1;
    redeem.itemsToSelect = 2;
    redeem.selectableItems = {{3031, "gold", 70000}};
    redeem.bundleItems = {{2, 0, "xp boost", 1}, {1, 3031, "gold", 100}};
    DailyRewardData daily;
    daily.days = 7;
    // Only the free track gets a reward; premiumRewards must still be there as an empty table, the
    // 0 in "7102".
    daily.freeRewards = {redeem};
    daily.bonuses = {{"Double hitpoints", 1}};
    daily.maxUnlockableDragons = 3;

    SoulsealEntry soulseal;
    soulseal.name = "Demon";
    soulseal.raceId = 35;
    soulseal.soulsealPoints = 100;
    soulseal.category = 2;
    soulseal.done = true;
    soulseal.outfit.setId(35);

    // Lua's doubles hold whole numbers exactly only up to 2^53, so this value rounds to 2^64. The
    // supply check therefore compares with 2^64; a signed conversion would give -1 and fail.
    constexpr uint64_t maxU64 = std::numeric_limits<uint64_t>::max();

    const std::vector<Case> cases = {
        {"a blessing dialog", [&] { return luavalue_push(bless); },
         "totalBless blesses premium promotion pvpMinXpLoss pvpMaxXpLoss pveExpLoss equipPvpLoss equipPveLoss skull aol "
         "logs",
         "v.totalBless .. #v.blesses .. v.blesses[2].blessBitwise .. v.blesses[1].playerBlessCount .. v.blesses[1].store .. "
         "v.pvpMaxXpLoss .. v.aol .. ',' .. string.format('%.0f', v.logs[1].timestamp) .. v.logs[1].colorMessage .. "
         "v.logs[1].historyMessage .. count(v.blesses[1])",
         "8264213"
         "01,40000000001bought3"},
        {"a daily reward", [&] { return luavalue_push(daily); },
         "days freeRewards premiumRewards bonuses maxUnlockableDragons",
         "v.days .. #v.freeRewards .. #v.premiumRewards .. v.freeRewards[1].itemsToSelect .. ',' .. "
         "v.freeRewards[1].selectableItems[1].weight .. v.freeRewards[1].bundleItems[2].name .. "
         "v.freeRewards[1].bundleItems[2].count .. ',' .. v.bonuses[1].name .. v.bonuses[1].id .. v.maxUnlockableDragons .. "
         "count(v.freeRewards[1]) .. count(v.freeRewards[1].bundleItems[1]) .. count(v.freeRewards[1].selectableItems[1])",
         "7102,70000gold100,Double hitpoints13443"},
        {"a soulseal", [&] { return luavalue_push(soulseal); }, "name raceId soulsealPoints category done outfit",
         "v.name .. v.raceId .. v.soulsealPoints .. v.category .. tostring(v.done) .. v.outfit.type",
         "Demon351002true35"},
        {"a party member's figures",
         [] {
             // After the id and the highlight come loot, supply, damage and healing. Damage 0 and
             // healing 1 close the expected text as "01", which catches the two being swapped.
             return luavalue_push(PartyMemberData{0x10000001, 1, 5'000'000'000ull, maxU64, 0, 1});
         },
         "memberID highlight loot supply damage healing",
         "v.memberID .. v.highlight .. string.format(' %.0f ', v.loot) .. tostring(v.supply == 2^64) .. v.damage .. "
         "v.healing",
         "2684354571 5000000000 true01"},
        {"a party member's name",
         [] {
             return luavalue_push(PartyMemberName{7, "Sorc"});
         },
         "memberID memberName", "v.memberID .. v.memberName", "7Sorc"},
        {"an NPC chat window",
         [] {
             // An NPC id uses the full unsigned 32-bit range and a button id the largest 16-bit
             // value; neither may turn negative on its way to Lua. Both lists keep their order.
             return luavalue_push(NpcChatWindow{{4'000'000'000u, 2}, {{1, "yes"}, {65535, "no"}}});
         },
         "npcIds buttons",
         "string.format('%.0f', v.npcIds[1]) .. v.npcIds[2] .. #v.buttons .. v.buttons[2].id .. v.buttons[2].text .. "
         "count(v.buttons[1])",
         "4000000000"
         "2265535no2"},
    };
    run(cases);
}

} // namespace
