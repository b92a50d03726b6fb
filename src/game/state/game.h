#pragma once

// The running game (g_game): logging in and replaying, the start and end of a game, the ping
// and the connection watchdog, the reset between logins, the client and protocol versions and
// the game features, the fight modes and targets, the open containers and the VIP list. The
// game protocol reports game-wide happenings here, and they reach Lua as fields of the global
// g_game ("onGameStart", "onTalk", ...). Logic-and-draw thread only, which also polls the
// network and runs the events scheduled here.

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "game/declarations.h"
#include "game/values/gamefeatures.h"
#include "game/values/messagemode.h"
#include "game/values/position.h"
#include "game/things/outfit.h"

class ScheduledEvent;
struct BestiaryCharmsData;
struct BestiaryMonsterData;
struct BestiaryOverviewMonster;
struct BestiaryRaceData;
struct BosstiaryInfo;
struct BosstiarySlotsData;
struct CyclopediaAppearanceColors;
struct CyclopediaCharacterCombatStats;
struct CyclopediaCharacterDefenceStats;
struct CyclopediaCharacterGeneralStats;
struct CyclopediaCharacterItemSummary;
struct CyclopediaCharacterMiscStats;
struct CyclopediaCharacterOffenceStats;
struct CyclopediaFamiliar;
struct CyclopediaMount;
struct CyclopediaOutfit;
struct CyclopediaRecentDeath;
struct CyclopediaRecentKill;
struct ItemDetail;
struct PlayerInspection;
using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;

namespace Lmr {

enum FightModes : uint8_t
{
    FightModeAttack = 1,
    FightModeBalance = 2,
    FightModeDefence = 3
};

enum ChaseModes : uint8_t
{
    ChaseModeStay = 0,
    ChaseModeFollow = 1
};

enum PVPModes : uint8_t
{
    PvpModePeaceful = 0,
    PvpModeRetaliate = 1,
    PvpModeAggressive = 2,
    PvpModeUnrestrained = 3
};

// The operating-system code announced in the login packet; 0 means none chosen.
enum OperatingSystem_t : uint16_t
{
    LoginOsNone = 0,
    LoginOsLinux = 10,
    LoginOsWindows = 11,
    LoginOsMac = 12
};

} // namespace Lmr

// The player's unjustified kills and what remains before a skull, as the server counts them.
struct UnjustifiedPoints
{
    uint8_t killsDay = 0;
    uint8_t killsDayRemaining = 0;
    uint8_t killsWeek = 0;
    uint8_t killsWeekRemaining = 0;
    uint8_t killsMonth = 0;
    uint8_t killsMonthRemaining = 0;
    uint8_t skullTime = 0;

    bool operator==(const UnjustifiedPoints&) const = default;
};

class GameLink;
class ProtocolGame;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

class Game
{
public:
    // A VIP entry: name, status, description, icon id, notify at login, group ids.
    using Vip = std::tuple<std::string, uint32_t, std::string, uint32_t, bool, std::vector<uint8_t>>;
    using IdName = std::tuple<int, std::string>;

    Game();

    // Reset at client start; reset and the protocol released (not disconnected) at the end.
    void init();
    void terminate();

    // ---- login, replay, logout ----
    // Throws stdext::exception while a protocol exists or online, without a protocol version,
    // or for a port outside 1..65535; nothing changes then. Both create the protocol, so they
    // are defined on its floor (protocol/gamelogin.cpp).
    void loginWorld(std::string_view account, std::string_view password, std::string_view worldName,
                    std::string_view worldHost, int worldPort, std::string_view characterName,
                    std::string_view authenticatorToken, std::string_view sessionKey, std::string_view recordTo);
    void playRecord(std::string_view file);
    void cancelLogin();
    void forceLogout();
    void safeLogout();

    // ---- ping and connection health ----
    void ping();
    void setPingDelay(int delay) { m_pingDelay = uint16_t(delay); }
    int getPingDelay() const { return m_pingDelay; }
    bool isConnectionOk() const;
    int getPing() const { return int(m_ping); }
    int getRecivedPacketsCount() const;
    int getRecivedPacketsSize() const;

    // ---- versions and features ----
    // A changed, accepted client version clears every feature and raises
    // "onClientVersionChange"; versions are 0 or 740 up to the configuration's
    // lastSupportedVersion. Both throw stdext::exception while online or for a refused version.
    void setClientVersion(uint16_t version);
    void setProtocolVersion(uint16_t version);
    uint16_t getClientVersion() const { return g_gameFeatures.getClientVersion(); }
    uint16_t getProtocolVersion() const { return g_gameFeatures.getProtocolVersion(); }

