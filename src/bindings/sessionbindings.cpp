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
    lua.bindSingletonMethod(G, "loginWorld", &Game::loginWorld, game);
    lua.bindSingletonMethod(G, "playRecord", &Game::playRecord, game);
    lua.bindSingletonMethod(G, "cancelLogin", &Game::cancelLogin, game);
    lua.bindSingletonMethod(G, "forceLogout", &Game::forceLogout, game);
    lua.bindSingletonMethod(G, "safeLogout", &Game::safeLogout, game);
    // Walking and turning.
    lua.bindSingletonMethod(G, "walk", &Game::walk, game);
    lua.bindSingletonMethod(G, "autoWalk", &Game::autoWalk, game);
    lua.bindSingletonMethod(G, "forceWalk", &Game::forceWalk, game);
    lua.bindSingletonMethod(G, "turn", &Game::turn, game);
    lua.bindSingletonMethod(G, "stop", &Game::stop, game);
    // Looking at, moving and using things and containers.
    lua.bindSingletonMethod(G, "look", &Game::look, game);
    lua.bindSingletonMethod(G, "move", &Game::move, game);
    lua.bindSingletonMethod(G, "moveToParentContainer", &Game::moveToParentContainer, game);
    lua.bindSingletonMethod(G, "rotate", &Game::rotate, game);
    lua.bindSingletonMethod(G, "wrap", &Game::wrap, game);
    lua.bindSingletonMethod(G, "use", &Game::use, game);
    lua.bindSingletonMethod(G, "useWith", &Game::useWith, game);
    lua.bindSingletonMethod(G, "useInventoryItem", &Game::useInventoryItem, game);
    lua.bindSingletonMethod(G, "useInventoryItemWith", &Game::useInventoryItemWith, game);
    lua.bindSingletonMethod(G, "findItemInContainers", &Game::findItemInContainers, game);
    lua.bindSingletonMethod(G, "open", &Game::open, game);
    lua.bindSingletonMethod(G, "openParent", &Game::openParent, game);
    lua.bindSingletonMethod(G, "close", &Game::close, game);
    lua.bindSingletonMethod(G, "refreshContainer", &Game::refreshContainer, game);
    // Attacking and following.
    lua.bindSingletonMethod(G, "attack", &Game::attack, game);
    lua.bindSingletonMethod(G, "cancelAttack", &Game::cancelAttack, game);
    lua.bindSingletonMethod(G, "follow", &Game::follow, game);
    lua.bindSingletonMethod(G, "cancelFollow", &Game::cancelFollow, game);
    lua.bindSingletonMethod(G, "cancelAttackAndFollow", &Game::cancelAttackAndFollow, game);
    // Talking and channels.
    lua.bindSingletonMethod(G, "talk", &Game::talk, game);
    lua.bindSingletonMethod(G, "talkChannel", &Game::talkChannel, game);
    lua.bindSingletonMethod(G, "talkPrivate", &Game::talkPrivate, game);
    lua.bindSingletonMethod(G, "openPrivateChannel", &Game::openPrivateChannel, game);
    lua.bindSingletonMethod(G, "requestChannels", &Game::requestChannels, game);
    lua.bindSingletonMethod(G, "joinChannel", &Game::joinChannel, game);
    lua.bindSingletonMethod(G, "leaveChannel", &Game::leaveChannel, game);
    lua.bindSingletonMethod(G, "closeNpcChannel", &Game::closeNpcChannel, game);
    lua.bindSingletonMethod(G, "openOwnChannel", &Game::openOwnChannel, game);
    lua.bindSingletonMethod(G, "inviteToOwnChannel", &Game::inviteToOwnChannel, game);
    lua.bindSingletonMethod(G, "excludeFromOwnChannel", &Game::excludeFromOwnChannel, game);
    // Party and party analyser.
    lua.bindSingletonMethod(G, "partyInvite", &Game::partyInvite, game);
    lua.bindSingletonMethod(G, "partyJoin", &Game::partyJoin, game);
    lua.bindSingletonMethod(G, "partyRevokeInvitation", &Game::partyRevokeInvitation, game);
    lua.bindSingletonMethod(G, "partyPassLeadership", &Game::partyPassLeadership, game);
    lua.bindSingletonMethod(G, "partyLeave", &Game::partyLeave, game);
    lua.bindSingletonMethod(G, "partyShareExperience", &Game::partyShareExperience, game);
    lua.bindSingletonMethod(G, "sendPartyAnalyzerReset", &Game::sendPartyAnalyzerReset, game);
    lua.bindSingletonMethod(G, "sendPartyAnalyzerPriceType", &Game::sendPartyAnalyzerPriceType, game);
    lua.bindSingletonMethod(G, "sendPartyAnalyzerPriceValue", &Game::sendPartyAnalyzerPriceValue, game);
    // Outfit.
    lua.bindSingletonMethod(G, "requestOutfit", &Game::requestOutfit, game);
    lua.bindSingletonMethod(G, "changeOutfit", &Game::changeOutfit, game);
    // VIP list.
    lua.bindSingletonMethod(G, "addVip", &Game::addVip, game);
    lua.bindSingletonMethod(G, "removeVip", &Game::removeVip, game);
    lua.bindSingletonMethod(G, "editVip", &Game::editVip, game);
    lua.bindSingletonMethod(G, "editVipGroups", &Game::editVipGroups, game);
    // Fight modes.
    lua.bindSingletonMethod(G, "setChaseMode", &Game::setChaseMode, game);
    lua.bindSingletonMethod(G, "setFightMode", &Game::setFightMode, game);
    lua.bindSingletonMethod(G, "setPVPMode", &Game::setPVPMode, game);
    lua.bindSingletonMethod(G, "setSafeFight", &Game::setSafeFight, game);
    lua.bindSingletonMethod(G, "getChaseMode", &Game::getChaseMode, game);
    lua.bindSingletonMethod(G, "getFightMode", &Game::getFightMode, game);
    lua.bindSingletonMethod(G, "getPVPMode", &Game::getPVPMode, game);
    lua.bindSingletonMethod(G, "getUnjustifiedPoints", &Game::getUnjustifiedPoints, game);
    lua.bindSingletonMethod(G, "getOpenPvpSituations", &Game::getOpenPvpSituations, game);
    lua.bindSingletonMethod(G, "isSafeFight", &Game::isSafeFight, game);
    // NPC trade and player trade.
    lua.bindSingletonMethod(G, "inspectNpcTrade", &Game::inspectNpcTrade, game);
    lua.bindSingletonMethod(G, "buyItem", &Game::buyItem, game);
    lua.bindSingletonMethod(G, "sellItem", &Game::sellItem, game);
    lua.bindSingletonMethod(G, "closeNpcTrade", &Game::closeNpcTrade, game);
    lua.bindSingletonMethod(G, "requestTrade", &Game::requestTrade, game);
    lua.bindSingletonMethod(G, "inspectTrade", &Game::inspectTrade, game);
    lua.bindSingletonMethod(G, "acceptTrade", &Game::acceptTrade, game);
    lua.bindSingletonMethod(G, "rejectTrade", &Game::rejectTrade, game);
    // Rule violations and reports.
    lua.bindSingletonMethod(G, "openRuleViolation", &Game::openRuleViolation, game);
    lua.bindSingletonMethod(G, "closeRuleViolation", &Game::closeRuleViolation, game);
    lua.bindSingletonMethod(G, "cancelRuleViolation", &Game::cancelRuleViolation, game);
    lua.bindSingletonMethod(G, "reportBug", &Game::reportBug, game);
    lua.bindSingletonMethod(G, "reportRuleViolation", &Game::reportRuleViolation, game);
    lua.bindSingletonMethod(G, "debugReport", &Game::debugReport, game);
    // Text windows.
    lua.bindSingletonMethod(G, "editText", &Game::editText, game);
    lua.bindSingletonMethod(G, "editList", &Game::editList, game);
    // Quest log.
    lua.bindSingletonMethod(G, "requestQuestLog", &Game::requestQuestLog, game);
    lua.bindSingletonMethod(G, "requestQuestLine", &Game::requestQuestLine, game);
    // Equipment and mount.
    lua.bindSingletonMethod(G, "equipItem", &Game::equipItem, game);
    lua.bindSingletonMethod(G, "equipItemId", &Game::equipItemId, game);
    lua.bindSingletonMethod(G, "mount", &Game::mount, game);
    lua.bindSingletonMethod(G, "requestItemInfo", &Game::requestItemInfo, game);
    // Connection and state.
    lua.bindSingletonMethod(G, "ping", &Game::ping, game);
    lua.bindSingletonMethod(G, "setPingDelay", &Game::setPingDelay, game);
    lua.bindSingletonMethod(G, "changeMapAwareRange", &Game::changeMapAwareRange, game);
    lua.bindSingletonMethod(G, "canReportBugs", &Game::canReportBugs, game);
    lua.bindSingletonMethod(G, "canExivaOptions", &Game::canExivaOptions, game);
    lua.bindSingletonMethod(G, "sendExivaOptions", &Game::sendExivaOptions, game);
    lua.bindSingletonMethod(G, "isOnline", &Game::isOnline, game);
    lua.bindSingletonMethod(G, "isLogging", &Game::isLogging, game);
    lua.bindSingletonMethod(G, "isDead", &Game::isDead, game);
    lua.bindSingletonMethod(G, "isAttacking", &Game::isAttacking, game);
    lua.bindSingletonMethod(G, "isFollowing", &Game::isFollowing, game);
    lua.bindSingletonMethod(G, "isConnectionOk", &Game::isConnectionOk, game);
    lua.bindSingletonMethod(G, "getPing", &Game::getPing, game);
    lua.bindSingletonMethod(G, "getRecivedPacketsCount", &Game::getRecivedPacketsCount, game);
    lua.bindSingletonMethod(G, "getRecivedPacketsSize", &Game::getRecivedPacketsSize, game);
    lua.bindSingletonMethod(G, "getContainer", &Game::getContainer, game);
    lua.bindSingletonMethod(G, "getContainers", &Game::getContainers, game);
    lua.bindSingletonMethod(G, "getVips", &Game::getVips, game);
    lua.bindSingletonMethod(G, "getAttackingCreature", &Game::getAttackingCreature, game);
    lua.bindSingletonMethod(G, "getFollowingCreature", &Game::getFollowingCreature, game);
    lua.bindSingletonMethod(G, "getServerBeat", &Game::getServerBeat, game);
    lua.bindSingletonMethod(G, "getLocalPlayer", &Game::getLocalPlayer, game);
    lua.bindSingletonMethod(G, "getProtocolGame", &Game::getProtocolGame, game);
    // Versions, features and identity.
    lua.bindSingletonMethod(G, "getProtocolVersion", &Game::getProtocolVersion, game);
    lua.bindSingletonMethod(G, "setProtocolVersion", &Game::setProtocolVersion, game);
    lua.bindSingletonMethod(G, "getClientVersion", &Game::getClientVersion, game);
    lua.bindSingletonMethod(G, "setClientVersion", &Game::setClientVersion, game);
    lua.bindSingletonMethod(G, "setCustomOs", &Game::setCustomOs, game);
    lua.bindSingletonMethod(G, "getOs", &Game::getOs, game);
    lua.bindSingletonMethod(G, "getCharacterName", &Game::getCharacterName, game);
    lua.bindSingletonMethod(G, "getWorldName", &Game::getWorldName, game);
    lua.bindSingletonMethod(G, "getGMActions", &Game::getGMActions, game);
    // Lua may pass any byte: 138 to 255 raise the set's range error.
    lua.bindSingletonMethod(G, "getFeature", &Game::testFeature, game);
    lua.bindSingletonMethod(G, "setFeature", &Game::setFeature, game);
    lua.bindSingletonMethod(G, "enableFeature", &Game::enableFeature, game);
    lua.bindSingletonMethod(G, "disableFeature", &Game::disableFeature, game);
    lua.bindSingletonMethod(G, "isGM", &Game::isGM, game);
    // Modal dialogs, browsing and container pages.
    lua.bindSingletonMethod(G, "answerModalDialog", &Game::answerModalDialog, game);
    lua.bindSingletonMethod(G, "browseField", &Game::browseField, game);
    lua.bindSingletonMethod(G, "seekInContainer", &Game::seekInContainer, game);
    // Store.
    lua.bindSingletonMethod(G, "buyStoreOffer", &Game::buyStoreOffer, game);
    lua.bindSingletonMethod(G, "sendRequestStoreSearch", &Game::sendRequestStoreSearch, game);
    lua.bindSingletonMethod(G, "sendRequestStoreOfferById", &Game::sendRequestStoreOfferById, game);
    lua.bindSingletonMethod(G, "sendRequestStorePremiumBoost", &Game::sendRequestStorePremiumBoost, game);
    lua.bindSingletonMethod(G, "sendRequestUsefulThings", &Game::sendRequestUsefulThings, game);
    lua.bindSingletonMethod(G, "sendRequestStoreHome", &Game::sendRequestStoreHome, game);
    lua.bindSingletonMethod(G, "requestTransactionHistory", &Game::requestTransactionHistory, game);
    lua.bindSingletonMethod(G, "requestStoreOffers", &Game::requestStoreOffers, game);
    lua.bindSingletonMethod(G, "openStore", &Game::openStore, game);
    lua.bindSingletonMethod(G, "transferCoins", &Game::transferCoins, game);
    lua.bindSingletonMethod(G, "openTransactionHistory", &Game::openTransactionHistory, game);
    // Market.
    lua.bindSingletonMethod(G, "leaveMarket", &Game::leaveMarket, game);
    lua.bindSingletonMethod(G, "browseMarket", &Game::browseMarket, game);
    lua.bindSingletonMethod(G, "createMarketOffer", &Game::createMarketOffer, game);
    lua.bindSingletonMethod(G, "cancelMarketOffer", &Game::cancelMarketOffer, game);
    lua.bindSingletonMethod(G, "acceptMarketOffer", &Game::acceptMarketOffer, game);
    // Prey, tasks and soulseals.
    lua.bindSingletonMethod(G, "preyAction", &Game::preyAction, game);
    lua.bindSingletonMethod(G, "preyRequest", &Game::preyRequest, game);
    lua.bindSingletonMethod(G, "bountyTaskAction", &Game::bountyTaskAction, game);
    lua.bindSingletonMethod(G, "weeklyTaskAction", &Game::weeklyTaskAction, game);
    lua.bindSingletonMethod(G, "taskHuntingShopRequest", &Game::taskHuntingShopRequest, game);
    lua.bindSingletonMethod(G, "taskHuntingShopPurchase", &Game::taskHuntingShopPurchase, game);
    lua.bindSingletonMethod(G, "bountyTalismanUpgrade", &Game::bountyTalismanUpgrade, game);
    lua.bindSingletonMethod(G, "bountyPreferredAction", &Game::bountyPreferredAction, game);
    lua.bindSingletonMethod(G, "soulsealFightAction", &Game::soulsealFightAction, game);
    // Forge.
    lua.bindSingletonMethod(G, "openPortableForgeRequest", &Game::openPortableForgeRequest, game);
    lua.bindSingletonMethod(G, "forgeRequest", &Game::forgeRequest, game);
    lua.bindSingletonMethod(G, "sendForgeBrowseHistoryRequest", &Game::sendForgeBrowseHistoryRequest, game);
    // Imbuements.
    lua.bindSingletonMethod(G, "applyImbuement", &Game::applyImbuement, game);
    lua.bindSingletonMethod(G, "clearImbuement", &Game::clearImbuement, game);
    lua.bindSingletonMethod(G, "closeImbuingWindow", &Game::closeImbuingWindow, game);
    lua.bindSingletonMethod(G, "selectImbuementItem", &Game::selectImbuementItem, game);
    lua.bindSingletonMethod(G, "selectImbuementScroll", &Game::selectImbuementScroll, game);
    // Protocol and tile-callback switches.
    lua.bindSingletonMethod(G, "isUsingProtobuf", &Game::isUsingProtobuf, game);
    lua.bindSingletonMethod(G, "enableTileThingLuaCallback", &Game::enableTileThingLuaCallback, game);
    lua.bindSingletonMethod(G, "isTileThingLuaCallbackEnabled", &Game::isTileThingLuaCallbackEnabled, game);
    // Stash, highscores, imbuement durations, blessings and quick loot.
    lua.bindSingletonMethod(G, "stashWithdraw", &Game::stashWithdraw, game);
    lua.bindSingletonMethod(G, "stashStowItem", &Game::stashStowItem, game);
    lua.bindSingletonMethod(G, "requestHighscore", &Game::requestHighscore, game);
    lua.bindSingletonMethod(G, "imbuementDurations", &Game::imbuementDurations, game);
    lua.bindSingletonMethod(G, "requestBless", &Game::requestBless, game);
    lua.bindSingletonMethod(G, "sendQuickLoot", &Game::sendQuickLoot, game);
    lua.bindSingletonMethod(G, "requestQuickLootBlackWhiteList", &Game::requestQuickLootBlackWhiteList, game);
    lua.bindSingletonMethod(G, "openContainerQuickLoot", &Game::openContainerQuickLoot, game);
    // Game-master teleport and inspection.
    lua.bindSingletonMethod(G, "sendGmTeleport", &Game::sendGmTeleport, game);
    lua.bindSingletonMethod(G, "inspectionNormalObject", &Game::inspectionNormalObject, game);
    lua.bindSingletonMethod(G, "inspectionObject", &Game::inspectionObject, game);
    lua.bindSingletonMethod(G, "inspectCharacter", &Game::inspectCharacter, game);
    // Bestiary, charms, character info, bosstiary and cyclopedia.
    lua.bindSingletonMethod(G, "requestBestiary", &Game::requestBestiary, game);
    lua.bindSingletonMethod(G, "requestBestiaryOverview", &Game::requestBestiaryOverview, game);
    lua.bindSingletonMethod(G, "requestBestiarySearch", &Game::requestBestiarySearch, game);
    lua.bindSingletonMethod(G, "BuyCharmRune", &Game::BuyCharmRune, game);
    lua.bindSingletonMethod(G, "requestCharacterInfo", &Game::requestCharacterInfo, game);
    lua.bindSingletonMethod(G, "requestBosstiaryInfo", &Game::requestBosstiaryInfo, game);
    lua.bindSingletonMethod(G, "requestBossSlootInfo", &Game::requestBossSlootInfo, game);
    lua.bindSingletonMethod(G, "requestBossSlotAction", &Game::requestBossSlotAction, game);
    lua.bindSingletonMethod(G, "sendStatusTrackerBestiary", &Game::sendStatusTrackerBestiary, game);
    lua.bindSingletonMethod(G, "sendCyclopediaHouseAuction", &Game::sendCyclopediaHouseAuction, game);
    // Walk step limit.
    lua.bindSingletonMethod(G, "getWalkMaxSteps", &Game::getWalkMaxSteps, game);
    lua.bindSingletonMethod(G, "setWalkMaxSteps", &Game::setWalkMaxSteps, game);
    // Rewards and quest tracker.
    lua.bindSingletonMethod(G, "sendOpenRewardWall", &Game::sendOpenRewardWall, game);
    lua.bindSingletonMethod(G, "requestOpenRewardHistory", &Game::requestOpenRewardHistory, game);
    lua.bindSingletonMethod(G, "requestGetRewardDaily", &Game::requestGetRewardDaily, game);
    lua.bindSingletonMethod(G, "sendRequestTrackerQuestLog", &Game::sendRequestTrackerQuestLog, game);
    // Wheel, gems, weapon proficiency, offline training and tutorial.
    lua.bindSingletonMethod(G, "openWheel", &Game::openWheel, game);
    lua.bindSingletonMethod(G, "sendApplyWheelPoints", &Game::sendApplyWheelPoints, game);
    lua.bindSingletonMethod(G, "gemAction", &Game::gemAction, game);
    lua.bindSingletonMethod(G, "sendWeaponProficiencyAction", &Game::sendWeaponProficiencyAction, game);
    lua.bindSingletonMethod(G, "sendWeaponProficiencyApply", &Game::sendWeaponProficiencyApply, game);
    lua.bindSingletonMethod(G, "sendStartOfflineTraining", &Game::sendStartOfflineTraining, game);
    lua.bindSingletonMethod(G, "sendTutorialChangeVocation", &Game::sendTutorialChangeVocation, game);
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
    lua.bindSingletonMethod(C, "setEffectAlpha", &Client::setEffectAlpha, client);
    lua.bindSingletonMethod(C, "setOwnSpellEffectAlpha", &Client::setOwnSpellEffectAlpha, client);
    lua.bindSingletonMethod(C, "setOtherPlayerSpellEffectAlpha", &Client::setOtherPlayerSpellEffectAlpha, client);
    lua.bindSingletonMethod(C, "setCreatureSpellEffectAlpha", &Client::setCreatureSpellEffectAlpha, client);
    lua.bindSingletonMethod(C, "setBossAreaCreatureEffectAlpha", &Client::setBossAreaCreatureEffectAlpha, client);
    lua.bindSingletonMethod(C, "setMissileAlpha", &Client::setMissileAlpha, client);
}
