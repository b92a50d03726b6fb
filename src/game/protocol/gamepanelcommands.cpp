// The panel commands of Game: the VIP list, player and NPC trade, the task board and the
// one-message commands of the feature windows (parties, reports, store, market, forge,
// imbuements, bestiary, wheel, ...). Logic-and-draw thread only, called from Lua.

#include <algorithm>

#include "core/logging/logger.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "game/state/gameevents.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"

namespace {

// The task board's actions as the server numbers them.
enum PanelTaskBoardAction : uint8_t
{
    PanelTaskPreferredReset = 0,
    PanelTaskWeeklyReroll = 1,
    PanelTaskBountyDifficulty = 2,
    PanelTaskBountyClaim = 3,
    PanelTaskBountyReroll = 4,
    PanelTaskBountySelect = 5,
    PanelTaskBountyCancel = 6,
    PanelTaskTalismanUpgrade = 7,
    PanelTaskWeeklyDeliver = 8,
    PanelTaskWeeklyDifficulty = 9,
    PanelTaskHuntingShopRequest = 10,
    PanelTaskHuntingShopPurchase = 11,
    PanelTaskPreferredAdd = 12,
    PanelTaskPreferredRemove = 13,
    PanelTaskPreferredUnwanted = 14,
    PanelTaskPreferredSwap = 15,
    PanelTaskPreferredMove = 16,
};

// The four talisman paths are 0 to 3.
constexpr uint8_t PanelTalismanPaths = 4;

} // namespace

// ---- VIP list ----

void Game::addVip(const std::string& name)
{
    if (!canPerformGameAction() || name.empty())
        return;
    getProtocolGame()->sendAddVip(name);
}

void Game::removeVip(uint32_t playerId)
{
    if (!canPerformGameAction())
        return;
    const auto it = m_vips.find(playerId);
    if (it == m_vips.end())
        return;
    m_vips.erase(it);
    getProtocolGame()->sendRemoveVip(playerId);
}

void Game::editVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                   const std::vector<uint8_t>& groups)
{
    if (!canPerformGameAction())
        return;
    const auto it = m_vips.find(playerId);
    if (it == m_vips.end())
        return;
    Vip& vip = it->second;
    std::get<2>(vip) = description;
    std::get<3>(vip) = iconId;
    std::get<4>(vip) = notifyLogin;
    std::get<5>(vip) = groups;
    if (!getFeature(Lmr::FeatureVipDetails))
        return;
    getProtocolGame()->sendEditVip(playerId, description, iconId, notifyLogin,
                                getFeature(Lmr::FeatureVipGroupList) ? groups : std::vector<uint8_t>{});
}

void Game::editVipGroups(uint8_t action, uint8_t groupId, const std::string& name)
{
    if (canPerformGameAction())
        getProtocolGame()->sendEditVipGroups(action, groupId, name);
}

// ---- trade ----

void Game::requestTrade(const ItemPtr& item, const CreaturePtr& creature)
{
    if (!canPerformGameAction() || !item || !creature)
        return;
    getProtocolGame()->sendRequestTrade(item->getPosition(), uint16_t(item->getId()), uint8_t(item->getStackPos()),
                                     creature->getId());
}

void Game::inspectTrade(bool counterOffer, uint8_t index)
{
    if (canPerformGameAction())
        getProtocolGame()->sendInspectTrade(counterOffer, index);
}

void Game::acceptTrade()
{
    if (canPerformGameAction())
        getProtocolGame()->sendAcceptTrade();
}

void Game::rejectTrade()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRejectTrade();
}

void Game::inspectNpcTrade(const ItemPtr& item)
{
    if (!canPerformGameAction() || !item)
        return;
    getProtocolGame()->sendInspectNpcTrade(uint16_t(item->getId()), item->getCount());
}

