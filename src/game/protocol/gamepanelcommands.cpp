// The panel commands of g_gameCommands: the VIP list, player and NPC trade, the task board and the
// one-message commands of the feature windows (parties, reports, store, market, forge,
// imbuements, bestiary, wheel, ...). Logic-and-draw thread only, called from Lua.

#include <algorithm>

#include "core/logging/logger.h"
#include "game/protocol/gamecommands.h"
#include "game/protocol/gamelogin.h"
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
    // These values go to sendTaskBoardAction as its first argument and are not the type numbers
    // the callers pass in. Bounty type 0 becomes 3 and weekly type 0 becomes 9, so the switches
    // below translate between the two numberings and either side can only be renumbered there.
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

void GameCommands::addVip(const std::string& name)
{
    // The guard has to stay ahead of the send, because the result of protocol() is dereferenced
    // without a null check of its own. An empty name is dropped without a log line.
    if (!g_game.canPerformGameAction() || name.empty())
        return;
    protocol()->sendAddVip(name);
}

// The session's own list is changed first and the server is told afterwards, so the two steps
// depend on each other in this order.
void GameCommands::removeVip(uint32_t playerId)
{
    if (!g_game.canPerformGameAction())
        return;
    // The message goes out only when removeVipEntry returns true; otherwise the call ends
    // silently.
    if (g_game.removeVipEntry(playerId))
        protocol()->sendRemoveVip(playerId);
}

// Edits the session's entry and then, if the protocol version has the feature for it, passes the
// same details to the server. Without FeatureVipDetails the edit stays on this side.
void GameCommands::editVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                           const std::vector<uint8_t>& groups)
{
    if (!g_game.canPerformGameAction())
        return;
    // The order of the operands matters: editVipEntry does the local edit as a side effect, so it
    // must run before the feature test. With the two swapped, a version without FeatureVipDetails
    // would skip the local edit as well.
    if (!g_game.editVipEntry(playerId, description, iconId, notifyLogin, groups) ||
        !g_game.getFeature(Lmr::FeatureVipDetails))
        return;
    // Without FeatureVipGroupList an empty group list is handed on, although editVipEntry above
    // has already received the full one.
    protocol()->sendEditVip(playerId, description, iconId, notifyLogin,
                            g_game.getFeature(Lmr::FeatureVipGroupList) ? groups : std::vector<uint8_t>{});
}

// Unlike removeVip and editVip, this touches no session state here; action and groupId are
// forwarded as given.
void GameCommands::editVipGroups(uint8_t action, uint8_t groupId, const std::string& name)
{
    if (g_game.canPerformGameAction())
        protocol()->sendEditVipGroups(action, groupId, name);
}

// ---- trade ----

void GameCommands::requestTrade(const ItemPtr& item, const CreaturePtr& creature)
{
    // Both pointers are dereferenced below, so a missing item or creature ends the call before
    // anything is sent.
    if (!g_game.canPerformGameAction() || !item || !creature)
        return;
    // The item is described by where it lies, its id and its place in the stack, the creature by
    // id alone. The casts keep only the low bits: a stack position of 256 would go out as 0, and
    // -1 as 255.
    protocol()->sendRequestTrade(item->getPosition(), uint16_t(item->getId()), uint8_t(item->getStackPos()),
                                 creature->getId());
}

// The flag picks the side of the trade and the index an item in it; the index is not compared with
// any item list here.
void GameCommands::inspectTrade(bool counterOffer, uint8_t index)
{
    if (g_game.canPerformGameAction())
        protocol()->sendInspectTrade(counterOffer, index);
}

void GameCommands::acceptTrade()
{
    if (g_game.canPerformGameAction())
        protocol()->sendAcceptTrade();
}

void GameCommands::rejectTrade()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRejectTrade();
}

// Takes the item only as a carrier of id and count, so no position is sent, unlike requestTrade.
void GameCommands::inspectNpcTrade(const ItemPtr& item)
{
    if (!g_game.canPerformGameAction() || !item)
        return;
    protocol()->sendInspectNpcTrade(uint16_t(item->getId()), item->getCount());
}

