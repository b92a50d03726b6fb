#pragma once

// The Lua tables of the game-window records of windowrecords.h: each push leaves one fresh
// table with the record's keys, in the order of its field list, and returns 1. Lists of
// records go through the generic list push. Thread: the Lua thread.
//  - StoreOffer and StoreSubOffer take their shape from the game's client version at the
//    time of the push (1310 and later, or older).
//  - StoreOffersData holds StoreHomeOffer entries and banners only on the page named exactly
//    "Home"; "Search" adds "tooManyResults".
//  - A StoreCategory with a parent name has "parent" and an empty "subCategories".
//  - BestiaryMonsterData adds its level-2 fields from level 2 and "combat" (element k at
//    index k + 1) and "location" from level 3.
//  - BosstiarySlotsData leaves out a slot's key when the slot holds nothing.
//  - Keys keep the spellings Lua modules read ("xperiencee", "diffculty", "ocorrence",
//    "asignedStatus", "critChanceEquipament", "AnimusMasteryPoints").

#include "game/state/windowrecords.h"
#include "lua/luavaluecasts.h"

int luavalue_push(const StoreBanner& banner);
int luavalue_push(const StoreHomeOffer& offer);
int luavalue_push(const StoreSubOffer& offer);
int luavalue_push(const StoreOffer& offer);
int luavalue_push(const StoreCategory& category);
int luavalue_push(const StoreOffersData& data);

int luavalue_push(const CharmData& charm);
int luavalue_push(const BestiaryCharmsData& data);
int luavalue_push(const BestiaryLootItem& item);
int luavalue_push(const BestiaryMonsterData& data);
int luavalue_push(const BestiaryOverviewMonster& monster);
int luavalue_push(const BestiaryRaceData& race);

int luavalue_push(const BossCooldown& cooldown);
int luavalue_push(const BosstiaryInfo& info);
int luavalue_push(const BosstiarySlot& slot);
int luavalue_push(const BosstiaryUnlockedBoss& boss);
int luavalue_push(const BosstiarySlotsData& data);

int luavalue_push(const CyclopediaOutfit& outfit);
int luavalue_push(const CyclopediaMount& mount);
int luavalue_push(const CyclopediaFamiliar& familiar);
int luavalue_push(const CyclopediaAppearanceColors& colors);
int luavalue_push(const CyclopediaCharacterGeneralStats& stats);
int luavalue_push(const CyclopediaCharacterCombatStats& stats);
int luavalue_push(const CyclopediaElementValue& value);
int luavalue_push(const CyclopediaCharacterDefenceStats& stats);
int luavalue_push(const CyclopediaTimedBuff& buff);
int luavalue_push(const CyclopediaAugment& augment);
int luavalue_push(const CyclopediaCharacterMiscStats& stats);
int luavalue_push(const CyclopediaAccuracy& accuracy);
int luavalue_push(const CyclopediaTargetDamage& damage);
int luavalue_push(const CyclopediaSkillBonus& bonus);
int luavalue_push(const CyclopediaCharacterOffenceStats& stats);
int luavalue_push(const InspectionDescription& description);
int luavalue_push(const InspectionItem& item);
int luavalue_push(const PlayerInspection& inspection);
int luavalue_push(const ItemDetail& detail);
int luavalue_push(const ItemSummaryEntry& entry);
int luavalue_push(const CyclopediaCharacterItemSummary& summary);
int luavalue_push(const CyclopediaRecentDeath& death);
int luavalue_push(const CyclopediaRecentKill& kill);

int luavalue_push(const BlessEntry& entry);
int luavalue_push(const BlessLogEntry& entry);
int luavalue_push(const BlessDialogData& data);
int luavalue_push(const DailyRewardSelectableItem& item);
int luavalue_push(const DailyRewardBundleItem& item);
int luavalue_push(const DailyRewardRedeem& redeem);
int luavalue_push(const DailyRewardBonus& bonus);
int luavalue_push(const DailyRewardData& data);
int luavalue_push(const SoulsealEntry& entry);
int luavalue_push(const PartyMemberData& member);
int luavalue_push(const PartyMemberName& member);
int luavalue_push(const NpcChatButton& button);
int luavalue_push(const NpcChatWindow& window);