void Game::buyItem(const ItemPtr& item, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack)
{
    if (!canPerformGameAction() || !item)
        return;
    getProtocolGame()->sendBuyItem(uint16_t(item->getId()), uint8_t(item->getCountOrSubType()), amount, ignoreCapacity,
                                buyWithBackpack);
}

void Game::sellItem(const ItemPtr& item, uint16_t amount, bool ignoreEquipped)
{
    if (!canPerformGameAction() || !item)
        return;
    getProtocolGame()->sendSellItem(uint16_t(item->getId()), uint8_t(item->getSubType()), amount, ignoreEquipped);
}

void Game::closeNpcTrade()
{
    if (canPerformGameAction())
        getProtocolGame()->sendCloseNpcTrade();
}

// ---- task board ----

uint8_t Game::toServerDifficulty(uint16_t uiDifficulty)
{
    if (uiDifficulty == 0) {
        g_logger.warning("ToServerDifficulty received invalid UI difficulty 0");
        return 1;
    }
    return uint8_t(std::min<uint16_t>(uiDifficulty, 4) - 1);
}

void Game::bountyTaskAction(uint8_t type, uint16_t value)
{
    if (!canPerformGameAction())
        return;
    switch (type) {
        case 0:
            getProtocolGame()->sendTaskBoardAction(PanelTaskBountyClaim, 0, 0);
            break;
        case 1:
            getProtocolGame()->sendTaskBoardAction(PanelTaskBountySelect, value, 0);
            break;
        case 2:
            getProtocolGame()->sendTaskBoardAction(PanelTaskBountyCancel, 0, 0);
            break;
        case 3:
            getProtocolGame()->sendTaskBoardAction(PanelTaskBountyDifficulty, toServerDifficulty(value), 0);
            break;
        case 4:
            getProtocolGame()->sendTaskBoardAction(PanelTaskPreferredReset, 0, 0);
            break;
        case 5:
            getProtocolGame()->sendTaskBoardAction(PanelTaskBountyReroll, 0, 0);
            break;
        default:
            g_logger.warning("Unknown bounty task action type {}", type);
            break;
    }
}

void Game::bountyPreferredAction(uint8_t type, uint16_t value, uint16_t value2)
{
    if (!canPerformGameAction())
        return;
    if (type > 5) {
        g_logger.warning("Unknown bounty preferred action type {}", type);
        return;
    }
    if (type == 0) {
        getProtocolGame()->sendTaskBoardAction(PanelTaskPreferredReset, 0, 0);
        return;
    }
    // Types 1 to 5 name a creature; the swap and the move also a second one.
    if (value == 0 || ((type == 2 || type == 3) && value2 == 0))
        return;
    switch (type) {
        case 1:
            getProtocolGame()->sendTaskBoardAction(PanelTaskPreferredAdd, value, 0);
            break;
        case 2:
            getProtocolGame()->sendTaskBoardAction(PanelTaskPreferredSwap, value, value2);
            break;
        case 3:
            getProtocolGame()->sendTaskBoardAction(PanelTaskPreferredMove, value, value2);
            break;
        case 4:
            getProtocolGame()->sendTaskBoardAction(PanelTaskPreferredRemove, value, 0);
            break;
        default:
            getProtocolGame()->sendTaskBoardAction(PanelTaskPreferredUnwanted, value, 0);
            break;
    }
}

void Game::bountyTalismanUpgrade(uint8_t pathIndex)
{
    if (!canPerformGameAction())
        return;
    if (pathIndex >= PanelTalismanPaths) {
        g_logger.warning("BountyTalismanUpgrade: invalid pathIndex {}", pathIndex);
        return;
    }
    getProtocolGame()->sendTaskBoardAction(PanelTaskTalismanUpgrade, pathIndex, 0);
}