// The item describes the goods, while amount says how many to buy; the two numbers travel
// separately.
void GameCommands::buyItem(const ItemPtr& item, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack)
{
    if (!g_game.canPerformGameAction() || !item)
        return;
    // The count or subtype is cut to one byte, so 300 would be sent as 44, while amount keeps its
    // 16 bits.
    protocol()->sendBuyItem(uint16_t(item->getId()), uint8_t(item->getCountOrSubType()), amount, ignoreCapacity,
                            buyWithBackpack);
}

void GameCommands::sellItem(const ItemPtr& item, uint16_t amount, bool ignoreEquipped)
{
    if (!g_game.canPerformGameAction() || !item)
        return;
    // Selling describes the item with getSubType where buying uses getCountOrSubType, so the two
    // calls cannot share one helper without changing what is sent. The quantity sold is in amount.
    protocol()->sendSellItem(uint16_t(item->getId()), uint8_t(item->getSubType()), amount, ignoreEquipped);
}

void GameCommands::closeNpcTrade()
{
    if (g_game.canPerformGameAction())
        protocol()->sendCloseNpcTrade();
}

// ---- task board ----

uint8_t GameCommands::toServerDifficulty(uint16_t uiDifficulty)
{
    // Zero must be caught before the subtraction below, which would turn it into -1 and, after the
    // cast, 255. The fallback 1 is the same value that UI difficulty 2 produces.
    if (uiDifficulty == 0) {
        g_logger.warning("ToServerDifficulty received invalid UI difficulty 0");
        return 1;
    }
    // UI difficulties count from 1 and the server's from 0, with everything above 4 treated as 4.
    // So 1 gives 0, 3 gives 2, 4 gives 3, and 9 also gives 3.
    return uint8_t(std::min<uint16_t>(uiDifficulty, 4) - 1);
}

// Translates the bounty window's action type into a task board action. Only types 1 and 3 use
// value; the others send zeros whatever the caller passed.
void GameCommands::bountyTaskAction(uint8_t type, uint16_t value)
{
    if (!g_game.canPerformGameAction())
        return;
    switch (type) {
        case 0: protocol()->sendTaskBoardAction(PanelTaskBountyClaim, 0, 0); break;
        case 1: protocol()->sendTaskBoardAction(PanelTaskBountySelect, value, 0); break;
        case 2: protocol()->sendTaskBoardAction(PanelTaskBountyCancel, 0, 0); break;
        // The difficulty is converted on the way: type 3 with value 4 sends action 2 with 3 as its
        // first value.
        case 3: protocol()->sendTaskBoardAction(PanelTaskBountyDifficulty, toServerDifficulty(value), 0); break;
        // This is the same message that bountyPreferredAction sends for its type 0, so a change to
        // the reset has to be made in both methods.
        case 4: protocol()->sendTaskBoardAction(PanelTaskPreferredReset, 0, 0); break;
        case 5: protocol()->sendTaskBoardAction(PanelTaskBountyReroll, 0, 0); break;
        // An unknown type is logged and sends nothing.
        default: g_logger.warning("Unknown bounty task action type {}", type); break;
    }
}

// Works through its checks in a fixed order: the type first, then the reset, which needs no
// creature, then the creature ids. Its type numbers are separate from those of bountyTaskAction,
// where for example 1 means select and not add.
void GameCommands::bountyPreferredAction(uint8_t type, uint16_t value, uint16_t value2)
{
    if (!g_game.canPerformGameAction())
        return;
    // Testing the type before the values means an unknown type is always logged, even when value
    // is 0. It also leaves type 5 as the only one that can reach the default case of the switch.
    if (type > 5) {
        g_logger.warning("Unknown bounty preferred action type {}", type);
        return;
    }
    // The reset has to leave before the zero check below, which would otherwise silently drop it
    // when it is called with value 0.
    if (type == 0) {
        protocol()->sendTaskBoardAction(PanelTaskPreferredReset, 0, 0);
        return;
    }
    // Types 1 to 5 name a creature; the swap and the move also a second one.
    if (value == 0 || ((type == 2 || type == 3) && value2 == 0))
        return;
    // Only the swap and the move pass value2 on; the other cases send 0 in its place. Type 2 with
    // 35 and 40 sends action 15 with 35 and 40, while type 2 with 35 and 0 has already returned
    // above.
    switch (type) {
        case 1: protocol()->sendTaskBoardAction(PanelTaskPreferredAdd, value, 0); break;
        case 2: protocol()->sendTaskBoardAction(PanelTaskPreferredSwap, value, value2); break;
        case 3: protocol()->sendTaskBoardAction(PanelTaskPreferredMove, value, value2); break;
        case 4: protocol()->sendTaskBoardAction(PanelTaskPreferredRemove, value, 0); break;
        // This is type 5. A new type needs both a case of its own here and a higher limit in the
        // check at the top, or it would be rejected there.
        default: protocol()->sendTaskBoardAction(PanelTaskPreferredUnwanted, value, 0); break;
    }
}

