#pragma once

// g_gameCommands: the player's commands of g_game that send. Each checks that the game accepts
// actions, changes what it changes of the session (g_game), raises its g_game events and hands
// one message to the session's protocol; the bindings bind its members under their g_game
// names. Event handlers may end the game, so a command that raises before it sends checks
// again. Logic-and-draw thread only, called from Lua.
//
// autoWalk, stop and sendTyping are commands too, but stay with the session (Game), as the
// local player and the world give them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/declarations.h"
#include "game/values/messagemode.h"
#include "game/values/position.h"

class Outfit;
class ProtocolGame;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

class GameCommands
{
public:
    // ---- player commands: walking, things and containers, talk and channels ----
    // Each does nothing, silently, unless the game accepts actions (g_game.canPerformGameAction), and
    // otherwise sends one client message; thing arguments may be nil (nothing happens then).
    // False for a failed guard or a direction above 7; otherwise raises "onWalk", walks and
    // answers true.
    bool walk(Lmr::Direction direction);
    // Sends the step and raises "onForceWalk"; a direction above 7 sends and raises nothing.
    void forceWalk(Lmr::Direction direction);
    // North, east, south and west only.
    void turn(Lmr::Direction direction);
    // Creatures are referred to by the id 99 with their tile position and stack position.
    void look(const ThingPtr& thing, bool isBattleList);
    // Nothing when the thing already is at toPos; a count below 1 is sent as 1.
    void move(const ThingPtr& thing, const Position& toPos, int count);
    void moveToParentContainer(const ThingPtr& thing, int count);
    void rotate(const ThingPtr& thing);
    void wrap(const ThingPtr& thing);
    // Uses the thing, opening what it opens under the first free container id; "onUse".
    void use(const ThingPtr& thing);
    // "onUseWith" after the message.
    void useWith(const ItemPtr& item, const ThingPtr& toThing);
    // Ids from 1 to the last known item type only.
    void useInventoryItem(uint16_t itemId);
    void useInventoryItemWith(uint16_t itemId, const ThingPtr& toThing);
    // The container id the server is asked to open the item under (the previous container's
    // when given, else the first free one); -1 when nothing was sent.
    int open(const ItemPtr& item, const ContainerPtr& previousContainer);
    void openParent(const ContainerPtr& container);
    void close(const ContainerPtr& container);
    void refreshContainer(const ContainerPtr& container);
    void seekInContainer(uint8_t containerId, uint16_t index);
    void browseField(const Position& position);
    void equipItem(const ItemPtr& item);
    void equipItemId(uint16_t itemId, uint8_t tier);
    void requestItemInfo(const ItemPtr& item, uint8_t index);
    // Texts, receivers and names that are empty send nothing.
    void talk(const std::string& message);
    void talkChannel(Lmr::MessageMode mode, uint16_t channelId, const std::string& message);
    void talkPrivate(Lmr::MessageMode mode, const std::string& receiver, const std::string& message);
    void requestChannels();
    void joinChannel(uint16_t channelId);
    void leaveChannel(uint16_t channelId);
    void openPrivateChannel(const std::string& receiver);
    void openOwnChannel();
    void inviteToOwnChannel(const std::string& name);
    void excludeFromOwnChannel(const std::string& name);
    void closeNpcChannel();