void Game::weeklyTaskAction(uint8_t type, uint16_t value)
{
    if (!canPerformGameAction())
        return;
    switch (type) {
        case 0:
            getProtocolGame()->sendTaskBoardAction(PanelTaskWeeklyDifficulty, toServerDifficulty(value), 0);
            break;
        case 1:
            getProtocolGame()->sendTaskBoardAction(PanelTaskWeeklyDeliver, value, 0);
            break;
        case 2:
            getProtocolGame()->sendTaskBoardAction(PanelTaskWeeklyReroll, 0, 0);
            break;
        default:
            g_logger.warning("Unknown weekly task action type {}", type);
            break;
    }
}

void Game::taskHuntingShopRequest()
{
    if (canPerformGameAction())
        getProtocolGame()->sendTaskBoardAction(PanelTaskHuntingShopRequest, 0, 0);
}

void Game::taskHuntingShopPurchase(uint8_t value)
{
    if (canPerformGameAction())
        getProtocolGame()->sendTaskBoardAction(PanelTaskHuntingShopPurchase, value, 0);
}

// ---- one message each ----

void Game::changeOutfit(const Outfit& outfit)
{
    if (canPerformGameAction())
        getProtocolGame()->sendChangeOutfit(outfit);
}

void Game::requestOutfit()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestOutfit();
}

void Game::mount(bool mounted)
{
    if (canPerformGameAction())
        getProtocolGame()->sendMountStatus(mounted);
}

void Game::partyInvite(uint32_t creatureId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendInviteToParty(creatureId);
}

void Game::partyJoin(uint32_t creatureId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendJoinParty(creatureId);
}

void Game::partyRevokeInvitation(uint32_t creatureId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRevokeInvitation(creatureId);
}

void Game::partyPassLeadership(uint32_t creatureId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendPassLeadership(creatureId);
}

void Game::partyLeave()
{
    if (canPerformGameAction())
        getProtocolGame()->sendLeaveParty();
}

void Game::partyShareExperience(bool active)
{
    if (canPerformGameAction())
        getProtocolGame()->sendShareExperience(active);
}

void Game::sendPartyAnalyzerAction(uint8_t action, const std::vector<std::tuple<uint16_t, uint64_t>>& items)
{
    if (canPerformGameAction())
        getProtocolGame()->sendPartyAnalyzerAction(action, items);
}

void Game::openRuleViolation(const std::string& name)
{
    if (canPerformGameAction())
        getProtocolGame()->sendOpenRuleViolation(name);
}

void Game::closeRuleViolation(const std::string& name)
{
    if (canPerformGameAction())
        getProtocolGame()->sendCloseRuleViolation(name);
}

void Game::cancelRuleViolation()
{
    if (canPerformGameAction())
        getProtocolGame()->sendCancelRuleViolation();
}

void Game::reportBug(const std::string& comment)
{
    if (canPerformGameAction())
        getProtocolGame()->sendBugReport(comment);
}

void Game::reportRuleViolation(const std::string& target, uint8_t reason, uint8_t action, const std::string& comment,
                               const std::string& statement, uint16_t statementId, bool ipBanishment)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRuleViolation(target, reason, action, comment, statement, statementId, ipBanishment);
}

void Game::debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    // A report may follow a failure that left the game offline: only a protocol is needed.
    if (m_protocolGame)
        getProtocolGame()->sendDebugReport(a, b, c, d);
}

void Game::editText(uint32_t textId, const std::string& text)
{
    if (canPerformGameAction())
        getProtocolGame()->sendEditText(textId, text);
}

void Game::editList(uint32_t listId, uint8_t listKind, const std::string& text)
{
    if (canPerformGameAction())
        getProtocolGame()->sendEditList(listId, listKind, text);
}

void Game::answerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice)
{
    if (canPerformGameAction())
        getProtocolGame()->sendAnswerModalDialog(dialogId, button, choice);
}

void Game::requestQuestLog()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestQuestLog();
}

void Game::requestQuestLine(uint16_t questId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestQuestLine(questId);
}

void Game::sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second, uint8_t third)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestTrackerQuestLog(questIds, first, second, third);
}