// The path index travels as the first value of the action, and the second is unused.
void GameCommands::bountyTalismanUpgrade(uint8_t pathIndex)
{
    if (!g_game.canPerformGameAction())
        return;
    // Indexes 0 to 3 pass; 4 and above are logged and not sent. The index is unsigned, so no lower
    // bound is needed.
    if (pathIndex >= PanelTalismanPaths) {
        g_logger.warning("BountyTalismanUpgrade: invalid pathIndex {}", pathIndex);
        return;
    }
    protocol()->sendTaskBoardAction(PanelTaskTalismanUpgrade, pathIndex, 0);
}

// The weekly counterpart of bountyTaskAction, with its own type numbers: type 0 sets the
// difficulty here but claims there.
void GameCommands::weeklyTaskAction(uint8_t type, uint16_t value)
{
    if (!g_game.canPerformGameAction())
        return;
    switch (type) {
        // Uses the same conversion as the bounty difficulty, so UI difficulty 1 is sent as action
        // 9 with value 0. A value of 0 logs a warning and still sends 1.
        case 0: protocol()->sendTaskBoardAction(PanelTaskWeeklyDifficulty, toServerDifficulty(value), 0); break;
        // The value is forwarded unchanged, zero included; the reroll below ignores it.
        case 1: protocol()->sendTaskBoardAction(PanelTaskWeeklyDeliver, value, 0); break;
        case 2: protocol()->sendTaskBoardAction(PanelTaskWeeklyReroll, 0, 0); break;
        default: g_logger.warning("Unknown weekly task action type {}", type); break;
    }
}

void GameCommands::taskHuntingShopRequest()
{
    if (g_game.canPerformGameAction())
        protocol()->sendTaskBoardAction(PanelTaskHuntingShopRequest, 0, 0);
}

// The value is one byte wide here, though the bounty and weekly actions take 16 bits, so a
// purchase cannot name anything above 255.
void GameCommands::taskHuntingShopPurchase(uint8_t value)
{
    if (g_game.canPerformGameAction())
        protocol()->sendTaskBoardAction(PanelTaskHuntingShopPurchase, value, 0);
}

// ---- one message each ----

void GameCommands::changeOutfit(const Outfit& outfit)
{
    if (g_game.canPerformGameAction())
        protocol()->sendChangeOutfit(outfit);
}

void GameCommands::requestOutfit()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestOutfit();
}

// Sends the wanted state and not a toggle, so repeating a call with the same flag asks for the
// same thing again.
void GameCommands::mount(bool mounted)
{
    if (g_game.canPerformGameAction())
        protocol()->sendMountStatus(mounted);
}

// The party commands that concern another player pass a bare creature id. It is not looked up
// here, so the creature does not have to be known to this method.
void GameCommands::partyInvite(uint32_t creatureId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendInviteToParty(creatureId);
}

void GameCommands::partyJoin(uint32_t creatureId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendJoinParty(creatureId);
}

void GameCommands::partyRevokeInvitation(uint32_t creatureId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRevokeInvitation(creatureId);
}

void GameCommands::partyPassLeadership(uint32_t creatureId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendPassLeadership(creatureId);
}

void GameCommands::partyLeave()
{
    if (g_game.canPerformGameAction())
        protocol()->sendLeaveParty();
}

// As with mount, the flag is the state wanted and not a request to flip the current one.
void GameCommands::partyShareExperience(bool active)
{
    if (g_game.canPerformGameAction())
        protocol()->sendShareExperience(active);
}