    // ---- panel commands: VIP list, trade, tasks and the feature windows ----
    // Each does nothing unless the game accepts actions (g_game.canPerformGameAction), save
    // debugReport, which needs only a protocol. Choices from a list (an action, a kind, a
    // type) are plain bytes, as the protocol writes them.
    void addVip(const std::string& name);
    // Only for an id in the list: the entry goes, then the server is told.
    void removeVip(uint32_t playerId);
    // Only for an id in the list: the entry takes the four values; the server hears of it with
    // feature 52 only, and gets the groups with feature 96 only.
    void editVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                 const std::vector<uint8_t>& groups);
    void editVipGroups(uint8_t action, uint8_t groupId, const std::string& name);

    void requestTrade(const ItemPtr& item, const CreaturePtr& creature);
    void inspectTrade(bool counterOffer, uint8_t index);
    void acceptTrade();
    void rejectTrade();
    void inspectNpcTrade(const ItemPtr& item);
    void buyItem(const ItemPtr& item, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack);
    void sellItem(const ItemPtr& item, uint16_t amount, bool ignoreEquipped);
    void closeNpcTrade();

    // The task board: each family maps its type to one task-board action and its values;
    // unknown types and talisman paths log a warning and send nothing.
    void bountyTaskAction(uint8_t type, uint16_t value);
    void bountyPreferredAction(uint8_t type, uint16_t value, uint16_t value2);
    void bountyTalismanUpgrade(uint8_t pathIndex);
    void weeklyTaskAction(uint8_t type, uint16_t value);
    void taskHuntingShopRequest();
    void taskHuntingShopPurchase(uint8_t value);
    // A difficulty chosen in the interface (1 and up) as the server counts it (0 to 3); 0 is
    // refused with a warning and counts as 1.
    static uint8_t toServerDifficulty(uint16_t uiDifficulty);

    void changeOutfit(const Outfit& outfit);
    void requestOutfit();
    void mount(bool mounted);
    void partyInvite(uint32_t creatureId);
    void partyJoin(uint32_t creatureId);
    void partyRevokeInvitation(uint32_t creatureId);
    void partyPassLeadership(uint32_t creatureId);
    void partyLeave();
    void partyShareExperience(bool active);
    void sendPartyAnalyzerAction(uint8_t action, const std::vector<std::tuple<uint16_t, uint64_t>>& items);
    void sendPartyAnalyzerReset() { sendPartyAnalyzerAction(0, {}); }
    void sendPartyAnalyzerPriceType() { sendPartyAnalyzerAction(1, {}); }
    void sendPartyAnalyzerPriceValue() { sendPartyAnalyzerAction(2, {}); }
    void openRuleViolation(const std::string& name);
    void closeRuleViolation(const std::string& name);
    void cancelRuleViolation();
    void reportBug(const std::string& comment);
    void reportRuleViolation(const std::string& target, uint8_t reason, uint8_t action, const std::string& comment,
                             const std::string& statement, uint16_t statementId, bool ipBanishment);
    void debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    void editText(uint32_t textId, const std::string& text);
    void editList(uint32_t listId, uint8_t listKind, const std::string& text);
    void answerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice);
    void requestQuestLog();
    void requestQuestLine(uint16_t questId);
    void sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second, uint8_t third);
    void changeMapAwareRange(uint8_t xRange, uint8_t yRange);
    void sendExivaOptions(bool allowAll, bool allowGuild, bool allowParty, bool allowVip, bool allowCharacters,
                          bool allowGuilds, const std::vector<std::string>& characters,
                          const std::vector<std::string>& guilds, const std::vector<std::string>& deniedCharacters,
                          const std::vector<std::string>& deniedGuilds);
    void sendGmTeleport(const Position& position);
    void inspectionNormalObject(const Position& position);
    void inspectionObject(uint8_t kind, uint16_t itemId, uint8_t count);
    void inspectCharacter(uint32_t creatureId, uint8_t flag);
    void requestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t firstPaging, uint16_t secondPaging);
    void sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                    const std::string& text);
    void requestHighscore(uint8_t kind, uint8_t category, uint32_t vocation, const std::string& world,
                          uint8_t worldType, uint8_t battleEye, uint16_t page, uint8_t entriesPerPage);
    void requestBestiary();
    void requestBestiaryOverview(const std::string& categoryName, bool byRaces, const std::vector<uint16_t>& raceIds);
    void requestBestiarySearch(uint16_t raceId);
    void BuyCharmRune(uint8_t charmId, uint8_t action, uint16_t raceId);
    void sendStatusTrackerBestiary(uint16_t raceId, bool tracked);
    void requestBosstiaryInfo();
    void requestBossSlootInfo();
    void requestBossSlotAction(uint8_t slot, uint32_t bossId);
    void preyAction(uint8_t slot, uint8_t action, uint16_t value);
    void preyRequest();
    void applyImbuement(uint8_t slot, uint32_t imbuementId, bool protectionCharm);
    void clearImbuement(uint8_t slot);
    void closeImbuingWindow();
    void imbuementDurations(bool isOpen);
    void selectImbuementItem(uint16_t itemId, const Position& position, uint8_t stackPos);
    void selectImbuementScroll();
    void forgeRequest(uint8_t action, bool convergence, uint16_t firstItemId, uint8_t tier, uint16_t secondItemId,
                      bool useCore, bool tierLoss);
    void openPortableForgeRequest();
    void sendForgeBrowseHistoryRequest(uint16_t page);
    void stashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos, uint8_t kind);
    void stashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos);
    // An item without a position (or none) goes out at (0, 0, 0).
    void sendQuickLoot(uint8_t variant, const ItemPtr& item);
    void openContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                uint8_t stackPos, bool flag);
    void requestQuickLootBlackWhiteList(uint8_t filter, uint16_t size, const std::vector<uint16_t>& itemIds);
    void soulsealFightAction(uint16_t value);
    void requestBless();
    void openStore(uint8_t serviceType, const std::string& category);
    void requestStoreOffers(const std::string& category, const std::string& subCategory, uint8_t sortOrder,
                            uint8_t filter);
    void buyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name, uint8_t value,
                       const std::string& location);
    void sendRequestStoreHome();
    void sendRequestStoreOfferById(uint32_t offerId, uint8_t sortOrder, uint8_t filter);
    void sendRequestStorePremiumBoost();
    void sendRequestStoreSearch(const std::string& text, uint8_t sortOrder, uint8_t filter);
    void sendRequestUsefulThings(uint8_t offerId);
    void openTransactionHistory(uint8_t entriesPerPage);
    void requestTransactionHistory(uint32_t page, uint32_t entriesPerPage);
    // The whole 32-bit amount goes out.
    void transferCoins(const std::string& recipient, uint32_t amount);
    void browseMarket(uint8_t browseType, uint16_t browseId, uint8_t tier);
    void createMarketOffer(uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                           uint8_t anonymous);
    void cancelMarketOffer(uint32_t timestamp, uint16_t counter);
    void acceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount);
    // Raises "onMarketLeave" after sending.
    void leaveMarket();
    void sendOpenRewardWall();
    void requestOpenRewardHistory();
    void requestGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items);
    void openWheel(uint32_t playerId);
    void sendApplyWheelPoints(const std::vector<uint16_t>& slotPoints, uint16_t greenGem, uint16_t redGem,
                              uint16_t aquaGem, uint16_t purpleGem);
    void gemAction(uint8_t action, uint16_t parameter, uint8_t position);
    void sendWeaponProficiencyAction(uint8_t action, uint16_t value);
    void sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                    const std::vector<uint8_t>& second);
    void sendStartOfflineTraining(uint8_t skill);
    void sendTutorialChangeVocation(uint8_t vocation);

private:
    // The session's protocol (a copy, so a command's send keeps it alive); null outside a
    // login or a replay.
    static ProtocolGamePtr protocol();
};

extern GameCommands g_gameCommands;
