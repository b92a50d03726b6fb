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
    // A login or a replay (g_gameLogin, which creates the protocol on its floor) begins here:
    // checkCanBeginSession throws stdext::exception while a protocol exists or online, or
    // without a protocol version, and nothing changes then; beginSession resets the game state
    // and stands a new local player in under the name (a login's player raises "onCreate", a
    // replay's does not) before the session takes the link; setSessionNames names the session
    // once its protocol is under way.
    void checkCanBeginSession() const;
    void beginSession(const std::shared_ptr<GameLink>& link, std::string_view playerName, bool announcePlayer);
    void setSessionNames(std::string_view characterName, std::string_view worldName);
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
    // The session's protocol as the session sees it; null outside a login or a replay. The
    // protocol floor reaches the ProtocolGame behind it (GameLogin::getProtocolGame).
    const std::shared_ptr<GameLink>& getLink() const { return m_protocolGame; }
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
    // The player's edits of the VIP list (GameCommands tells the server): false when the id is
    // not listed, and nothing changes then. An edited entry takes the four values.
    bool removeVipEntry(uint32_t playerId);
    bool editVipEntry(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                      const std::vector<uint8_t>& groups);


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
    // The protocol could not read a message of this login before the game began: the session
    // ends at once (the connection is closed) and then "onLoginError" tells the reason, so its
    // handlers may log in again. Nothing happens once online or without a session.
    void processUnreadableLogin(const std::string& reason);
    void processDeath(int deathType, int penalty);
    void processPing();
    void processPingBack();
    void processGMActions(const std::vector<uint8_t>& actions);
    void processPlayerModes(Lmr::FightModes fightMode, Lmr::ChaseModes chaseMode, bool safeFight,
                            Lmr::PVPModes pvpMode);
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

    void processTalk(const std::string& name, uint16_t level, uint8_t mode, const std::string& text, uint16_t channelId,
                     const Position& pos);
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
    void processQuestLine(uint16_t questId,
                          const std::vector<std::tuple<std::string, std::string, uint16_t>>& missions);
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
    void processHighscores(
        const std::string& firstText, const std::string& secondText, uint8_t firstByte, uint8_t secondByte,
        const std::vector<std::tuple<uint32_t, std::string>>& vocations,
        const std::vector<std::tuple<uint8_t, std::string>>& categories, uint16_t page, uint16_t totalPages,
        const std::vector<
            std::tuple<uint32_t, std::string, std::string, uint8_t, std::string, uint16_t, uint8_t, uint64_t>>& entries,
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