// Each entry pairs a 16-bit number with a 64-bit one, and the list is handed on whole, an empty
// one included.
void GameCommands::sendPartyAnalyzerAction(uint8_t action, const std::vector<std::tuple<uint16_t, uint64_t>>& items)
{
    if (g_game.canPerformGameAction())
        protocol()->sendPartyAnalyzerAction(action, items);
}

void GameCommands::openRuleViolation(const std::string& name)
{
    if (g_game.canPerformGameAction())
        protocol()->sendOpenRuleViolation(name);
}

void GameCommands::closeRuleViolation(const std::string& name)
{
    if (g_game.canPerformGameAction())
        protocol()->sendCloseRuleViolation(name);
}

// Takes no name, unlike opening and closing a report, so nothing in the call tells one report from
// another.
void GameCommands::cancelRuleViolation()
{
    if (g_game.canPerformGameAction())
        protocol()->sendCancelRuleViolation();
}

void GameCommands::reportBug(const std::string& comment)
{
    if (g_game.canPerformGameAction())
        protocol()->sendBugReport(comment);
}

void GameCommands::reportRuleViolation(const std::string& target, uint8_t reason, uint8_t action,
                                       const std::string& comment, const std::string& statement, uint16_t statementId,
                                       bool ipBanishment)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRuleViolation(target, reason, action, comment, statement, statementId, ipBanishment);
}

// Does nothing when there is no protocol. The local shared pointer keeps the protocol alive from
// the check to the end of the send, and the usual game-action guard must not be added here.
void GameCommands::debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    // A report may follow a failure that left the game offline: only a protocol is needed.
    if (const ProtocolGamePtr session = protocol())
        session->sendDebugReport(a, b, c, d);
}

// The id ties the answer to the text being edited, and an empty text is sent like any other, so
// clearing a text is possible.
void GameCommands::editText(uint32_t textId, const std::string& text)
{
    if (g_game.canPerformGameAction())
        protocol()->sendEditText(textId, text);
}

// Carries a kind beside the id, which editText does not need; both are forwarded as given.
void GameCommands::editList(uint32_t listId, uint8_t listKind, const std::string& text)
{
    if (g_game.canPerformGameAction())
        protocol()->sendEditList(listId, listKind, text);
}

// Button and choice are both sent in every answer, whichever of them the dialog made use of.
void GameCommands::answerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice)
{
    if (g_game.canPerformGameAction())
        protocol()->sendAnswerModalDialog(dialogId, button, choice);
}

void GameCommands::requestQuestLog()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestQuestLog();
}

void GameCommands::requestQuestLine(uint16_t questId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestQuestLine(questId);
}

void GameCommands::sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second,
                                              uint8_t third)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestTrackerQuestLog(questIds, first, second, third);
}

// Only asks for the range; no local range is set in this method.
void GameCommands::changeMapAwareRange(uint8_t xRange, uint8_t yRange)
{
    if (g_game.canPerformGameAction())
        protocol()->sendChangeMapAwareRange(xRange, yRange);
}

void GameCommands::sendExivaOptions(bool allowAll, bool allowGuild, bool allowParty, bool allowVip,
                                    bool allowCharacters, bool allowGuilds, const std::vector<std::string>& characters,
                                    const std::vector<std::string>& guilds,
                                    const std::vector<std::string>& deniedCharacters,
                                    const std::vector<std::string>& deniedGuilds)
{
    // A second condition applies here on top of the usual one, and failing either drops the call
    // without a log line.
    if (!g_game.canPerformGameAction() || !g_game.canExivaOptions())
        return;
    protocol()->sendExivaOptions(allowAll, allowGuild, allowParty, allowVip, allowCharacters, allowGuilds, characters,
                                 guilds, deniedCharacters, deniedGuilds);
}

void GameCommands::sendGmTeleport(const Position& position)
{
    if (g_game.canPerformGameAction())
        protocol()->sendGmTeleport(position);
}

// Names the object by its map position alone, where inspectionObject describes it by kind, id and
// count and needs no position.
void GameCommands::inspectionNormalObject(const Position& position)
{
    if (g_game.canPerformGameAction())
        protocol()->sendInspectionNormalObject(position);
}

