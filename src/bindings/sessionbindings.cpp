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
    lua.bindSingletonMethod<&GameLogin::loginWorld>(G, "loginWorld", gameLogin);
    lua.bindSingletonMethod<&GameLogin::playRecord>(G, "playRecord", gameLogin);
    lua.bindSingletonMethod<&Game::cancelLogin>(G, "cancelLogin", game);
    lua.bindSingletonMethod<&Game::forceLogout>(G, "forceLogout", game);
    lua.bindSingletonMethod<&Game::safeLogout>(G, "safeLogout", game);
    // Walking and turning.
    lua.bindSingletonMethod<&GameCommands::walk>(G, "walk", commands);
    lua.bindSingletonMethod<&Game::autoWalk>(G, "autoWalk", game);
    lua.bindSingletonMethod<&GameCommands::forceWalk>(G, "forceWalk", commands);
    lua.bindSingletonMethod<&GameCommands::turn>(G, "turn", commands);
    lua.bindSingletonMethod<&Game::stop>(G, "stop", game);
    // Looking at, moving and using things and containers.
    lua.bindSingletonMethod<&GameCommands::look>(G, "look", commands);
    lua.bindSingletonMethod<&GameCommands::move>(G, "move", commands);
    lua.bindSingletonMethod<&GameCommands::moveToParentContainer>(G, "moveToParentContainer", commands);
    lua.bindSingletonMethod<&GameCommands::rotate>(G, "rotate", commands);
    lua.bindSingletonMethod<&GameCommands::wrap>(G, "wrap", commands);
    lua.bindSingletonMethod<&GameCommands::use>(G, "use", commands);
    lua.bindSingletonMethod<&GameCommands::useWith>(G, "useWith", commands);
    lua.bindSingletonMethod<&GameCommands::useInventoryItem>(G, "useInventoryItem", commands);
    lua.bindSingletonMethod<&GameCommands::useInventoryItemWith>(G, "useInventoryItemWith", commands);
    lua.bindSingletonMethod<&Game::findItemInContainers>(G, "findItemInContainers", game);
    lua.bindSingletonMethod<&GameCommands::open>(G, "open", commands);
    lua.bindSingletonMethod<&GameCommands::openParent>(G, "openParent", commands);
    lua.bindSingletonMethod<&GameCommands::close>(G, "close", commands);
    lua.bindSingletonMethod<&GameCommands::refreshContainer>(G, "refreshContainer", commands);
    // Attacking and following.
    lua.bindSingletonMethod<&Game::attack>(G, "attack", game);
    lua.bindSingletonMethod<&Game::cancelAttack>(G, "cancelAttack", game);
    lua.bindSingletonMethod<&Game::follow>(G, "follow", game);
    lua.bindSingletonMethod<&Game::cancelFollow>(G, "cancelFollow", game);
    lua.bindSingletonMethod<&Game::cancelAttackAndFollow>(G, "cancelAttackAndFollow", game);
    // Talking and channels.
    lua.bindSingletonMethod<&GameCommands::talk>(G, "talk", commands);
    lua.bindSingletonMethod<&GameCommands::talkChannel>(G, "talkChannel", commands);
    lua.bindSingletonMethod<&GameCommands::talkPrivate>(G, "talkPrivate", commands);
    lua.bindSingletonMethod<&GameCommands::openPrivateChannel>(G, "openPrivateChannel", commands);
    lua.bindSingletonMethod<&GameCommands::requestChannels>(G, "requestChannels", commands);
    lua.bindSingletonMethod<&GameCommands::joinChannel>(G, "joinChannel", commands);
    lua.bindSingletonMethod<&GameCommands::leaveChannel>(G, "leaveChannel", commands);
    lua.bindSingletonMethod<&GameCommands::closeNpcChannel>(G, "closeNpcChannel", commands);
    lua.bindSingletonMethod<&GameCommands::openOwnChannel>(G, "openOwnChannel", commands);
    lua.bindSingletonMethod<&GameCommands::inviteToOwnChannel>(G, "inviteToOwnChannel", commands);
    lua.bindSingletonMethod<&GameCommands::excludeFromOwnChannel>(G, "excludeFromOwnChannel", commands);
    // Party and party analyser.
    lua.bindSingletonMethod<&GameCommands::partyInvite>(G, "partyInvite", commands);
    lua.bindSingletonMethod<&GameCommands::partyJoin>(G, "partyJoin", commands);
    lua.bindSingletonMethod<&GameCommands::partyRevokeInvitation>(G, "partyRevokeInvitation", commands);
    lua.bindSingletonMethod<&GameCommands::partyPassLeadership>(G, "partyPassLeadership", commands);
    lua.bindSingletonMethod<&GameCommands::partyLeave>(G, "partyLeave", commands);
    lua.bindSingletonMethod<&GameCommands::partyShareExperience>(G, "partyShareExperience", commands);
    lua.bindSingletonMethod<&GameCommands::sendPartyAnalyzerReset>(G, "sendPartyAnalyzerReset", commands);
    lua.bindSingletonMethod<&GameCommands::sendPartyAnalyzerPriceType>(G, "sendPartyAnalyzerPriceType", commands);
    lua.bindSingletonMethod<&GameCommands::sendPartyAnalyzerPriceValue>(G, "sendPartyAnalyzerPriceValue", commands);
    // Outfit.
    lua.bindSingletonMethod<&GameCommands::requestOutfit>(G, "requestOutfit", commands);
    lua.bindSingletonMethod<&GameCommands::changeOutfit>(G, "changeOutfit", commands);
    // VIP list.
    lua.bindSingletonMethod<&GameCommands::addVip>(G, "addVip", commands);
    lua.bindSingletonMethod<&GameCommands::removeVip>(G, "removeVip", commands);
    lua.bindSingletonMethod<&GameCommands::editVip>(G, "editVip", commands);
    lua.bindSingletonMethod<&GameCommands::editVipGroups>(G, "editVipGroups", commands);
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
    lua.bindSingletonMethod<&GameCommands::inspectNpcTrade>(G, "inspectNpcTrade", commands);
    lua.bindSingletonMethod<&GameCommands::buyItem>(G, "buyItem", commands);
    lua.bindSingletonMethod<&GameCommands::sellItem>(G, "sellItem", commands);
    lua.bindSingletonMethod<&GameCommands::closeNpcTrade>(G, "closeNpcTrade", commands);
    lua.bindSingletonMethod<&GameCommands::requestTrade>(G, "requestTrade", commands);
    lua.bindSingletonMethod<&GameCommands::inspectTrade>(G, "inspectTrade", commands);
    lua.bindSingletonMethod<&GameCommands::acceptTrade>(G, "acceptTrade", commands);
    lua.bindSingletonMethod<&GameCommands::rejectTrade>(G, "rejectTrade", commands);
    // Rule violations and reports.
    lua.bindSingletonMethod<&GameCommands::openRuleViolation>(G, "openRuleViolation", commands);
    lua.bindSingletonMethod<&GameCommands::closeRuleViolation>(G, "closeRuleViolation", commands);
    lua.bindSingletonMethod<&GameCommands::cancelRuleViolation>(G, "cancelRuleViolation", commands);
    lua.bindSingletonMethod<&GameCommands::reportBug>(G, "reportBug", commands);
    lua.bindSingletonMethod<&GameCommands::reportRuleViolation>(G, "reportRuleViolation", commands);
    lua.bindSingletonMethod<&GameCommands::debugReport>(G, "debugReport", commands);
    // Text windows.
    lua.bindSingletonMethod<&GameCommands::editText>(G, "editText", commands);
    lua.bindSingletonMethod<&GameCommands::editList>(G, "editList", commands);
    // Quest log.
    lua.bindSingletonMethod<&GameCommands::requestQuestLog>(G, "requestQuestLog", commands);
    lua.bindSingletonMethod<&GameCommands::requestQuestLine>(G, "requestQuestLine", commands);
    // Equipment and mount.
    lua.bindSingletonMethod<&GameCommands::equipItem>(G, "equipItem", commands);
    lua.bindSingletonMethod<&GameCommands::equipItemId>(G, "equipItemId", commands);
    lua.bindSingletonMethod<&GameCommands::mount>(G, "mount", commands);
    lua.bindSingletonMethod<&GameCommands::requestItemInfo>(G, "requestItemInfo", commands);
    // Connection and state.
    lua.bindSingletonMethod<&Game::ping>(G, "ping", game);
    lua.bindSingletonMethod<&Game::setPingDelay>(G, "setPingDelay", game);
    lua.bindSingletonMethod<&GameCommands::changeMapAwareRange>(G, "changeMapAwareRange", commands);
    lua.bindSingletonMethod<&Game::canReportBugs>(G, "canReportBugs", game);
    lua.bindSingletonMethod<&Game::canExivaOptions>(G, "canExivaOptions", game);
    lua.bindSingletonMethod<&GameCommands::sendExivaOptions>(G, "sendExivaOptions", commands);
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
    lua.bindSingletonMethod<&GameLogin::getProtocolGame>(G, "getProtocolGame", gameLogin);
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
    lua.bindSingletonMethod<&GameCommands::answerModalDialog>(G, "answerModalDialog", commands);
    lua.bindSingletonMethod<&GameCommands::browseField>(G, "browseField", commands);
    lua.bindSingletonMethod<&GameCommands::seekInContainer>(G, "seekInContainer", commands);
    // Store.
    lua.bindSingletonMethod<&GameCommands::buyStoreOffer>(G, "buyStoreOffer", commands);
    lua.bindSingletonMethod<&GameCommands::sendRequestStoreSearch>(G, "sendRequestStoreSearch", commands);
    lua.bindSingletonMethod<&GameCommands::sendRequestStoreOfferById>(G, "sendRequestStoreOfferById", commands);
    lua.bindSingletonMethod<&GameCommands::sendRequestStorePremiumBoost>(G, "sendRequestStorePremiumBoost", commands);
    lua.bindSingletonMethod<&GameCommands::sendRequestUsefulThings>(G, "sendRequestUsefulThings", commands);
    lua.bindSingletonMethod<&GameCommands::sendRequestStoreHome>(G, "sendRequestStoreHome", commands);
    lua.bindSingletonMethod<&GameCommands::requestTransactionHistory>(G, "requestTransactionHistory", commands);
    lua.bindSingletonMethod<&GameCommands::requestStoreOffers>(G, "requestStoreOffers", commands);
    lua.bindSingletonMethod<&GameCommands::openStore>(G, "openStore", commands);
    lua.bindSingletonMethod<&GameCommands::transferCoins>(G, "transferCoins", commands);
    lua.bindSingletonMethod<&GameCommands::openTransactionHistory>(G, "openTransactionHistory", commands);
    // Market.
    lua.bindSingletonMethod<&GameCommands::leaveMarket>(G, "leaveMarket", commands);
    lua.bindSingletonMethod<&GameCommands::browseMarket>(G, "browseMarket", commands);
    lua.bindSingletonMethod<&GameCommands::createMarketOffer>(G, "createMarketOffer", commands);
    lua.bindSingletonMethod<&GameCommands::cancelMarketOffer>(G, "cancelMarketOffer", commands);
    lua.bindSingletonMethod<&GameCommands::acceptMarketOffer>(G, "acceptMarketOffer", commands);
    // Prey, tasks and soulseals.
    lua.bindSingletonMethod<&GameCommands::preyAction>(G, "preyAction", commands);
    lua.bindSingletonMethod<&GameCommands::preyRequest>(G, "preyRequest", commands);
    lua.bindSingletonMethod<&GameCommands::bountyTaskAction>(G, "bountyTaskAction", commands);
    lua.bindSingletonMethod<&GameCommands::weeklyTaskAction>(G, "weeklyTaskAction", commands);
    lua.bindSingletonMethod<&GameCommands::taskHuntingShopRequest>(G, "taskHuntingShopRequest", commands);
    lua.bindSingletonMethod<&GameCommands::taskHuntingShopPurchase>(G, "taskHuntingShopPurchase", commands);
    lua.bindSingletonMethod<&GameCommands::bountyTalismanUpgrade>(G, "bountyTalismanUpgrade", commands);
    lua.bindSingletonMethod<&GameCommands::bountyPreferredAction>(G, "bountyPreferredAction", commands);
    lua.bindSingletonMethod<&GameCommands::soulsealFightAction>(G, "soulsealFightAction", commands);
    // Forge.
    lua.bindSingletonMethod<&GameCommands::openPortableForgeRequest>(G, "openPortableForgeRequest", commands);
    lua.bindSingletonMethod<&GameCommands::forgeRequest>(G, "forgeRequest", commands);
    lua.bindSingletonMethod<&GameCommands::sendForgeBrowseHistoryRequest>(G, "sendForgeBrowseHistoryRequest", commands);
    // Imbuements.
    lua.bindSingletonMethod<&GameCommands::applyImbuement>(G, "applyImbuement", commands);
    lua.bindSingletonMethod<&GameCommands::clearImbuement>(G, "clearImbuement", commands);
    lua.bindSingletonMethod<&GameCommands::closeImbuingWindow>(G, "closeImbuingWindow", commands);
    lua.bindSingletonMethod<&GameCommands::selectImbuementItem>(G, "selectImbuementItem", commands);
    lua.bindSingletonMethod<&GameCommands::selectImbuementScroll>(G, "selectImbuementScroll", commands);
    // Protocol and tile-callback switches.
    lua.bindSingletonMethod<&Game::isUsingProtobuf>(G, "isUsingProtobuf", game);
    lua.bindSingletonMethod<&Game::enableTileThingLuaCallback>(G, "enableTileThingLuaCallback", game);
    lua.bindSingletonMethod<&Game::isTileThingLuaCallbackEnabled>(G, "isTileThingLuaCallbackEnabled", game);
    // Stash, highscores, imbuement durations, blessings and quick loot.
    lua.bindSingletonMethod<&GameCommands::stashWithdraw>(G, "stashWithdraw", commands);
    lua.bindSingletonMethod<&GameCommands::stashStowItem>(G, "stashStowItem", commands);
    lua.bindSingletonMethod<&GameCommands::requestHighscore>(G, "requestHighscore", commands);
    lua.bindSingletonMethod<&GameCommands::imbuementDurations>(G, "imbuementDurations", commands);
    lua.bindSingletonMethod<&GameCommands::requestBless>(G, "requestBless", commands);
    lua.bindSingletonMethod<&GameCommands::sendQuickLoot>(G, "sendQuickLoot", commands);
    lua.bindSingletonMethod<&GameCommands::requestQuickLootBlackWhiteList>(G, "requestQuickLootBlackWhiteList",
                                                                           commands);
    lua.bindSingletonMethod<&GameCommands::openContainerQuickLoot>(G, "openContainerQuickLoot", commands);
    // Game-master teleport and inspection.
    lua.bindSingletonMethod<&GameCommands::sendGmTeleport>(G, "sendGmTeleport", commands);
    lua.bindSingletonMethod<&GameCommands::inspectionNormalObject>(G, "inspectionNormalObject", commands);
    lua.bindSingletonMethod<&GameCommands::inspectionObject>(G, "inspectionObject", commands);
    lua.bindSingletonMethod<&GameCommands::inspectCharacter>(G, "inspectCharacter", commands);
    // Bestiary, charms, character info, bosstiary and cyclopedia.
    lua.bindSingletonMethod<&GameCommands::requestBestiary>(G, "requestBestiary", commands);
    lua.bindSingletonMethod<&GameCommands::requestBestiaryOverview>(G, "requestBestiaryOverview", commands);
    lua.bindSingletonMethod<&GameCommands::requestBestiarySearch>(G, "requestBestiarySearch", commands);
    lua.bindSingletonMethod<&GameCommands::BuyCharmRune>(G, "BuyCharmRune", commands);
    lua.bindSingletonMethod<&GameCommands::requestCharacterInfo>(G, "requestCharacterInfo", commands);
    lua.bindSingletonMethod<&GameCommands::requestBosstiaryInfo>(G, "requestBosstiaryInfo", commands);
    lua.bindSingletonMethod<&GameCommands::requestBossSlootInfo>(G, "requestBossSlootInfo", commands);
    lua.bindSingletonMethod<&GameCommands::requestBossSlotAction>(G, "requestBossSlotAction", commands);
    lua.bindSingletonMethod<&GameCommands::sendStatusTrackerBestiary>(G, "sendStatusTrackerBestiary", commands);
    lua.bindSingletonMethod<&GameCommands::sendCyclopediaHouseAuction>(G, "sendCyclopediaHouseAuction", commands);
    // Walk step limit.
    lua.bindSingletonMethod<&Game::getWalkMaxSteps>(G, "getWalkMaxSteps", game);
    lua.bindSingletonMethod<&Game::setWalkMaxSteps>(G, "setWalkMaxSteps", game);
    // Rewards and quest tracker.
    lua.bindSingletonMethod<&GameCommands::sendOpenRewardWall>(G, "sendOpenRewardWall", commands);
    lua.bindSingletonMethod<&GameCommands::requestOpenRewardHistory>(G, "requestOpenRewardHistory", commands);
    lua.bindSingletonMethod<&GameCommands::requestGetRewardDaily>(G, "requestGetRewardDaily", commands);
    lua.bindSingletonMethod<&GameCommands::sendRequestTrackerQuestLog>(G, "sendRequestTrackerQuestLog", commands);
    // Wheel, gems, weapon proficiency, offline training and tutorial.
    lua.bindSingletonMethod<&GameCommands::openWheel>(G, "openWheel", commands);
    lua.bindSingletonMethod<&GameCommands::sendApplyWheelPoints>(G, "sendApplyWheelPoints", commands);
    lua.bindSingletonMethod<&GameCommands::gemAction>(G, "gemAction", commands);
    lua.bindSingletonMethod<&GameCommands::sendWeaponProficiencyAction>(G, "sendWeaponProficiencyAction", commands);
    lua.bindSingletonMethod<&GameCommands::sendWeaponProficiencyApply>(G, "sendWeaponProficiencyApply", commands);
    lua.bindSingletonMethod<&GameCommands::sendStartOfflineTraining>(G, "sendStartOfflineTraining", commands);
    lua.bindSingletonMethod<&GameCommands::sendTutorialChangeVocation>(G, "sendTutorialChangeVocation", commands);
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
