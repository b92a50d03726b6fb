// What Lua sees of the game session and the client: the g_game singleton (lifecycle, versions and features,
// targets and fight modes, containers and VIPs), the classes Container and ProtocolGame, and
// the opacity setters of g_client. LocalPlayer has a file of its own.

#include "app/application/client.h"
#include "bindings/bindings.h"
#include "game/protocol/protocolgame.h"
#include "game/state/container.h"
#include "game/state/game.h"
#include "game/state/gamecasts.h"
#include "game/state/localplayer.h"
#include "game/things/item.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"

void registerGameBindings()
{
    LuaInterface& lua = g_lua;
    Game* game = &g_game;
    constexpr std::string_view G = "g_game";
    lua.registerSingletonClass(G);
    // Entering and leaving the game.
    lua.bindSingletonMethod<&Game::loginWorld>(G, "loginWorld", game);
    lua.bindSingletonMethod<&Game::playRecord>(G, "playRecord", game);
    lua.bindSingletonMethod<&Game::cancelLogin>(G, "cancelLogin", game);
    lua.bindSingletonMethod<&Game::forceLogout>(G, "forceLogout", game);
    lua.bindSingletonMethod<&Game::safeLogout>(G, "safeLogout", game);
    // Walking and turning.
    lua.bindSingletonMethod<&Game::walk>(G, "walk", game);
    lua.bindSingletonMethod<&Game::autoWalk>(G, "autoWalk", game);
    lua.bindSingletonMethod<&Game::forceWalk>(G, "forceWalk", game);
    lua.bindSingletonMethod<&Game::turn>(G, "turn", game);
    lua.bindSingletonMethod<&Game::stop>(G, "stop", game);
    // Looking at, moving and using things and containers.
    lua.bindSingletonMethod<&Game::look>(G, "look", game);
    lua.bindSingletonMethod<&Game::move>(G, "move", game);
    lua.bindSingletonMethod<&Game::moveToParentContainer>(G, "moveToParentContainer", game);
    lua.bindSingletonMethod<&Game::rotate>(G, "rotate", game);
    lua.bindSingletonMethod<&Game::wrap>(G, "wrap", game);
    lua.bindSingletonMethod<&Game::use>(G, "use", game);
    lua.bindSingletonMethod<&Game::useWith>(G, "useWith", game);
    lua.bindSingletonMethod<&Game::useInventoryItem>(G, "useInventoryItem", game);
    lua.bindSingletonMethod<&Game::useInventoryItemWith>(G, "useInventoryItemWith", game);
    lua.bindSingletonMethod<&Game::findItemInContainers>(G, "findItemInContainers", game);
    lua.bindSingletonMethod<&Game::open>(G, "open", game);
    lua.bindSingletonMethod<&Game::openParent>(G, "openParent", game);
    lua.bindSingletonMethod<&Game::close>(G, "close", game);
    lua.bindSingletonMethod<&Game::refreshContainer>(G, "refreshContainer", game);
    // Attacking and following.
    lua.bindSingletonMethod<&Game::attack>(G, "attack", game);
    lua.bindSingletonMethod<&Game::cancelAttack>(G, "cancelAttack", game);
    lua.bindSingletonMethod<&Game::follow>(G, "follow", game);
    lua.bindSingletonMethod<&Game::cancelFollow>(G, "cancelFollow", game);
    lua.bindSingletonMethod<&Game::cancelAttackAndFollow>(G, "cancelAttackAndFollow", game);
    // Talking and channels.
    lua.bindSingletonMethod<&Game::talk>(G, "talk", game);
    lua.bindSingletonMethod<&Game::talkChannel>(G, "talkChannel", game);
    lua.bindSingletonMethod<&Game::talkPrivate>(G, "talkPrivate", game);
    lua.bindSingletonMethod<&Game::openPrivateChannel>(G, "openPrivateChannel", game);
    lua.bindSingletonMethod<&Game::requestChannels>(G, "requestChannels", game);
    lua.bindSingletonMethod<&Game::joinChannel>(G, "joinChannel", game);
    lua.bindSingletonMethod<&Game::leaveChannel>(G, "leaveChannel", game);
    lua.bindSingletonMethod<&Game::closeNpcChannel>(G, "closeNpcChannel", game);
    lua.bindSingletonMethod<&Game::openOwnChannel>(G, "openOwnChannel", game);
    lua.bindSingletonMethod<&Game::inviteToOwnChannel>(G, "inviteToOwnChannel", game);
    lua.bindSingletonMethod<&Game::excludeFromOwnChannel>(G, "excludeFromOwnChannel", game);
    // Party and party analyser.
    lua.bindSingletonMethod<&Game::partyInvite>(G, "partyInvite", game);
    lua.bindSingletonMethod<&Game::partyJoin>(G, "partyJoin", game);
    lua.bindSingletonMethod<&Game::partyRevokeInvitation>(G, "partyRevokeInvitation", game);
    lua.bindSingletonMethod<&Game::partyPassLeadership>(G, "partyPassLeadership", game);
    lua.bindSingletonMethod<&Game::partyLeave>(G, "partyLeave", game);
    lua.bindSingletonMethod<&Game::partyShareExperience>(G, "partyShareExperience", game);
    lua.bindSingletonMethod<&Game::sendPartyAnalyzerReset>(G, "sendPartyAnalyzerReset", game);
    lua.bindSingletonMethod<&Game::sendPartyAnalyzerPriceType>(G, "sendPartyAnalyzerPriceType", game);
    lua.bindSingletonMethod<&Game::sendPartyAnalyzerPriceValue>(G, "sendPartyAnalyzerPriceValue", game);
    // Outfit.
    lua.bindSingletonMethod<&Game::requestOutfit>(G, "requestOutfit", game);
    lua.bindSingletonMethod<&Game::changeOutfit>(G, "changeOutfit", game);
    // VIP list.
    lua.bindSingletonMethod<&Game::addVip>(G, "addVip", game);
    lua.bindSingletonMethod<&Game::removeVip>(G, "removeVip", game);
    lua.bindSingletonMethod<&Game::editVip>(G, "editVip", game);
    lua.bindSingletonMethod<&Game::editVipGroups>(G, "editVipGroups", game);
    // Fight modes.
    lua.bindSingletonMethod<&Game::setChaseMode>(G, "setChaseMode", game);
    lua.bindSingletonMethod<&Game::setFightMode>(G, "setFightMode", game);
    lua.bindSingletonMethod<&Game::setPVPMode>(G, "setPVPMode", game);
    lua.bindSingletonMethod<&Game::setSafeFight>(G, "setSafeFight", game);
    lua.bindSingletonMethod<&Game::getChaseMode>(G, "getChaseMode", game);
    lua.bindSingletonMethod<&Game::getFightMode>(G, "getFightMode", game);
    lua.bindSingletonMethod<&Game::getPVPMode>(G, "getPVPMode", game);
    lua.bindSingletonMethod<&Game::getUnjustifiedPoints>(G, "getUnjustifiedPoints", game);
    lua.bindSingletonMethod<&Game::getOpenPvpSituations>(G, "getOpenPvpSituations", game);
    lua.bindSingletonMethod<&Game::isSafeFight>(G, "isSafeFight", game);
    // NPC trade and player trade.
    lua.bindSingletonMethod<&Game::inspectNpcTrade>(G, "inspectNpcTrade", game);
    lua.bindSingletonMethod<&Game::buyItem>(G, "buyItem", game);
    lua.bindSingletonMethod<&Game::sellItem>(G, "sellItem", game);
    lua.bindSingletonMethod<&Game::closeNpcTrade>(G, "closeNpcTrade", game);
    lua.bindSingletonMethod<&Game::requestTrade>(G, "requestTrade", game);
    lua.bindSingletonMethod<&Game::inspectTrade>(G, "inspectTrade", game);
    lua.bindSingletonMethod<&Game::acceptTrade>(G, "acceptTrade", game);
    lua.bindSingletonMethod<&Game::rejectTrade>(G, "rejectTrade", game);
    // Rule violations and reports.
    lua.bindSingletonMethod<&Game::openRuleViolation>(G, "openRuleViolation", game);
    lua.bindSingletonMethod<&Game::closeRuleViolation>(G, "closeRuleViolation", game);
    lua.bindSingletonMethod<&Game::cancelRuleViolation>(G, "cancelRuleViolation", game);
    lua.bindSingletonMethod<&Game::reportBug>(G, "reportBug", game);
    lua.bindSingletonMethod<&Game::reportRuleViolation>(G, "reportRuleViolation", game);
    lua.bindSingletonMethod<&Game::debugReport>(G, "debugReport", game);
    // Text windows.
    lua.bindSingletonMethod<&Game::editText>(G, "editText", game);
    lua.bindSingletonMethod<&Game::editList>(G, "editList", game);
    // Quest log.
    lua.bindSingletonMethod<&Game::requestQuestLog>(G, "requestQuestLog", game);
    lua.bindSingletonMethod<&Game::requestQuestLine>(G, "requestQuestLine", game);
    // Equipment and mount.
    lua.bindSingletonMethod<&Game::equipItem>(G, "equipItem", game);
    lua.bindSingletonMethod<&Game::equipItemId>(G, "equipItemId", game);
    lua.bindSingletonMethod<&Game::mount>(G, "mount", game);
    lua.bindSingletonMethod<&Game::requestItemInfo>(G, "requestItemInfo", game);
    // Connection and state.
    lua.bindSingletonMethod<&Game::ping>(G, "ping", game);
    lua.bindSingletonMethod<&Game::setPingDelay>(G, "setPingDelay", game);
    lua.bindSingletonMethod<&Game::changeMapAwareRange>(G, "changeMapAwareRange", game);
    lua.bindSingletonMethod<&Game::canReportBugs>(G, "canReportBugs", game);
    lua.bindSingletonMethod<&Game::canExivaOptions>(G, "canExivaOptions", game);
    lua.bindSingletonMethod<&Game::sendExivaOptions>(G, "sendExivaOptions", game);
    lua.bindSingletonMethod<&Game::isOnline>(G, "isOnline", game);
    lua.bindSingletonMethod<&Game::isLogging>(G, "isLogging", game);
    lua.bindSingletonMethod<&Game::isDead>(G, "isDead", game);
    lua.bindSingletonMethod<&Game::isAttacking>(G, "isAttacking", game);
    lua.bindSingletonMethod<&Game::isFollowing>(G, "isFollowing", game);
    lua.bindSingletonMethod<&Game::isConnectionOk>(G, "isConnectionOk", game);
    lua.bindSingletonMethod<&Game::getPing>(G, "getPing", game);
    lua.bindSingletonMethod<&Game::getRecivedPacketsCount>(G, "getRecivedPacketsCount", game);
    lua.bindSingletonMethod<&Game::getRecivedPacketsSize>(G, "getRecivedPacketsSize", game);
    lua.bindSingletonMethod<&Game::getContainer>(G, "getContainer", game);
    lua.bindSingletonMethod<&Game::getContainers>(G, "getContainers", game);
    lua.bindSingletonMethod<&Game::getVips>(G, "getVips", game);
    lua.bindSingletonMethod<&Game::getAttackingCreature>(G, "getAttackingCreature", game);
    lua.bindSingletonMethod<&Game::getFollowingCreature>(G, "getFollowingCreature", game);
    lua.bindSingletonMethod<&Game::getServerBeat>(G, "getServerBeat", game);
    lua.bindSingletonMethod<&Game::getLocalPlayer>(G, "getLocalPlayer", game);
    lua.bindSingletonMethod<&Game::getProtocolGame>(G, "getProtocolGame", game);
    // Versions, features and identity.
    lua.bindSingletonMethod<&Game::getProtocolVersion>(G, "getProtocolVersion", game);
    lua.bindSingletonMethod<&Game::setProtocolVersion>(G, "setProtocolVersion", game);
    lua.bindSingletonMethod<&Game::getClientVersion>(G, "getClientVersion", game);
    lua.bindSingletonMethod<&Game::setClientVersion>(G, "setClientVersion", game);
    lua.bindSingletonMethod<&Game::setCustomOs>(G, "setCustomOs", game);
    lua.bindSingletonMethod<&Game::getOs>(G, "getOs", game);
    lua.bindSingletonMethod<&Game::getCharacterName>(G, "getCharacterName", game);
    lua.bindSingletonMethod<&Game::getWorldName>(G, "getWorldName", game);
    lua.bindSingletonMethod<&Game::getGMActions>(G, "getGMActions", game);
    // Lua may pass any byte: 138 to 255 raise the set's range error.
    lua.bindSingletonMethod<&Game::testFeature>(G, "getFeature", game);
    lua.bindSingletonMethod<&Game::setFeature>(G, "setFeature", game);
    lua.bindSingletonMethod<&Game::enableFeature>(G, "enableFeature", game);
    lua.bindSingletonMethod<&Game::disableFeature>(G, "disableFeature", game);
    lua.bindSingletonMethod<&Game::isGM>(G, "isGM", game);
    // Modal dialogs, browsing and container pages.
    lua.bindSingletonMethod<&Game::answerModalDialog>(G, "answerModalDialog", game);
    lua.bindSingletonMethod<&Game::browseField>(G, "browseField", game);
    lua.bindSingletonMethod<&Game::seekInContainer>(G, "seekInContainer", game);
    // Store.
    lua.bindSingletonMethod<&Game::buyStoreOffer>(G, "buyStoreOffer", game);
    lua.bindSingletonMethod<&Game::sendRequestStoreSearch>(G, "sendRequestStoreSearch", game);
    lua.bindSingletonMethod<&Game::sendRequestStoreOfferById>(G, "sendRequestStoreOfferById", game);
    lua.bindSingletonMethod<&Game::sendRequestStorePremiumBoost>(G, "sendRequestStorePremiumBoost", game);
    lua.bindSingletonMethod<&Game::sendRequestUsefulThings>(G, "sendRequestUsefulThings", game);
    lua.bindSingletonMethod<&Game::sendRequestStoreHome>(G, "sendRequestStoreHome", game);
    lua.bindSingletonMethod<&Game::requestTransactionHistory>(G, "requestTransactionHistory", game);
    lua.bindSingletonMethod<&Game::requestStoreOffers>(G, "requestStoreOffers", game);
    lua.bindSingletonMethod<&Game::openStore>(G, "openStore", game);
    lua.bindSingletonMethod<&Game::transferCoins>(G, "transferCoins", game);
    lua.bindSingletonMethod<&Game::openTransactionHistory>(G, "openTransactionHistory", game);
    // Market.
    lua.bindSingletonMethod<&Game::leaveMarket>(G, "leaveMarket", game);
    lua.bindSingletonMethod<&Game::browseMarket>(G, "browseMarket", game);
    lua.bindSingletonMethod<&Game::createMarketOffer>(G, "createMarketOffer", game);
    lua.bindSingletonMethod<&Game::cancelMarketOffer>(G, "cancelMarketOffer", game);
    lua.bindSingletonMethod<&Game::acceptMarketOffer>(G, "acceptMarketOffer", game);
    // Prey, tasks and soulseals.
    lua.bindSingletonMethod<&Game::preyAction>(G, "preyAction", game);
    lua.bindSingletonMethod<&Game::preyRequest>(G, "preyRequest", game);
    lua.bindSingletonMethod<&Game::bountyTaskAction>(G, "bountyTaskAction", game);
    lua.bindSingletonMethod<&Game::weeklyTaskAction>(G, "weeklyTaskAction", game);
    lua.bindSingletonMethod<&Game::taskHuntingShopRequest>(G, "taskHuntingShopRequest", game);
    lua.bindSingletonMethod<&Game::taskHuntingShopPurchase>(G, "taskHuntingShopPurchase", game);
    lua.bindSingletonMethod<&Game::bountyTalismanUpgrade>(G, "bountyTalismanUpgrade", game);
    lua.bindSingletonMethod<&Game::bountyPreferredAction>(G, "bountyPreferredAction", game);
    lua.bindSingletonMethod<&Game::soulsealFightAction>(G, "soulsealFightAction", game);
    // Forge.
    lua.bindSingletonMethod<&Game::openPortableForgeRequest>(G, "openPortableForgeRequest", game);
    lua.bindSingletonMethod<&Game::forgeRequest>(G, "forgeRequest", game);
    lua.bindSingletonMethod<&Game::sendForgeBrowseHistoryRequest>(G, "sendForgeBrowseHistoryRequest", game);
    // Imbuements.
    lua.bindSingletonMethod<&Game::applyImbuement>(G, "applyImbuement", game);
    lua.bindSingletonMethod<&Game::clearImbuement>(G, "clearImbuement", game);
    lua.bindSingletonMethod<&Game::closeImbuingWindow>(G, "closeImbuingWindow", game);
    lua.bindSingletonMethod<&Game::selectImbuementItem>(G, "selectImbuementItem", game);
    lua.bindSingletonMethod<&Game::selectImbuementScroll>(G, "selectImbuementScroll", game);
    // Protocol and tile-callback switches.
    lua.bindSingletonMethod<&Game::isUsingProtobuf>(G, "isUsingProtobuf", game);
    lua.bindSingletonMethod<&Game::enableTileThingLuaCallback>(G, "enableTileThingLuaCallback", game);
    lua.bindSingletonMethod<&Game::isTileThingLuaCallbackEnabled>(G, "isTileThingLuaCallbackEnabled", game);
    // Stash, highscores, imbuement durations, blessings and quick loot.
    lua.bindSingletonMethod<&Game::stashWithdraw>(G, "stashWithdraw", game);
    lua.bindSingletonMethod<&Game::stashStowItem>(G, "stashStowItem", game);
    lua.bindSingletonMethod<&Game::requestHighscore>(G, "requestHighscore", game);
    lua.bindSingletonMethod<&Game::imbuementDurations>(G, "imbuementDurations", game);
    lua.bindSingletonMethod<&Game::requestBless>(G, "requestBless", game);
    lua.bindSingletonMethod<&Game::sendQuickLoot>(G, "sendQuickLoot", game);
    lua.bindSingletonMethod<&Game::requestQuickLootBlackWhiteList>(G, "requestQuickLootBlackWhiteList", game);
    lua.bindSingletonMethod<&Game::openContainerQuickLoot>(G, "openContainerQuickLoot", game);
    // Game-master teleport and inspection.
    lua.bindSingletonMethod<&Game::sendGmTeleport>(G, "sendGmTeleport", game);
    lua.bindSingletonMethod<&Game::inspectionNormalObject>(G, "inspectionNormalObject", game);
    lua.bindSingletonMethod<&Game::inspectionObject>(G, "inspectionObject", game);
    lua.bindSingletonMethod<&Game::inspectCharacter>(G, "inspectCharacter", game);
    // Bestiary, charms, character info, bosstiary and cyclopedia.
    lua.bindSingletonMethod<&Game::requestBestiary>(G, "requestBestiary", game);
    lua.bindSingletonMethod<&Game::requestBestiaryOverview>(G, "requestBestiaryOverview", game);
    lua.bindSingletonMethod<&Game::requestBestiarySearch>(G, "requestBestiarySearch", game);
    lua.bindSingletonMethod<&Game::BuyCharmRune>(G, "BuyCharmRune", game);
    lua.bindSingletonMethod<&Game::requestCharacterInfo>(G, "requestCharacterInfo", game);
    lua.bindSingletonMethod<&Game::requestBosstiaryInfo>(G, "requestBosstiaryInfo", game);
    lua.bindSingletonMethod<&Game::requestBossSlootInfo>(G, "requestBossSlootInfo", game);
    lua.bindSingletonMethod<&Game::requestBossSlotAction>(G, "requestBossSlotAction", game);
    lua.bindSingletonMethod<&Game::sendStatusTrackerBestiary>(G, "sendStatusTrackerBestiary", game);
    lua.bindSingletonMethod<&Game::sendCyclopediaHouseAuction>(G, "sendCyclopediaHouseAuction", game);
    // Walk step limit.
    lua.bindSingletonMethod<&Game::getWalkMaxSteps>(G, "getWalkMaxSteps", game);
    lua.bindSingletonMethod<&Game::setWalkMaxSteps>(G, "setWalkMaxSteps", game);
    // Rewards and quest tracker.
    lua.bindSingletonMethod<&Game::sendOpenRewardWall>(G, "sendOpenRewardWall", game);
    lua.bindSingletonMethod<&Game::requestOpenRewardHistory>(G, "requestOpenRewardHistory", game);
    lua.bindSingletonMethod<&Game::requestGetRewardDaily>(G, "requestGetRewardDaily", game);
    lua.bindSingletonMethod<&Game::sendRequestTrackerQuestLog>(G, "sendRequestTrackerQuestLog", game);
    // Wheel, gems, weapon proficiency, offline training and tutorial.
    lua.bindSingletonMethod<&Game::openWheel>(G, "openWheel", game);
    lua.bindSingletonMethod<&Game::sendApplyWheelPoints>(G, "sendApplyWheelPoints", game);
    lua.bindSingletonMethod<&Game::gemAction>(G, "gemAction", game);
    lua.bindSingletonMethod<&Game::sendWeaponProficiencyAction>(G, "sendWeaponProficiencyAction", game);
    lua.bindSingletonMethod<&Game::sendWeaponProficiencyApply>(G, "sendWeaponProficiencyApply", game);
    lua.bindSingletonMethod<&Game::sendStartOfflineTraining>(G, "sendStartOfflineTraining", game);
    lua.bindSingletonMethod<&Game::sendTutorialChangeVocation>(G, "sendTutorialChangeVocation", game);
}