void GameCommands::inspectionObject(uint8_t kind, uint16_t itemId, uint8_t count)
{
    if (g_game.canPerformGameAction())
        protocol()->sendInspectionObject(kind, itemId, count);
}

void GameCommands::inspectCharacter(uint32_t creatureId, uint8_t flag)
{
    // An id of 0 is dropped here. requestCharacterInfo below has no such test and passes 0 on.
    if (g_game.canPerformGameAction() && creatureId != 0)
        protocol()->sendInspectCharacter(creatureId, flag);
}

void GameCommands::requestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t firstPaging,
                                        uint16_t secondPaging)
{
    if (g_game.canPerformGameAction())
        protocol()->sendCyclopediaRequestCharacterInfo(playerId, infoType, firstPaging, secondPaging);
}

// All the fields are sent for every action, so a caller fills those its action does not use with
// values of its own choosing.
void GameCommands::sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                              const std::string& text)
{
    if (g_game.canPerformGameAction())
        protocol()->sendCyclopediaHouseAuction(action, first, second, value, text);
}

void GameCommands::requestHighscore(uint8_t kind, uint8_t category, uint32_t vocation, const std::string& world,
                                    uint8_t worldType, uint8_t battleEye, uint16_t page, uint8_t entriesPerPage)
{
    if (g_game.canPerformGameAction())
        protocol()->sendHighscoreInfo(kind, category, vocation, world, worldType, battleEye, page, entriesPerPage);
}

void GameCommands::requestBestiary()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestBestiary();
}

// The category name and the race ids are both passed on whichever way byRaces is set; the flag
// itself becomes the number 1 or 0.
void GameCommands::requestBestiaryOverview(const std::string& categoryName, bool byRaces,
                                           const std::vector<uint16_t>& raceIds)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestBestiaryOverview(categoryName, byRaces ? 1 : 0, raceIds);
}

void GameCommands::requestBestiarySearch(uint16_t raceId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestBestiarySearch(raceId);
}

void GameCommands::BuyCharmRune(uint8_t charmId, uint8_t action, uint16_t raceId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendBuyCharmRune(charmId, action, raceId);
}

void GameCommands::sendStatusTrackerBestiary(uint16_t raceId, bool tracked)
{
    if (g_game.canPerformGameAction())
        protocol()->sendStatusTrackerBestiary(raceId, tracked);
}

void GameCommands::requestBosstiaryInfo()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestBosstiaryInfo();
}

void GameCommands::requestBossSlootInfo()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestBossSlootInfo();
}

void GameCommands::requestBossSlotAction(uint8_t slot, uint32_t bossId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestBossSlotAction(slot, bossId);
}

void GameCommands::preyAction(uint8_t slot, uint8_t action, uint16_t value)
{
    if (g_game.canPerformGameAction())
        protocol()->sendPreyAction(slot, action, value);
}

void GameCommands::preyRequest()
{
    if (g_game.canPerformGameAction())
        protocol()->sendPreyRequest();
}

void GameCommands::applyImbuement(uint8_t slot, uint32_t imbuementId, bool protectionCharm)
{
    if (g_game.canPerformGameAction())
        protocol()->sendApplyImbuement(slot, imbuementId, protectionCharm);
}

void GameCommands::clearImbuement(uint8_t slot)
{
    if (g_game.canPerformGameAction())
        protocol()->sendClearImbuement(slot);
}

void GameCommands::closeImbuingWindow()
{
    if (g_game.canPerformGameAction())
        protocol()->sendCloseImbuingWindow();
}

void GameCommands::imbuementDurations(bool isOpen)
{
    if (g_game.canPerformGameAction())
        protocol()->sendImbuementDurations(isOpen);
}

// Shares sendImbuementWindowAction with selectImbuementScroll; the leading 1 marks the item choice
// and the 2 there the scroll.
void GameCommands::selectImbuementItem(uint16_t itemId, const Position& position, uint8_t stackPos)
{
    if (g_game.canPerformGameAction())
        protocol()->sendImbuementWindowAction(1, itemId, position, stackPos);
}

void GameCommands::selectImbuementScroll()
{
    // A scroll has no item to point at, so the id, position and stack position are filled with
    // zeros and a default Position.
    if (g_game.canPerformGameAction())
        protocol()->sendImbuementWindowAction(2, 0, Position(), 0);
}