void Game::changeMapAwareRange(uint8_t xRange, uint8_t yRange)
{
    if (canPerformGameAction())
        getProtocolGame()->sendChangeMapAwareRange(xRange, yRange);
}

void Game::sendExivaOptions(bool allowAll, bool allowGuild, bool allowParty, bool allowVip, bool allowCharacters,
                            bool allowGuilds, const std::vector<std::string>& characters,
                            const std::vector<std::string>& guilds, const std::vector<std::string>& deniedCharacters,
                            const std::vector<std::string>& deniedGuilds)
{
    if (!canPerformGameAction() || !m_exivaOptions)
        return;
    getProtocolGame()->sendExivaOptions(allowAll, allowGuild, allowParty, allowVip, allowCharacters, allowGuilds,
                                     characters, guilds, deniedCharacters, deniedGuilds);
}

void Game::sendGmTeleport(const Position& position)
{
    if (canPerformGameAction())
        getProtocolGame()->sendGmTeleport(position);
}

void Game::inspectionNormalObject(const Position& position)
{
    if (canPerformGameAction())
        getProtocolGame()->sendInspectionNormalObject(position);
}

void Game::inspectionObject(uint8_t kind, uint16_t itemId, uint8_t count)
{
    if (canPerformGameAction())
        getProtocolGame()->sendInspectionObject(kind, itemId, count);
}

void Game::inspectCharacter(uint32_t creatureId, uint8_t flag)
{
    if (canPerformGameAction() && creatureId != 0)
        getProtocolGame()->sendInspectCharacter(creatureId, flag);
}

void Game::requestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t firstPaging, uint16_t secondPaging)
{
    if (canPerformGameAction())
        getProtocolGame()->sendCyclopediaRequestCharacterInfo(playerId, infoType, firstPaging, secondPaging);
}

void Game::sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                      const std::string& text)
{
    if (canPerformGameAction())
        getProtocolGame()->sendCyclopediaHouseAuction(action, first, second, value, text);
}

void Game::requestHighscore(uint8_t kind, uint8_t category, uint32_t vocation, const std::string& world,
                            uint8_t worldType, uint8_t battleEye, uint16_t page, uint8_t entriesPerPage)
{
    if (canPerformGameAction())
        getProtocolGame()->sendHighscoreInfo(kind, category, vocation, world, worldType, battleEye, page,
                                             entriesPerPage);
}

void Game::requestBestiary()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestBestiary();
}

void Game::requestBestiaryOverview(const std::string& categoryName, bool byRaces, const std::vector<uint16_t>& raceIds)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestBestiaryOverview(categoryName, byRaces ? 1 : 0, raceIds);
}

void Game::requestBestiarySearch(uint16_t raceId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestBestiarySearch(raceId);
}

void Game::BuyCharmRune(uint8_t charmId, uint8_t action, uint16_t raceId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendBuyCharmRune(charmId, action, raceId);
}

void Game::sendStatusTrackerBestiary(uint16_t raceId, bool tracked)
{
    if (canPerformGameAction())
        getProtocolGame()->sendStatusTrackerBestiary(raceId, tracked);
}

void Game::requestBosstiaryInfo()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestBosstiaryInfo();
}

void Game::requestBossSlootInfo()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestBossSlootInfo();
}

void Game::requestBossSlotAction(uint8_t slot, uint32_t bossId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestBossSlotAction(slot, bossId);
}

void Game::preyAction(uint8_t slot, uint8_t action, uint16_t value)
{
    if (canPerformGameAction())
        getProtocolGame()->sendPreyAction(slot, action, value);
}

void Game::preyRequest()
{
    if (canPerformGameAction())
        getProtocolGame()->sendPreyRequest();
}

void Game::applyImbuement(uint8_t slot, uint32_t imbuementId, bool protectionCharm)
{
    if (canPerformGameAction())
        getProtocolGame()->sendApplyImbuement(slot, imbuementId, protectionCharm);
}