void registerContainerClass()
{
    LuaInterface& lua = g_lua;
    using C = Container;
    lua.registerBoundClass<C, LuaObject>();
    lua.bindMethod<C>("getItem", &C::getItem);
    lua.bindMethod<C>("getItems", &C::getItems);
    lua.bindMethod<C>("getItemsCount", &C::getItemsCount);
    lua.bindMethod<C>("getSlotPosition", &C::getSlotPosition);
    lua.bindMethod<C>("getName", &C::getName);
    lua.bindMethod<C>("getId", &C::getId);
    lua.bindMethod<C>("getCapacity", &C::getCapacity);
    lua.bindMethod<C>("getContainerItem", &C::getContainerItem);
    lua.bindMethod<C>("hasParent", &C::hasParent);
    lua.bindMethod<C>("isClosed", &C::isClosed);
    lua.bindMethod<C>("isUnlocked", &C::isUnlocked);
    lua.bindMethod<C>("hasPages", &C::hasPages);
    lua.bindMethod<C>("getSize", &C::getSize);
    lua.bindMethod<C>("getFirstIndex", &C::getFirstIndex);
}

void registerProtocolGameClass()
{
    LuaInterface& lua = g_lua;
    lua.registerBoundClass<ProtocolGame, Protocol>();
    lua.bindStatic<ProtocolGame>("create", [] { return ProtocolGame::create(); });
    lua.bindMethod<ProtocolGame>("sendExtendedOpcode", &ProtocolGame::sendExtendedOpcode);
}

void registerClientBindings()
{
    LuaInterface& lua = g_lua;
    Client* client = &g_client;
    constexpr std::string_view C = "g_client";
    lua.registerSingletonClass(C);
    lua.bindSingletonMethod<&Client::setEffectAlpha>(C, "setEffectAlpha", client);
    lua.bindSingletonMethod<&Client::setOwnSpellEffectAlpha>(C, "setOwnSpellEffectAlpha", client);
    lua.bindSingletonMethod<&Client::setOtherPlayerSpellEffectAlpha>(C, "setOtherPlayerSpellEffectAlpha", client);
    lua.bindSingletonMethod<&Client::setCreatureSpellEffectAlpha>(C, "setCreatureSpellEffectAlpha", client);
    lua.bindSingletonMethod<&Client::setBossAreaCreatureEffectAlpha>(C, "setBossAreaCreatureEffectAlpha", client);
    lua.bindSingletonMethod<&Client::setMissileAlpha>(C, "setMissileAlpha", client);
}