// One call serves every forge action, so all fields are handed over each time and none is checked
// against the action.
void GameCommands::forgeRequest(uint8_t action, bool convergence, uint16_t firstItemId, uint8_t tier,
                                uint16_t secondItemId, bool useCore, bool tierLoss)
{
    if (g_game.canPerformGameAction())
        protocol()->sendForgeRequest(action, convergence, firstItemId, tier, secondItemId, useCore, tierLoss);
}

void GameCommands::openPortableForgeRequest()
{
    if (g_game.canPerformGameAction())
        protocol()->sendOpenPortableForge();
}

void GameCommands::sendForgeBrowseHistoryRequest(uint16_t page)
{
    if (g_game.canPerformGameAction())
        protocol()->sendForgeBrowseHistoryRequest(page);
}

void GameCommands::stashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos,
                                 uint8_t kind)
{
    if (g_game.canPerformGameAction())
        protocol()->sendStashStow(position, itemId, count, stackPos, kind);
}

void GameCommands::stashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos)
{
    if (g_game.canPerformGameAction())
        protocol()->sendStashWithdraw(itemId, count, stackPos);
}

// The item is optional: without one the message still goes out, with position, id and stack
// position all zero. The defaults below have to be set before the item is looked at.
void GameCommands::sendQuickLoot(uint8_t variant, const ItemPtr& item)
{
    if (!g_game.canPerformGameAction())
        return;
    Position position(0, 0, 0);
    uint16_t itemId = 0;
    uint8_t stackPos = 0;
    if (item) {
        itemId = uint16_t(item->getId());
        stackPos = uint8_t(item->getStackPos());
        // An item whose position is not defined keeps 0, 0, 0, yet its id and stack position are
        // still sent.
        if (item->getPosition().isDefined())
            position = item->getPosition();
    }
    protocol()->sendQuickLoot(variant, position, itemId, stackPos);
}

void GameCommands::openContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                          uint8_t stackPos, bool flag)
{
    if (g_game.canPerformGameAction())
        protocol()->openContainerQuickLoot(action, category, position, itemId, stackPos, flag);
}

// The size is a parameter beside the list and not taken from it, so the caller supplies both.
void GameCommands::requestQuickLootBlackWhiteList(uint8_t filter, uint16_t size, const std::vector<uint16_t>& itemIds)
{
    if (g_game.canPerformGameAction())
        protocol()->sendQuickLootBlackWhiteList(filter, size, itemIds);
}

void GameCommands::soulsealFightAction(uint16_t value)
{
    // A value of 0 is treated as nothing chosen and is dropped without a log line.
    if (g_game.canPerformGameAction() && value != 0)
        protocol()->sendSoulsealFightAction(value);
}

void GameCommands::requestBless()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestBless();
}

void GameCommands::openStore(uint8_t serviceType, const std::string& category)
{
    if (g_game.canPerformGameAction())
        protocol()->sendOpenStore(serviceType, category);
}

void GameCommands::requestStoreOffers(const std::string& category, const std::string& subCategory, uint8_t sortOrder,
                                      uint8_t filter)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestStoreOffers(category, subCategory, sortOrder, filter);
}

void GameCommands::buyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name, uint8_t value,
                                 const std::string& location)
{
    if (g_game.canPerformGameAction())
        protocol()->sendBuyStoreOffer(offerId, productType, name, value, location);
}

void GameCommands::sendRequestStoreHome()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestStoreHome();
}

void GameCommands::sendRequestStoreOfferById(uint32_t offerId, uint8_t sortOrder, uint8_t filter)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestStoreOfferById(offerId, sortOrder, filter);
}

void GameCommands::sendRequestStorePremiumBoost()
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestStorePremiumBoost();
}

void GameCommands::sendRequestStoreSearch(const std::string& text, uint8_t sortOrder, uint8_t filter)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestStoreSearch(text, sortOrder, filter);
}

// The id has 8 bits here, while the store's other offer ids have 32, so the two kinds cannot be
// exchanged.
void GameCommands::sendRequestUsefulThings(uint8_t offerId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestUsefulThings(offerId);
}