    // A feature of 138 or more throws std::out_of_range("invalid bitset position").
    void enableFeature(Lmr::GameFeature feature) { setFeature(feature, true); }
    void disableFeature(Lmr::GameFeature feature) { setFeature(feature, false); }
    void setFeature(Lmr::GameFeature feature, bool enabled);
    bool getFeature(Lmr::GameFeature feature) const { return g_gameFeatures.getFeature(feature); }
    // The same for Lua, which may pass any byte: 138 to 255 throw.
    bool testFeature(Lmr::GameFeature feature) const;

    // Sprites come from the sprite sheets of the appearances catalogue.
    bool isUsingProtobuf() const { return g_gameFeatures.isUsingProtobuf(); }

    void setCustomOs(Lmr::OperatingSystem_t os) { m_customOs = os; }
    Lmr::OperatingSystem_t getOs() const;

    // ---- state ----
    bool isOnline() const { return m_online; }
    bool isLogging() const { return !m_online && m_protocolGame; }
    bool isDead() const { return m_dead; }
    // Online, a living local player, and a protocol whose connection is up.
    bool canPerformGameAction() const;

    // Milliseconds of the server's walk beat (from the login message).
    uint16_t getServerBeat() const { return m_serverBeat; }
    void setServerBeat(uint16_t beat) { m_serverBeat = beat; }
    // The coefficients A, B and C of the server's speed formula A * ln(speed + B) + C.
    void setSpeedFormula(double a, double b, double c)
    {
        m_speedA = a;
        m_speedB = b;
        m_speedC = c;
    }
    double getSpeedA() const { return m_speedA; }
    double getSpeedB() const { return m_speedB; }
    double getSpeedC() const { return m_speedC; }

    void setCanReportBugs(bool enable) { m_canReportBugs = enable; }
    bool canReportBugs() const { return m_canReportBugs; }
    void setExivaOptions(bool enable) { m_exivaOptions = enable; }
    bool canExivaOptions() const { return m_exivaOptions; }
    uint8_t getWalkMaxSteps() const { return m_walkMaxSteps; }
    void setWalkMaxSteps(uint8_t steps) { m_walkMaxSteps = steps; }

    // The login timer's milliseconds at the first map of a login; kept once per login.
    void setFirstMapTime(int64_t millis)
    {
        if (!m_firstMapTime)
            m_firstMapTime = millis;
    }
    std::optional<int64_t> getFirstMapTime() const { return m_firstMapTime; }
    // Milliseconds between a walk request and the next map description.
    void setMapUpdateDelay(uint16_t delay) { m_mapUpdateDelay = delay; }
    uint16_t getMapUpdateDelay() const { return m_mapUpdateDelay; }

    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    // The world model's tests stand a player in without a login.
    void setLocalPlayer(const LocalPlayerPtr& player) { m_localPlayer = player; }
    // Steps the local player has walked ahead of the server.
    int getLocalPlayerStepsAhead() const;
    // Null outside a login or a replay (protocol/gamelogin.cpp).
    ProtocolGamePtr getProtocolGame() const;
    const std::string& getCharacterName() const { return m_characterName; }
    const std::string& getWorldName() const { return m_worldName; }
    const std::vector<uint8_t>& getGMActions() const { return m_gmActions; }
    bool isGM() const { return !m_gmActions.empty(); }

    // ---- walking commands ----
    // Both are player commands, defined with the session (game.cpp) as the local player's
    // auto-walk gives them too. Each also counts what it was asked, whether or not the game could
    // act: the local player's auto-walk is observed through these.
    void autoWalk(const std::vector<Lmr::Direction>& directions, const Position& startPos);
    void stop();
    int getAutoWalkCount() const { return m_autoWalkCount; }
    const std::vector<Lmr::Direction>& getLastAutoWalkPath() const { return m_lastAutoWalkPath; }
    const Position& getLastAutoWalkStart() const { return m_lastAutoWalkStart; }
    int getStopCount() const { return m_stopCount; }
    void clearWalkCommands();