void Game::clearImbuement(uint8_t slot)
{
    if (canPerformGameAction())
        getProtocolGame()->sendClearImbuement(slot);
}

void Game::closeImbuingWindow()
{
    if (canPerformGameAction())
        getProtocolGame()->sendCloseImbuingWindow();
}

void Game::imbuementDurations(bool isOpen)
{
    if (canPerformGameAction())
        getProtocolGame()->sendImbuementDurations(isOpen);
}

void Game::selectImbuementItem(uint16_t itemId, const Position& position, uint8_t stackPos)
{
    if (canPerformGameAction())
        getProtocolGame()->sendImbuementWindowAction(1, itemId, position, stackPos);
}

void Game::selectImbuementScroll()
{
    if (canPerformGameAction())
        getProtocolGame()->sendImbuementWindowAction(2, 0, Position(), 0);
}

void Game::forgeRequest(uint8_t action, bool convergence, uint16_t firstItemId, uint8_t tier, uint16_t secondItemId,
                        bool useCore, bool tierLoss)
{
    if (canPerformGameAction())
        getProtocolGame()->sendForgeRequest(action, convergence, firstItemId, tier, secondItemId, useCore, tierLoss);
}

void Game::openPortableForgeRequest()
{
    if (canPerformGameAction())
        getProtocolGame()->sendOpenPortableForge();
}

void Game::sendForgeBrowseHistoryRequest(uint16_t page)
{
    if (canPerformGameAction())
        getProtocolGame()->sendForgeBrowseHistoryRequest(page);
}

void Game::stashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos, uint8_t kind)
{
    if (canPerformGameAction())
        getProtocolGame()->sendStashStow(position, itemId, count, stackPos, kind);
}

void Game::stashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos)
{
    if (canPerformGameAction())
        getProtocolGame()->sendStashWithdraw(itemId, count, stackPos);
}

void Game::sendQuickLoot(uint8_t variant, const ItemPtr& item)
{
    if (!canPerformGameAction())
        return;
    Position position(0, 0, 0);
    uint16_t itemId = 0;
    uint8_t stackPos = 0;
    if (item) {
        itemId = uint16_t(item->getId());
        stackPos = uint8_t(item->getStackPos());
        if (item->getPosition().isDefined())
            position = item->getPosition();
    }
    getProtocolGame()->sendQuickLoot(variant, position, itemId, stackPos);
}

void Game::openContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                  uint8_t stackPos, bool flag)
{
    if (canPerformGameAction())
        getProtocolGame()->openContainerQuickLoot(action, category, position, itemId, stackPos, flag);
}

void Game::requestQuickLootBlackWhiteList(uint8_t filter, uint16_t size, const std::vector<uint16_t>& itemIds)
{
    if (canPerformGameAction())
        getProtocolGame()->sendQuickLootBlackWhiteList(filter, size, itemIds);
}

void Game::soulsealFightAction(uint16_t value)
{
    if (canPerformGameAction() && value != 0)
        getProtocolGame()->sendSoulsealFightAction(value);
}

void Game::requestBless()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestBless();
}

void Game::openStore(uint8_t serviceType, const std::string& category)
{
    if (canPerformGameAction())
        getProtocolGame()->sendOpenStore(serviceType, category);
}

void Game::requestStoreOffers(const std::string& category, const std::string& subCategory, uint8_t sortOrder,
                              uint8_t filter)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestStoreOffers(category, subCategory, sortOrder, filter);
}

void Game::buyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name, uint8_t value,
                         const std::string& location)
{
    if (canPerformGameAction())
        getProtocolGame()->sendBuyStoreOffer(offerId, productType, name, value, location);
}

void Game::sendRequestStoreHome()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestStoreHome();
}