// Opens the history with only a page length of one byte; the pages themselves are then asked for
// through requestTransactionHistory, which takes 32-bit numbers.
void GameCommands::openTransactionHistory(uint8_t entriesPerPage)
{
    if (g_game.canPerformGameAction())
        protocol()->sendOpenTransactionHistory(entriesPerPage);
}

void GameCommands::requestTransactionHistory(uint32_t page, uint32_t entriesPerPage)
{
    if (g_game.canPerformGameAction())
        protocol()->sendRequestTransactionHistory(page, entriesPerPage);
}

void GameCommands::transferCoins(const std::string& recipient, uint32_t amount)
{
    if (g_game.canPerformGameAction())
        protocol()->sendTransferCoins(recipient, amount);
}

void GameCommands::browseMarket(uint8_t browseType, uint16_t browseId, uint8_t tier)
{
    if (g_game.canPerformGameAction())
        protocol()->sendMarketBrowse(browseType, browseId, tier);
}

void GameCommands::createMarketOffer(uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                                     uint8_t anonymous)
{
    if (g_game.canPerformGameAction())
        protocol()->sendMarketCreateOffer(type, itemId, tier, amount, price, anonymous);
}

// An offer is named by timestamp and counter together, here and in acceptMarketOffer, so both must
// come from the same offer.
void GameCommands::cancelMarketOffer(uint32_t timestamp, uint16_t counter)
{
    if (g_game.canPerformGameAction())
        protocol()->sendMarketCancelOffer(timestamp, counter);
}

void GameCommands::acceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    if (g_game.canPerformGameAction())
        protocol()->sendMarketAcceptOffer(timestamp, counter, amount);
}

// Outside the game neither the message nor the event happens, so a module cannot count on the
// event after every call.
void GameCommands::leaveMarket()
{
    if (!g_game.canPerformGameAction())
        return;
    protocol()->sendMarketLeave();
    // Raised straight after the send, without waiting for an answer from the server.
    gameevents::raise("onMarketLeave");
}

void GameCommands::sendOpenRewardWall()
{
    if (g_game.canPerformGameAction())
        protocol()->sendOpenRewardWall();
}

void GameCommands::requestOpenRewardHistory()
{
    if (g_game.canPerformGameAction())
        protocol()->sendOpenRewardHistory();
}

// The map holds each key once and is walked in ascending key order, so the order in which the
// caller picked the items is lost.
void GameCommands::requestGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items)
{
    if (g_game.canPerformGameAction())
        protocol()->sendGetRewardDaily(bonusShrine, items);
}

void GameCommands::openWheel(uint32_t playerId)
{
    if (g_game.canPerformGameAction())
        protocol()->sendOpenWheel(playerId);
}

// The points are positional: an entry's index in the vector is all that links it to its slot, so
// the list must not be sorted or compacted. The four gem values go beside it.
void GameCommands::sendApplyWheelPoints(const std::vector<uint16_t>& slotPoints, uint16_t greenGem, uint16_t redGem,
                                        uint16_t aquaGem, uint16_t purpleGem)
{
    if (g_game.canPerformGameAction())
        protocol()->sendApplyWheelPoints(slotPoints, greenGem, redGem, aquaGem, purpleGem);
}

void GameCommands::gemAction(uint8_t action, uint16_t parameter, uint8_t position)
{
    if (g_game.canPerformGameAction())
        protocol()->sendWheelGemAction(action, parameter, position);
}

void GameCommands::sendWeaponProficiencyAction(uint8_t action, uint16_t value)
{
    if (g_game.canPerformGameAction())
        protocol()->sendWeaponProficiencyAction(action, value);
}

// The two byte lists are passed separately and their lengths are not compared here.
void GameCommands::sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                              const std::vector<uint8_t>& second)
{
    if (g_game.canPerformGameAction())
        protocol()->sendWeaponProficiencyApply(itemId, first, second);
}

void GameCommands::sendStartOfflineTraining(uint8_t skill)
{
    if (g_game.canPerformGameAction())
        protocol()->sendStartOfflineTraining(skill);
}

void GameCommands::sendTutorialChangeVocation(uint8_t vocation)
{
    if (g_game.canPerformGameAction())
        protocol()->sendTutorialChangeVocation(vocation);
}