    // ---- targets and modes ----
    void attack(CreaturePtr creature);
    void follow(CreaturePtr creature);
    void cancelAttack() { attack(nullptr); }
    void cancelFollow() { follow(nullptr); }
    void cancelAttackAndFollow();
    const CreaturePtr& getAttackingCreature() const { return m_attackingCreature; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    bool isAttacking() const;
    bool isFollowing() const;

    void setFightMode(Lmr::FightModes mode);
    void setChaseMode(Lmr::ChaseModes mode);
    void setSafeFight(bool on);
    void setPVPMode(Lmr::PVPModes mode);
    Lmr::FightModes getFightMode() const { return m_fightMode; }
    Lmr::ChaseModes getChaseMode() const { return m_chaseMode; }
    Lmr::PVPModes getPVPMode() const { return m_pvpMode; }
    bool isSafeFight() const { return m_safeFight; }
    const UnjustifiedPoints& getUnjustifiedPoints() const { return m_unjustifiedPoints; }
    int getOpenPvpSituations() const { return m_openPvpSituations; }

    // Sends the typing flag while the game accepts actions.
    void sendTyping(bool typing);

    // ---- player commands: walking, things and containers, talk and channels ----
    // Each does nothing, silently, unless the game accepts actions (canPerformGameAction), and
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

    // Tiles raise "onAddThing" and "onRemoveThing" only while this is on.
    void enableTileThingLuaCallback(bool enable) { m_tileThingLuaCallback = enable; }
    bool isTileThingLuaCallbackEnabled() const { return m_tileThingLuaCallback; }

    // ---- containers and VIPs ----
    ContainerPtr getContainer(int id) const;
    const std::map<int, ContainerPtr>& getContainers() const { return m_containers; }
    // The smallest id under which no container is open.
    int findEmptyContainerId() const;
    ItemPtr findItemInContainers(uint32_t itemId, int subType, uint8_t tier) const;
    const std::map<uint32_t, Vip>& getVips() const { return m_vips; }

    // ---- panel commands: VIP list, trade, tasks and the feature windows ----
    // Each does nothing unless the game accepts actions (canPerformGameAction), save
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

    // ---- what the protocol reports ----
    void processLogin();
    void processLoginError(const std::string& error);
    void processLoginAdvice(const std::string& message);
    void processLoginWait(const std::string& message, int time);
    void processUpdateNeeded(const std::string& signature);
    void processSessionEnd(int reason);
    void processPendingGame();
    // The two that start the game answer whether the session still lives after their event
    // (its handlers may end it); the protocol reads no further when it does not.
    bool processEnterGame();
    bool processGameStart();
    void processConnectionError(const std::error_code& error);
    void processDeath(int deathType, int penalty);
    void processPing();
    void processPingBack();
    void processGMActions(const std::vector<uint8_t>& actions);
    void processPlayerModes(Lmr::FightModes fightMode, Lmr::ChaseModes chaseMode, bool safeFight, Lmr::PVPModes pvpMode);
    void processAttackCancel(uint32_t seq);
    void setOpenPvpSituations(uint8_t count);
    void setUnjustifiedPoints(const UnjustifiedPoints& points);
    void processInventoryChange(uint8_t slot, const ItemPtr& item);
    void processWalkCancel(Lmr::Direction direction);
    // With feature 22 the first letter and every letter after a space in upper case.
    std::string capitalizeWords(std::string_view name) const;

    void processOpenContainer(uint8_t containerId, const ItemPtr& containerItem, std::string_view name,
                              uint8_t capacity, bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked,
                              bool hasPages, uint16_t containerSize, uint16_t firstIndex);
    void processCloseContainer(uint8_t containerId);
    void processContainerAddItem(uint8_t containerId, const ItemPtr& item, uint16_t slot);
    void processContainerUpdateItem(uint8_t containerId, uint16_t slot, const ItemPtr& item);
    void processContainerRemoveItem(uint8_t containerId, uint16_t slot, const ItemPtr& lastItem);

    void processVipAdd(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                       uint32_t iconId, bool notifyLogin, const std::vector<uint8_t>& groups);
    void processVipStateChange(uint32_t id, uint32_t status);
    void processVipGroupChange(const std::vector<std::tuple<uint8_t, std::string, bool>>& groups, uint8_t count);

    void processTalk(const std::string& name, uint16_t level, uint8_t mode, const std::string& text,
                     uint16_t channelId, const Position& pos);
    void processTextMessage(uint8_t mode, const std::string& text);
    void processChannelList(const std::vector<IdName>& channels);
    void processOpenChannel(int channelId, const std::string& name);
    void processOpenPrivateChannel(const std::string& name);
    void processOpenOwnPrivateChannel(int channelId, const std::string& name);
    void processCloseChannel(int channelId);
    void processRuleViolationChannel(int channelId);
    void processRuleViolationRemove(const std::string& name);
    void processRuleViolationCancel(const std::string& name);
    void processRuleViolationLock();

    // Goods: item, name, weight, buy price, sell price.
    void processOpenNpcTrade(const std::vector<std::tuple<ItemPtr, std::string, uint32_t, uint32_t, uint32_t>>& goods);
    void processPlayerGoods(uint64_t money, const std::vector<std::tuple<ItemPtr, uint16_t>>& goods);
    void processCloseNpcTrade();
    void processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items);
    void processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items);
    void processCloseTrade();

    void processEditText(uint32_t id, uint32_t itemId, uint16_t maxLength, const std::string& text,
                         const std::string& writer, const std::string& date);
    void processEditList(uint32_t id, uint8_t doorId, const std::string& text);
    void processModalDialog(uint32_t id, const std::string& title, const std::string& message,
                            const std::vector<IdName>& buttons, uint8_t enterButton, uint8_t escapeButton,
                            const std::vector<IdName>& choices, bool priority);
    void processTutorialHint(uint8_t hintId);
    void processAddAutomapFlag(const Position& pos, uint8_t icon, const std::string& description);
    void processRemoveAutomapFlag(const Position& pos, uint8_t icon, const std::string& description);
    // Quests: id, name, completed; missions: name, description, id.
    void processQuestLog(const std::vector<std::tuple<uint16_t, std::string, bool>>& quests);
    void processQuestLine(uint16_t questId, const std::vector<std::tuple<std::string, std::string, uint16_t>>& missions);
    void processPlayerHelpersUpdate(uint16_t helpers);

    // Outfits: look type, name, addons, mode; mounts: id, name, mode; the rest: id, name.
    void processOpenOutfitWindow(const Outfit& currentOutfit,
                                 const std::vector<std::tuple<int, std::string, int, int>>& outfits,
                                 const std::vector<std::tuple<int, std::string, int>>& mounts,
                                 const std::vector<IdName>& familiars, const std::vector<IdName>& wings,
                                 const std::vector<IdName>& auras, const std::vector<IdName>& effects,
                                 const std::vector<IdName>& shaders);

    // ---- feature windows: each only raises its one g_game event with its arguments
    // (gamewindows.cpp) ----
    // Skills: level, base level, percent; the last list: id, value.
    void processCyclopediaCharacterGeneralStats(const CyclopediaCharacterGeneralStats& stats,
                                                const std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>& skills,
                                                const std::vector<std::tuple<uint8_t, uint16_t>>& values);
    // Special and second-group skills: skill id, value; then five values, (id, value) and
    // (first, second) pairs.
    void processCyclopediaCharacterCombatStats(const CyclopediaCharacterCombatStats& stats, double mitigation,
                                               const std::vector<std::tuple<uint8_t, uint16_t>>& specialSkills,
                                               const std::vector<std::tuple<uint8_t, uint16_t>>& secondSkills,
                                               const std::vector<uint16_t>& values,
                                               const std::vector<std::tuple<uint8_t, uint16_t>>& pairs,
                                               const std::vector<std::tuple<uint16_t, uint16_t>>& wordPairs);
    void processCyclopediaCharacterRecentDeaths(const std::vector<CyclopediaRecentDeath>& deaths);
    void processCyclopediaCharacterRecentKills(const std::vector<CyclopediaRecentKill>& kills);
    void processCyclopediaCharacterItemSummary(const CyclopediaCharacterItemSummary& summary);
    void processCyclopediaCharacterAppearances(const CyclopediaAppearanceColors& colors,
                                               const std::vector<CyclopediaOutfit>& outfits,
                                               const std::vector<CyclopediaMount>& mounts,
                                               const std::vector<CyclopediaFamiliar>& familiars);
    void processCyclopediaCharacterInspection(const PlayerInspection& inspection);
    // Badges: id, name.
    void processCyclopediaCharacterBadges(uint8_t first, uint8_t second, uint8_t third, const std::string& text,
                                          const std::vector<std::tuple<uint32_t, std::string>>& badges);
    void processCyclopediaCharacterOffenceStats(const CyclopediaCharacterOffenceStats& stats);
    void processCyclopediaCharacterDefenceStats(const CyclopediaCharacterDefenceStats& stats);
    void processCyclopediaCharacterMiscStats(const CyclopediaCharacterMiscStats& stats);
    void processItemDetail(const ItemDetail& detail);
    void processInspectionState(uint32_t id, uint8_t state);
    // Vocations: id, name; categories: id, name; entries: rank, name, title, vocation, world,
    // level, flag, points.
    void processHighscores(const std::string& firstText, const std::string& secondText, uint8_t firstByte,
                           uint8_t secondByte, const std::vector<std::tuple<uint32_t, std::string>>& vocations,
                           const std::vector<std::tuple<uint8_t, std::string>>& categories, uint16_t page,
                           uint16_t totalPages,
                           const std::vector<std::tuple<uint32_t, std::string, std::string, uint8_t, std::string,
                                                        uint16_t, uint8_t, uint64_t>>& entries,
                           uint32_t timestamp);
    void processBosstiaryInfo(const std::vector<BosstiaryInfo>& bosses);
    void processBosstiarySlots(const BosstiarySlotsData& slots);
    void processParseBestiaryRaces(const std::vector<BestiaryRaceData>& races);
    void processParseBestiaryOverview(const std::string& categoryName,
                                      const std::vector<BestiaryOverviewMonster>& monsters,
                                      uint16_t animusMasteryPoints);
    void processUpdateBestiaryMonsterData(const BestiaryMonsterData& data);
    void processUpdateBestiaryCharmsData(const BestiaryCharmsData& data);