void Game::sendRequestStoreOfferById(uint32_t offerId, uint8_t sortOrder, uint8_t filter)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestStoreOfferById(offerId, sortOrder, filter);
}

void Game::sendRequestStorePremiumBoost()
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestStorePremiumBoost();
}

void Game::sendRequestStoreSearch(const std::string& text, uint8_t sortOrder, uint8_t filter)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestStoreSearch(text, sortOrder, filter);
}

void Game::sendRequestUsefulThings(uint8_t offerId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestUsefulThings(offerId);
}

void Game::openTransactionHistory(uint8_t entriesPerPage)
{
    if (canPerformGameAction())
        getProtocolGame()->sendOpenTransactionHistory(entriesPerPage);
}

void Game::requestTransactionHistory(uint32_t page, uint32_t entriesPerPage)
{
    if (canPerformGameAction())
        getProtocolGame()->sendRequestTransactionHistory(page, entriesPerPage);
}

void Game::transferCoins(const std::string& recipient, uint32_t amount)
{
    if (canPerformGameAction())
        getProtocolGame()->sendTransferCoins(recipient, amount);
}

void Game::browseMarket(uint8_t browseType, uint16_t browseId, uint8_t tier)
{
    if (canPerformGameAction())
        getProtocolGame()->sendMarketBrowse(browseType, browseId, tier);
}

void Game::createMarketOffer(uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                             uint8_t anonymous)
{
    if (canPerformGameAction())
        getProtocolGame()->sendMarketCreateOffer(type, itemId, tier, amount, price, anonymous);
}

void Game::cancelMarketOffer(uint32_t timestamp, uint16_t counter)
{
    if (canPerformGameAction())
        getProtocolGame()->sendMarketCancelOffer(timestamp, counter);
}

void Game::acceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    if (canPerformGameAction())
        getProtocolGame()->sendMarketAcceptOffer(timestamp, counter, amount);
}

void Game::leaveMarket()
{
    if (!canPerformGameAction())
        return;
    getProtocolGame()->sendMarketLeave();
    gameevents::raise("onMarketLeave");
}

void Game::sendOpenRewardWall()
{
    if (canPerformGameAction())
        getProtocolGame()->sendOpenRewardWall();
}

void Game::requestOpenRewardHistory()
{
    if (canPerformGameAction())
        getProtocolGame()->sendOpenRewardHistory();
}

void Game::requestGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items)
{
    if (canPerformGameAction())
        getProtocolGame()->sendGetRewardDaily(bonusShrine, items);
}

void Game::openWheel(uint32_t playerId)
{
    if (canPerformGameAction())
        getProtocolGame()->sendOpenWheel(playerId);
}

void Game::sendApplyWheelPoints(const std::vector<uint16_t>& slotPoints, uint16_t greenGem, uint16_t redGem,
                                uint16_t aquaGem, uint16_t purpleGem)
{
    if (canPerformGameAction())
        getProtocolGame()->sendApplyWheelPoints(slotPoints, greenGem, redGem, aquaGem, purpleGem);
}

void Game::gemAction(uint8_t action, uint16_t parameter, uint8_t position)
{
    if (canPerformGameAction())
        getProtocolGame()->sendWheelGemAction(action, parameter, position);
}

void Game::sendWeaponProficiencyAction(uint8_t action, uint16_t value)
{
    if (canPerformGameAction())
        getProtocolGame()->sendWeaponProficiencyAction(action, value);
}

void Game::sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                      const std::vector<uint8_t>& second)
{
    if (canPerformGameAction())
        getProtocolGame()->sendWeaponProficiencyApply(itemId, first, second);
}

void Game::sendStartOfflineTraining(uint8_t skill)
{
    if (canPerformGameAction())
        getProtocolGame()->sendStartOfflineTraining(skill);
}

void Game::sendTutorialChangeVocation(uint8_t vocation)
{
    if (canPerformGameAction())
        getProtocolGame()->sendTutorialChangeVocation(vocation);
}
