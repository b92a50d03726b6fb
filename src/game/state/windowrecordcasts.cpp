#include "game/state/windowrecordcasts.h"

#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/recordfields.h"
#include "game/things/item.h"

namespace {

constexpr uint16_t kCompactStoreOffersVersion = 1310;

} // namespace

bool compactStoreOffers() { return g_game.getClientVersion() >= kCompactStoreOffersVersion; }

// ---- store ----

int luavalue_push(const StoreBanner& banner) { return recordfields::push(banner); }
int luavalue_push(const StoreHomeOffer& offer) { return recordfields::push(offer); }
int luavalue_push(const StoreSubOffer& offer) { return recordfields::push(offer); }
int luavalue_push(const StoreOffer& offer) { return recordfields::push(offer); }
int luavalue_push(const StoreCategory& category) { return recordfields::push(category); }
int luavalue_push(const StoreOffersData& data) { return recordfields::push(data); }

// ---- bestiary and charms ----

int luavalue_push(const CharmData& charm) { return recordfields::push(charm); }
int luavalue_push(const BestiaryCharmsData& data) { return recordfields::push(data); }
int luavalue_push(const BestiaryLootItem& item) { return recordfields::push(item); }
int luavalue_push(const BestiaryMonsterData& data) { return recordfields::push(data); }
int luavalue_push(const BestiaryOverviewMonster& monster) { return recordfields::push(monster); }
int luavalue_push(const BestiaryRaceData& race) { return recordfields::push(race); }

// ---- bosstiary ----

int luavalue_push(const BossCooldown& cooldown) { return recordfields::push(cooldown); }
int luavalue_push(const BosstiaryInfo& info) { return recordfields::push(info); }
int luavalue_push(const BosstiarySlot& slot) { return recordfields::push(slot); }
int luavalue_push(const BosstiaryUnlockedBoss& boss) { return recordfields::push(boss); }
int luavalue_push(const BosstiarySlotsData& data) { return recordfields::push(data); }

// ---- cyclopedia ----

int luavalue_push(const CyclopediaOutfit& outfit) { return recordfields::push(outfit); }
int luavalue_push(const CyclopediaMount& mount) { return recordfields::push(mount); }
int luavalue_push(const CyclopediaFamiliar& familiar) { return recordfields::push(familiar); }
int luavalue_push(const CyclopediaAppearanceColors& colors) { return recordfields::push(colors); }
int luavalue_push(const CyclopediaCharacterGeneralStats& stats) { return recordfields::push(stats); }
int luavalue_push(const CyclopediaCharacterCombatStats& stats) { return recordfields::push(stats); }
int luavalue_push(const CyclopediaElementValue& value) { return recordfields::push(value); }
int luavalue_push(const CyclopediaCharacterDefenceStats& stats) { return recordfields::push(stats); }
int luavalue_push(const CyclopediaTimedBuff& buff) { return recordfields::push(buff); }
int luavalue_push(const CyclopediaAugment& augment) { return recordfields::push(augment); }
int luavalue_push(const CyclopediaCharacterMiscStats& stats) { return recordfields::push(stats); }
int luavalue_push(const CyclopediaAccuracy& accuracy) { return recordfields::push(accuracy); }
int luavalue_push(const CyclopediaTargetDamage& damage) { return recordfields::push(damage); }
int luavalue_push(const CyclopediaSkillBonus& bonus) { return recordfields::push(bonus); }
int luavalue_push(const CyclopediaCharacterOffenceStats& stats) { return recordfields::push(stats); }
int luavalue_push(const InspectionDescription& description) { return recordfields::push(description); }
int luavalue_push(const InspectionItem& item) { return recordfields::push(item); }
int luavalue_push(const PlayerInspection& inspection) { return recordfields::push(inspection); }
int luavalue_push(const ItemDetail& detail) { return recordfields::push(detail); }
int luavalue_push(const ItemSummaryEntry& entry) { return recordfields::push(entry); }
int luavalue_push(const CyclopediaCharacterItemSummary& summary) { return recordfields::push(summary); }
int luavalue_push(const CyclopediaRecentDeath& death) { return recordfields::push(death); }
int luavalue_push(const CyclopediaRecentKill& kill) { return recordfields::push(kill); }

// ---- blessings, daily rewards, soulseals, party analyser, NPC chat ----

int luavalue_push(const BlessEntry& entry) { return recordfields::push(entry); }
int luavalue_push(const BlessLogEntry& entry) { return recordfields::push(entry); }
int luavalue_push(const BlessDialogData& data) { return recordfields::push(data); }
int luavalue_push(const DailyRewardSelectableItem& item) { return recordfields::push(item); }
int luavalue_push(const DailyRewardBundleItem& item) { return recordfields::push(item); }
int luavalue_push(const DailyRewardRedeem& redeem) { return recordfields::push(redeem); }
int luavalue_push(const DailyRewardBonus& bonus) { return recordfields::push(bonus); }
int luavalue_push(const DailyRewardData& data) { return recordfields::push(data); }
int luavalue_push(const SoulsealEntry& entry) { return recordfields::push(entry); }
int luavalue_push(const PartyMemberData& member) { return recordfields::push(member); }
int luavalue_push(const PartyMemberName& member) { return recordfields::push(member); }
int luavalue_push(const NpcChatButton& button) { return recordfields::push(button); }
int luavalue_push(const NpcChatWindow& window) { return recordfields::push(window); }