private:
    void resetGameState();
    void processDisconnect();
    void processGameEnd();
    // Each raises its change event when the target changes; false when the handlers ended the
    // session (true when nothing was raised).
    bool setAttackingCreature(const CreaturePtr& creature);
    bool setFollowingCreature(const CreaturePtr& creature);
    // follow, answering whether the session still lives after it (false when the game refused).
    bool changeFollow(CreaturePtr creature);
    uint32_t nextTargetSequence(const CreaturePtr& creature);
    // Replaces the pending ping by one after pingDelay.
    void schedulePing();
    void checkConnection();
    void sendFightModes();

    LocalPlayerPtr m_localPlayer;
    CreaturePtr m_attackingCreature;
    CreaturePtr m_followingCreature;
    // The session's protocol, seen through what the session itself asks of it; the protocol
    // floor creates it and reaches the ProtocolGame behind it.
    std::shared_ptr<GameLink> m_protocolGame;
    Lmr::FightModes m_fightMode = Lmr::FightModeBalance;
    Lmr::ChaseModes m_chaseMode = Lmr::ChaseModeStay;
    Lmr::PVPModes m_pvpMode = Lmr::PvpModePeaceful;
    Lmr::OperatingSystem_t m_customOs = Lmr::LoginOsNone;
    UnjustifiedPoints m_unjustifiedPoints;
    ScheduledEventPtr m_pingEvent;
    ScheduledEventPtr m_checkConnectionEvent;
    bool m_tileThingLuaCallback = false;
    bool m_online = false;
    bool m_dead = false;
    bool m_connectionFailing = false;
    bool m_safeFight = true;
    bool m_canReportBugs = false;
    bool m_exivaOptions = false;
    // Set while a disconnect runs: a handler of its events that disconnects again returns.
    bool m_disconnecting = false;
    // The server answered this login with an outcome Lua heard (an error, a wait, a session
    // end, an update request): its closing the connection then needs no word of its own.
    bool m_loginAnswered = false;
    uint8_t m_walkMaxSteps = 1;
    uint8_t m_openPvpSituations = 0;
    uint16_t m_serverBeat = 50;
    uint16_t m_pingDelay = 1000;
    uint16_t m_mapUpdateDelay = 0;
    int32_t m_pingsSent = 0;
    int32_t m_pingsReceived = 0;
    uint32_t m_seq = 0;
    std::string m_characterName;
    std::string m_worldName;
    std::vector<uint8_t> m_gmActions;
    std::map<int, ContainerPtr> m_containers;
    std::map<uint32_t, Vip> m_vips;
    int64_t m_pingSentAt = 0;
    int64_t m_ping = -1;
    std::optional<int64_t> m_firstMapTime;
    double m_speedA = 0, m_speedB = 0, m_speedC = 0;
    // What autoWalk and stop were asked, acted on or not.
    std::vector<Lmr::Direction> m_lastAutoWalkPath;
    Position m_lastAutoWalkStart;
    int m_autoWalkCount = 0;
    int m_stopCount = 0;
};

extern Game g_game;
