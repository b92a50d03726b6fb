// What Lua sees of the game session and the client: the g_game singleton (lifecycle, versions and features,
// targets and fight modes, containers and VIPs), the classes Container and ProtocolGame, and
// the opacity setters of g_client. LocalPlayer has a file of its own.

#include "app/application/client.h"
#include "bindings/bindings.h"
#include "game/protocol/gamecommands.h"
#include "game/protocol/gamelogin.h"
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
    // What needs the protocol floor: the logins and replays, and the player's commands that send.
    GameLogin* gameLogin = &g_gameLogin;
    GameCommands* commands = &g_gameCommands;
    constexpr std::string_view G = "g_game";
    lua.registerSingletonClass(G);
    // Entering and leaving the game.
    lua.bindSingletonMethod(G, "loginWorld", &GameLogin::loginWorld, gameLogin);
    lua.bindSingletonMethod(G, "playRecord", &GameLogin::playRecord, gameLogin);
    lua.bindSingletonMethod(G, "cancelLogin", &Game::cancelLogin, game);
    lua.bindSingletonMethod(G, "forceLogout", &Game::forceLogout, game);
    lua.bindSingletonMethod(G, "safeLogout", &Game::safeLogout, game);
    // Walking and turning.
    lua.bindSingletonMethod(G, "walk", &GameCommands::walk, commands);
    lua.bindSingletonMethod(G, "autoWalk", &Game::autoWalk, game);
    lua.bindSingletonMethod(G, "forceWalk", &GameCommands::forceWalk, commands);
    lua.bindSingletonMethod(G, "turn", &GameCommands::turn, commands);
    lua.bindSingletonMethod(G, "stop", &Game::stop, game);
    // Looking at, moving and using things and containers.
    lua.bindSingletonMethod(G, "look", &GameCommands::look, commands);
    lua.bindSingletonMethod(G, "move", &GameCommands::move, commands);
    lua.bindSingletonMethod(G, "moveToParentContainer", &GameCommands::moveToParentContainer, commands);
    lua.bindSingletonMethod(G, "rotate", &GameCommands::rotate, commands);
    lua.bindSingletonMethod(G, "wrap", &GameCommands::wrap, commands);
    lua.bindSingletonMethod(G, "use", &GameCommands::use, commands);
    lua.bindSingletonMethod(G, "useWith", &GameCommands::useWith, commands);
    lua.bindSingletonMethod(G, "useInventoryItem", &GameCommands::useInventoryItem, commands);
    lua.bindSingletonMethod(G, "useInventoryItemWith", &GameCommands::useInventoryItemWith, commands);
    lua.bindSingletonMethod(G, "findItemInContainers", &Game::findItemInContainers, game);
    lua.bindSingletonMethod(G, "open", &GameCommands::open, commands);
    lua.bindSingletonMethod(G, "openParent", &GameCommands::openParent, commands);
    lua.bindSingletonMethod(G, "close", &GameCommands::close, commands);
    lua.bindSingletonMethod(G, "refreshContainer", &GameCommands::refreshContainer, commands);
    // Attacking and following.
    lua.bindSingletonMethod(G, "attack", &Game::attack, game);
    lua.bindSingletonMethod(G, "cancelAttack", &Game::cancelAttack, game);
    lua.bindSingletonMethod(G, "follow", &Game::follow, game);
    lua.bindSingletonMethod(G, "cancelFollow", &Game::cancelFollow, game);
    lua.bindSingletonMethod(G, "cancelAttackAndFollow", &Game::cancelAttackAndFollow, game);
    // Talking and channels.
    lua.bindSingletonMethod(G, "talk", &GameCommands::talk, commands);
    lua.bindSingletonMethod(G, "talkChannel", &GameCommands::talkChannel, commands);
    lua.bindSingletonMethod(G, "talkPrivate", &GameCommands::talkPrivate, commands);
    lua.bindSingletonMethod(G, "openPrivateChannel", &GameCommands::openPrivateChannel, commands);
    lua.bindSingletonMethod(G, "requestChannels", &GameCommands::requestChannels, commands);
    lua.bindSingletonMethod(G, "joinChannel", &GameCommands::joinChannel, commands);
    lua.bindSingletonMethod(G, "leaveChannel", &GameCommands::leaveChannel, commands);
    lua.bindSingletonMethod(G, "closeNpcChannel", &GameCommands::closeNpcChannel, commands);
    lua.bindSingletonMethod(G, "openOwnChannel", &GameCommands::openOwnChannel, commands);
    lua.bindSingletonMethod(G, "inviteToOwnChannel", &GameCommands::inviteToOwnChannel, commands);
    lua.bindSingletonMethod(G, "excludeFromOwnChannel", &GameCommands::excludeFromOwnChannel, commands);
    // Party and party analyser.
    lua.bindSingletonMethod(G, "partyInvite", &GameCommands::partyInvite, commands);
    lua.bindSingletonMethod(G, "partyJoin", &GameCommands::partyJoin, commands);
    lua.bindSingletonMethod(G, "partyRevokeInvitation", &GameCommands::partyRevokeInvitation, commands);
    lua.bindSingletonMethod(G, "partyPassLeadership", &GameCommands::partyPassLeadership, commands);
    lua.bindSingletonMethod(G, "partyLeave", &GameCommands::partyLeave, commands);
    lua.bindSingletonMethod(G, "partyShareExperience", &GameCommands::partyShareExperience, commands);
    lua.bindSingletonMethod(G, "sendPartyAnalyzerReset", &GameCommands::sendPartyAnalyzerReset, commands);
    lua.bindSingletonMethod(G, "sendPartyAnalyzerPriceType", &GameCommands::sendPartyAnalyzerPriceType, commands);
    lua.bindSingletonMethod(G, "sendPartyAnalyzerPriceValue", &GameCommands::sendPartyAnalyzerPriceValue, commands);
    // Outfit.
    lua.bindSingletonMethod(G, "requestOutfit", &GameCommands::requestOutfit, commands);
    lua.bindSingletonMethod(G, "changeOutfit", &GameCommands::changeOutfit, commands);
    // VIP list.
    lua.bindSingletonMethod(G, "addVip", &GameCommands::addVip, commands);
    lua.bindSingletonMethod(G, "removeVip", &GameCommands::removeVip, commands);
    lua.bindSingletonMethod(G, "editVip", &GameCommands::editVip, commands);
    lua.bindSingletonMethod(G, "editVipGroups", &GameCommands::editVipGroups, commands);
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
    lua.bindSingletonMethod(G, "inspectNpcTrade", &GameCommands::inspectNpcTrade, commands);
    lua.bindSingletonMethod(G, "buyItem", &GameCommands::buyItem, commands);
    lua.bindSingletonMethod(G, "sellItem", &GameCommands::sellItem, commands);
    lua.bindSingletonMethod(G, "closeNpcTrade", &GameCommands::closeNpcTrade, commands);
    lua.bindSingletonMethod(G, "requestTrade", &GameCommands::requestTrade, commands);
    lua.bindSingletonMethod(G, "inspectTrade", &GameCommands::inspectTrade, commands);
    lua.bindSingletonMethod(G, "acceptTrade", &GameCommands::acceptTrade, commands);
    lua.bindSingletonMethod(G, "rejectTrade", &GameCommands::rejectTrade, commands);
    // Rule violations and reports.
    lua.bindSingletonMethod(G, "openRuleViolation", &GameCommands::openRuleViolation, commands);
    lua.bindSingletonMethod(G, "closeRuleViolation", &GameCommands::closeRuleViolation, commands);
    lua.bindSingletonMethod(G, "cancelRuleViolation", &GameCommands::cancelRuleViolation, commands);
    lua.bindSingletonMethod(G, "reportBug", &GameCommands::reportBug, commands);
    lua.bindSingletonMethod(G, "reportRuleViolation", &GameCommands::reportRuleViolation, commands);
    lua.bindSingletonMethod(G, "debugReport", &GameCommands::debugReport, commands);
    // Text windows.
    lua.bindSingletonMethod(G, "editText", &GameCommands::editText, commands);
    lua.bindSingletonMethod(G, "editList", &GameCommands::editList, commands);
    // Quest log.
    lua.bindSingletonMethod(G, "requestQuestLog", &GameCommands::requestQuestLog, commands);
    lua.bindSingletonMethod(G, "requestQuestLine", &GameCommands::requestQuestLine, commands);
    // Equipment and mount.
    lua.bindSingletonMethod(G, "equipItem", &GameCommands::equipItem, commands);
    lua.bindSingletonMethod(G, "equipItemId", &GameCommands::equipItemId, commands);
    lua.bindSingletonMethod(G, "mount", &GameCommands::mount, commands);
    lua.bindSingletonMethod(G, "requestItemInfo", &GameCommands::requestItemInfo, commands);
    // Connection and state.
    lua.bindSingletonMethod(G, "ping", &Game::ping, game);
    lua.bindSingletonMethod(G, "setPingDelay", &Game::setPingDelay, game);
    lua.bindSingletonMethod(G, "changeMapAwareRange", &GameCommands::changeMapAwareRange, commands);
    lua.bindSingletonMethod(G, "canReportBugs", &Game::canReportBugs, game);
    lua.bindSingletonMethod(G, "canExivaOptions", &Game::canExivaOptions, game);
    lua.bindSingletonMethod(G, "sendExivaOptions", &GameCommands::sendExivaOptions, commands);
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
    lua.bindSingletonMethod(G, "getProtocolGame", &GameLogin::getProtocolGame, gameLogin);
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
    lua.bindSingletonMethod(G, "answerModalDialog", &GameCommands::answerModalDialog, commands);
    lua.bindSingletonMethod(G, "browseField", &GameCommands::browseField, commands);
    lua.bindSingletonMethod(G, "seekInContainer", &GameCommands::seekInContainer, commands);
    // Store.
    lua.bindSingletonMethod(G, "buyStoreOffer", &GameCommands::buyStoreOffer, commands);
    lua.bindSingletonMethod(G, "sendRequestStoreSearch", &GameCommands::sendRequestStoreSearch, commands);
    lua.bindSingletonMethod(G, "sendRequestStoreOfferById", &GameCommands::sendRequestStoreOfferById, commands);
    lua.bindSingletonMethod(G, "sendRequestStorePremiumBoost", &GameCommands::sendRequestStorePremiumBoost, commands);
    lua.bindSingletonMethod(G, "sendRequestUsefulThings", &GameCommands::sendRequestUsefulThings, commands);
    lua.bindSingletonMethod(G, "sendRequestStoreHome", &GameCommands::sendRequestStoreHome, commands);
    lua.bindSingletonMethod(G, "requestTransactionHistory", &GameCommands::requestTransactionHistory, commands);
    lua.bindSingletonMethod(G, "requestStoreOffers", &GameCommands::requestStoreOffers, commands);
    lua.bindSingletonMethod(G, "openStore", &GameCommands::openStore, commands);
    lua.bindSingletonMethod(G, "transferCoins", &GameCommands::transferCoins, commands);
    lua.bindSingletonMethod(G, "openTransactionHistory", &GameCommands::openTransactionHistory, commands);
    // Market.
    lua.bindSingletonMethod(G, "leaveMarket", &GameCommands::leaveMarket, commands);
    lua.bindSingletonMethod(G, "browseMarket", &GameCommands::browseMarket, commands);
    lua.bindSingletonMethod(G, "createMarketOffer", &GameCommands::createMarketOffer, commands);
    lua.bindSingletonMethod(G, "cancelMarketOffer", &GameCommands::cancelMarketOffer, commands);
    lua.bindSingletonMethod(G, "acceptMarketOffer", &GameCommands::acceptMarketOffer, commands);
    // Prey, tasks and soulseals.
    lua.bindSingletonMethod(G, "preyAction", &GameCommands::preyAction, commands);
    lua.bindSingletonMethod(G, "preyRequest", &GameCommands::preyRequest, commands);
    lua.bindSingletonMethod(G, "bountyTaskAction", &GameCommands::bountyTaskAction, commands);
    lua.bindSingletonMethod(G, "weeklyTaskAction", &GameCommands::weeklyTaskAction, commands);
    lua.bindSingletonMethod(G, "taskHuntingShopRequest", &GameCommands::taskHuntingShopRequest, commands);
    lua.bindSingletonMethod(G, "taskHuntingShopPurchase", &GameCommands::taskHuntingShopPurchase, commands);
    lua.bindSingletonMethod(G, "bountyTalismanUpgrade", &GameCommands::bountyTalismanUpgrade, commands);
    lua.bindSingletonMethod(G, "bountyPreferredAction", &GameCommands::bountyPreferredAction, commands);
    lua.bindSingletonMethod(G, "soulsealFightAction", &GameCommands::soulsealFightAction, commands);
    // Forge.
    lua.bindSingletonMethod(G, "openPortableForgeRequest", &GameCommands::openPortableForgeRequest, commands);
    lua.bindSingletonMethod(G, "forgeRequest", &GameCommands::forgeRequest, commands);
    lua.bindSingletonMethod(G, "sendForgeBrowseHistoryRequest", &GameCommands::sendForgeBrowseHistoryRequest, commands);
    // Imbuements.
    lua.bindSingletonMethod(G, "applyImbuement", &GameCommands::applyImbuement, commands);
    lua.bindSingletonMethod(G, "clearImbuement", &GameCommands::clearImbuement, commands);
    lua.bindSingletonMethod(G, "closeImbuingWindow", &GameCommands::closeImbuingWindow, commands);
    lua.bindSingletonMethod(G, "selectImbuementItem", &GameCommands::selectImbuementItem, commands);
    lua.bindSingletonMethod(G, "selectImbuementScroll", &GameCommands::selectImbuementScroll, commands);
    // Protocol and tile-callback switches.
    lua.bindSingletonMethod(G, "isUsingProtobuf", &Game::isUsingProtobuf, game);
    lua.bindSingletonMethod(G, "enableTileThingLuaCallback", &Game::enableTileThingLuaCallback, game);
    lua.bindSingletonMethod(G, "isTileThingLuaCallbackEnabled", &Game::isTileThingLuaCallbackEnabled, game);
    // Stash, highscores, imbuement durations, blessings and quick loot.
    lua.bindSingletonMethod(G, "stashWithdraw", &GameCommands::stashWithdraw, commands);
    lua.bindSingletonMethod(G, "stashStowItem", &GameCommands::stashStowItem, commands);
    lua.bindSingletonMethod(G, "requestHighscore", &GameCommands::requestHighscore, commands);
    lua.bindSingletonMethod(G, "imbuementDurations", &GameCommands::imbuementDurations, commands);
    lua.bindSingletonMethod(G, "requestBless", &GameCommands::requestBless, commands);
    lua.bindSingletonMethod(G, "sendQuickLoot", &GameCommands::sendQuickLoot, commands);
    lua.bindSingletonMethod(G, "requestQuickLootBlackWhiteList", &GameCommands::requestQuickLootBlackWhiteList,
                            commands);
    lua.bindSingletonMethod(G, "openContainerQuickLoot", &GameCommands::openContainerQuickLoot, commands);
    // Game-master teleport and inspection.
    lua.bindSingletonMethod(G, "sendGmTeleport", &GameCommands::sendGmTeleport, commands);
    lua.bindSingletonMethod(G, "inspectionNormalObject", &GameCommands::inspectionNormalObject, commands);
    lua.bindSingletonMethod(G, "inspectionObject", &GameCommands::inspectionObject, commands);
    lua.bindSingletonMethod(G, "inspectCharacter", &GameCommands::inspectCharacter, commands);
    // Bestiary, charms, character info, bosstiary and cyclopedia.
    lua.bindSingletonMethod(G, "requestBestiary", &GameCommands::requestBestiary, commands);
    lua.bindSingletonMethod(G, "requestBestiaryOverview", &GameCommands::requestBestiaryOverview, commands);
    lua.bindSingletonMethod(G, "requestBestiarySearch", &GameCommands::requestBestiarySearch, commands);
    lua.bindSingletonMethod(G, "BuyCharmRune", &GameCommands::BuyCharmRune, commands);
    lua.bindSingletonMethod(G, "requestCharacterInfo", &GameCommands::requestCharacterInfo, commands);
    lua.bindSingletonMethod(G, "requestBosstiaryInfo", &GameCommands::requestBosstiaryInfo, commands);
    lua.bindSingletonMethod(G, "requestBossSlootInfo", &GameCommands::requestBossSlootInfo, commands);
    lua.bindSingletonMethod(G, "requestBossSlotAction", &GameCommands::requestBossSlotAction, commands);
    lua.bindSingletonMethod(G, "sendStatusTrackerBestiary", &GameCommands::sendStatusTrackerBestiary, commands);
    lua.bindSingletonMethod(G, "sendCyclopediaHouseAuction", &GameCommands::sendCyclopediaHouseAuction, commands);
    // Walk step limit.
    lua.bindSingletonMethod(G, "getWalkMaxSteps", &Game::getWalkMaxSteps, game);
    lua.bindSingletonMethod(G, "setWalkMaxSteps", &Game::setWalkMaxSteps, game);
    // Rewards and quest tracker.
    lua.bindSingletonMethod(G, "sendOpenRewardWall", &GameCommands::sendOpenRewardWall, commands);
    lua.bindSingletonMethod(G, "requestOpenRewardHistory", &GameCommands::requestOpenRewardHistory, commands);
    lua.bindSingletonMethod(G, "requestGetRewardDaily", &GameCommands::requestGetRewardDaily, commands);
    lua.bindSingletonMethod(G, "sendRequestTrackerQuestLog", &GameCommands::sendRequestTrackerQuestLog, commands);
    // Wheel, gems, weapon proficiency, offline training and tutorial.
    lua.bindSingletonMethod(G, "openWheel", &GameCommands::openWheel, commands);
    lua.bindSingletonMethod(G, "sendApplyWheelPoints", &GameCommands::sendApplyWheelPoints, commands);
    lua.bindSingletonMethod(G, "gemAction", &GameCommands::gemAction, commands);
    lua.bindSingletonMethod(G, "sendWeaponProficiencyAction", &GameCommands::sendWeaponProficiencyAction, commands);
    lua.bindSingletonMethod(G, "sendWeaponProficiencyApply", &GameCommands::sendWeaponProficiencyApply, commands);
    lua.bindSingletonMethod(G, "sendStartOfflineTraining", &GameCommands::sendStartOfflineTraining, commands);
    lua.bindSingletonMethod(G, "sendTutorialChangeVocation", &GameCommands::sendTutorialChangeVocation, commands);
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
