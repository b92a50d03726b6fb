#include "game/state/game.h"

#include <cctype>
#include <stdexcept>

#include <asio/error.hpp>
#include <fmt/format.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/effects/attachedeffect.h"
#include "game/map/map.h"
#include "game/map/soundposition.h"
#include "game/state/container.h"
#include "game/state/gamecasts.h"
#include "game/state/gameevents.h"
#include "game/state/gamelink.h"
#include "game/values/gameconfig.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/things/tile.h"
#include "game/things/worldsession.h"
#include "game/values/appview.h"
#include "lua/luainterface.h"
#include "net/connection.h"
#include "net/netsettings.h"
#include "sound/sounddebug.h"
#include "sound/soundmanager.h"
#include "util/exception.h"

Game g_game;

namespace {

// Refuses a version change while online or to a version outside 0 and 740..lastSupported.
void checkVersionChange(bool online, uint16_t version, bool client)
{
    if (online)
        throw stdext::exception(
            fmt::format("Unable to change {} version while online", client ? "client" : "protocol"));
    if (version != 0 && (version < 740 || version > g_gameConfig.getLastSupportedVersion()))
        throw stdext::exception(fmt::format("{} version {} not supported", client ? "Client" : "Protocol", version));
}

// What "onLoginError" says when the server closed the connection in order before the game began.
constexpr std::string_view kClosedBeforeGameMessage = "The server closed the connection before the game began";

// Milliseconds without a read after which the connection counts as failing.
constexpr int64_t ConnectionFailingMillis = 5000;
// Protocol versions from this one on identify an attack by the creature's id.
constexpr uint16_t CreatureIdSequenceVersion = 963;
// The longest path one auto-walk message carries.
constexpr size_t MaxAutoWalkSteps = 127;

bool isWalkDirection(Lmr::Direction direction) { return direction <= Lmr::NorthWest; }

Position walkStepFrom(const Position& pos, Lmr::Direction direction)
{
    static constexpr int Dx[] = {0, 1, 0, -1, 1, 1, -1, -1};
    static constexpr int Dy[] = {-1, 0, 1, 0, -1, 1, 1, -1};
    if (!isWalkDirection(direction))
        return pos;
    return pos.translated(Dx[direction], Dy[direction]);
}

// The sound ambience hears of the map's items here: the map tells, the sound system plays.
class SoundAmbienceListener final : public MapObserver
{
public:
    void onAmbientTileChange(const Position& pos) override { g_sounds.onAmbientTileChange(toSoundPosition(pos)); }
    void onAmbienceRebuild() override { g_sounds.requestAmbienceRebuild(); }
    void onAmbienceReset() override { g_sounds.resetAmbience(); }
};

// What the world's things and map ask of the session, answered by g_game.
class SessionForWorld final : public WorldSession
{
public:
    CreaturePtr getLocalPlayer() const override { return g_game.getLocalPlayer(); }
    int getLocalPlayerStepsAhead() const override { return g_game.getLocalPlayerStepsAhead(); }
    Position getLocalPlayerLastPrediction() const override
    {
        const LocalPlayerPtr& player = g_game.getLocalPlayer();
        return player ? player->getLastPrediction() : Position();
    }
    ContainerPtr getContainer(int id) const override { return g_game.getContainer(id); }
    bool isTileThingLuaCallbackEnabled() const override { return g_game.isTileThingLuaCallbackEnabled(); }
    uint16_t getServerBeat() const override { return g_game.getServerBeat(); }
    double getSpeedA() const override { return g_game.getSpeedA(); }
    double getSpeedB() const override { return g_game.getSpeedB(); }
    double getSpeedC() const override { return g_game.getSpeedC(); }
    void onCreatureDisappear(const CreaturePtr& creature) override
    {
        if (g_game.getAttackingCreature() == creature)
            g_game.attack(nullptr);
        else if (g_game.getFollowingCreature() == creature)
            g_game.follow(nullptr);
    }
    void sendTyping(bool typing) override { g_game.sendTyping(typing); }
};

// From the program's start, as the map reached the sound system and the session before it told:
// this file comes with every program that has a game session. Never destroyed, as the map may
// announce and the world ask while globals go at exit.
[[maybe_unused]] const bool kWorldListenersRegistered = [] {
    Map::addObserver(new SoundAmbienceListener);
    WorldSession::install(new SessionForWorld);
    return true;
}();

} // namespace

Game::Game() : m_pingSentAt(g_clock.micros()) {}

void Game::init()
{
    resetGameState();
    g_sounds.setLocalPlayerPositionSource([]() -> std::optional<SoundPosition> {
        const LocalPlayerPtr& player = g_game.getLocalPlayer();
        if (!player)
            return std::nullopt;
        const Position pos = player->getPosition();
        if (!pos.isValid())
            return std::nullopt;
        return SoundPosition{uint16_t(pos.x), uint16_t(pos.y), pos.z};
    });
    // The item ambience reads the map through this: the item ids on a tile in stack order.
    g_sounds.setTileItemsSource([](const SoundPosition& pos, std::vector<uint32_t>& items) {
        if (!pos.isValid())
            return;
        const TilePtr& tile = g_map.getTile(Position(pos.x, pos.y, pos.z));
        if (!tile)
            return;
        for (const ThingPtr& thing : tile->getThings()) {
            if (thing && thing->isItem())
                items.push_back(thing->getId());
        }
    });
}

void Game::terminate()
{
    // A creature in mid-step posts its next walk update from each update (the followed player
    // every frame): with the game gone nothing ends the step, and the updates would run on
    // and keep the creatures. The player's predicted steps wait for no correction either.
    if (m_localPlayer) {
        m_localPlayer->stopWalk();
        m_localPlayer->resetPreWalk();
    }
    g_map.stopCreatureWalks();
    resetGameState();
    // A login that never reached the game leaves its names behind otherwise.
    m_characterName.clear();
    m_worldName.clear();
    // Still online at exit: a read the connection waits on holds the protocol (and, through
    // it, the local player) until the connection is closed.
    if (m_protocolGame)
        m_protocolGame->disconnect();
    m_protocolGame.reset();
    g_sounds.setLocalPlayerPositionSource(nullptr);
    g_sounds.setTileItemsSource(nullptr);
}

// ---- login, replay, logout ----

void Game::checkCanBeginSession() const
{
    if (m_protocolGame || m_online)
        throw stdext::exception("Unable to login into a world while already online or logging.");
    if (getProtocolVersion() == 0)
        throw stdext::exception("Must set a valid game protocol version before logging.");
}

void Game::beginSession(const std::shared_ptr<GameLink>& link, std::string_view playerName, bool announcePlayer)
{
    resetGameState();
    m_firstMapTime.reset();
    m_mapUpdateDelay = 0;

    m_localPlayer = std::make_shared<LocalPlayer>();
    if (announcePlayer)
        m_localPlayer->onCreate();
    m_localPlayer->setName(std::string(playerName));
    m_protocolGame = link;
}

void Game::setSessionNames(std::string_view characterName, std::string_view worldName)
{
    m_characterName = characterName;
    m_worldName = worldName;
}

void Game::cancelLogin()
{
    if (m_protocolGame)
        m_protocolGame->sendLogout();
    processDisconnect();
}

void Game::forceLogout()
{
    if (!m_online)
        return;
    // Online without a session (the game was started without one): the game still ends.
    if (m_protocolGame)
        m_protocolGame->sendLogout();
    processDisconnect();
}

void Game::safeLogout()
{
    if (m_online && m_protocolGame)
        m_protocolGame->sendLogout();
}

// ---- ping and connection health ----

void Game::ping()
{
    if (!m_protocolGame || !m_protocolGame->isConnected() || m_pingsSent != m_pingsReceived)
        return;
    m_protocolGame->sendPing();
    ++m_pingsSent;
    m_pingSentAt = g_clock.micros();
}

void Game::schedulePing()
{
    // One pending ping at most: a replaced handle left running would ping a later login.
    if (m_pingEvent)
        m_pingEvent->cancel();
    m_pingEvent = g_dispatcher.scheduleEvent([this] { ping(); }, m_pingDelay);
}

bool Game::isConnectionOk() const
{
    return m_protocolGame && m_protocolGame->getMillisSinceLastRead() < ConnectionFailingMillis;
}

void Game::checkConnection()
{
    const bool ok = isConnectionOk();
    if (!ok && !m_connectionFailing) {
        gameevents::raise("onConnectionFailing", true);
        m_connectionFailing = true;
    } else if (ok && m_connectionFailing) {
        gameevents::raise("onConnectionFailing", false);
        m_connectionFailing = false;
    }
}

int Game::getRecivedPacketsCount() const { return m_protocolGame ? int(m_protocolGame->getRecivedPacketsCount()) : 0; }

int Game::getRecivedPacketsSize() const { return m_protocolGame ? int(m_protocolGame->getRecivedPacketsSize()) : 0; }

// ---- versions and features ----

void Game::setClientVersion(uint16_t version)
{
    if (version == g_gameFeatures.getClientVersion())
        return;
    checkVersionChange(m_online, version, true);
    g_gameFeatures.resetFeatures();
    g_gameFeatures.setClientVersion(version);
    g_netSettings.setClientVersion(version);
    gameevents::raise("onClientVersionChange", int(version));
}

void Game::setProtocolVersion(uint16_t version)
{
    if (version == g_gameFeatures.getProtocolVersion())
        return;
    checkVersionChange(m_online, version, false);
    g_gameFeatures.setProtocolVersion(version);
    GameLink::protocolVersionChanged(version);
    g_sounds.setProtocolVersion(version);
    gameevents::raise("onProtocolVersionChange", int(version));
}

void Game::setFeature(Lmr::GameFeature feature, bool enabled)
{
    if (feature >= Lmr::GameFeatureCount)
        throw std::out_of_range("invalid bitset position");
    g_gameFeatures.setFeature(feature, enabled);
}

bool Game::testFeature(Lmr::GameFeature feature) const
{
    if (feature >= Lmr::GameFeatureCount)
        throw std::out_of_range("invalid bitset position");
    return g_gameFeatures.getFeature(feature);
}

Lmr::OperatingSystem_t Game::getOs() const
{
    if (m_customOs != Lmr::LoginOsNone)
        return m_customOs;
    const std::string os = g_appView.getOs();
    if (os == "windows")
        return Lmr::LoginOsWindows;
    if (os == "mac")
        return Lmr::LoginOsMac;
    return Lmr::LoginOsLinux;
}

// ---- state ----

bool Game::canPerformGameAction() const
{
    return m_online && m_localPlayer && !m_dead && m_protocolGame && m_protocolGame->isConnected();
}

int Game::getLocalPlayerStepsAhead() const { return m_localPlayer ? m_localPlayer->getStepsAhead() : 0; }

void Game::resetGameState()
{
    // A new session's faults are its own: the rate of its error lines starts afresh.
    GameLink::sessionReset();
    m_online = false;
    m_dead = false;
    m_seq = 0;
    m_serverBeat = 50;
    m_ping = -1;
    m_canReportBugs = false;
    m_fightMode = Lmr::FightModeBalance;
    m_chaseMode = Lmr::ChaseModeStay;
    m_pvpMode = Lmr::PvpModePeaceful;
    m_safeFight = true;
    m_followingCreature.reset();
    m_attackingCreature.reset();
    // A retry or a search still under way must not walk or fail in a game that has ended.
    if (m_localPlayer)
        m_localPlayer->stopAutoWalk();
    m_localPlayer.reset();
    m_pingsSent = 0;
    m_pingsReceived = 0;
    m_loginAnswered = false;
    m_unjustifiedPoints = UnjustifiedPoints();
    // A count from one session would otherwise show in the next (the exiva options stay).
    m_openPvpSituations = 0;

    // Taken out first: a handler may open or close containers again.
    const auto containers = std::move(m_containers);
    m_containers.clear();
    for (const auto& [id, container] : containers)
        container->onClose();

    if (m_pingEvent) {
        m_pingEvent->cancel();
        m_pingEvent.reset();
    }
    if (m_checkConnectionEvent) {
        m_checkConnectionEvent->cancel();
        m_checkConnectionEvent.reset();
    }
    m_containers.clear();
    m_vips.clear();
    m_gmActions.clear();
    g_map.resetAwareRange();
}

// ---- session reports ----

void Game::processLogin() { gameevents::raise("onLogin"); }

void Game::processLoginError(const std::string& error)
{
    m_loginAnswered = true;
    gameevents::raise("onLoginError", error);
}

void Game::processLoginAdvice(const std::string& message) { gameevents::raise("onLoginAdvice", message); }

void Game::processLoginWait(const std::string& message, int time)
{
    m_loginAnswered = true;
    gameevents::raise("onLoginWait", message, time);
}

void Game::processUpdateNeeded(const std::string& signature)
{
    m_loginAnswered = true;
    gameevents::raise("onUpdateNeeded", signature);
}

void Game::processSessionEnd(int reason)
{
    m_loginAnswered = true;
    gameevents::raise("onSessionEnd", reason);
}

void Game::processPendingGame()
{
    // The handler may have cancelled the login.
    if (gameevents::raiseIn(m_protocolGame, "onPendingGame"))
        m_protocolGame->sendEnterGame();
}

bool Game::processEnterGame() { return gameevents::raiseIn(m_protocolGame, "onEnterGame"); }

bool Game::processGameStart()
{
    m_online = true;
    g_appView.resetTargetFps();
    sendFightModes();
    if (getFeature(Lmr::FeatureClientPings) || getFeature(Lmr::FeaturePingThroughExtendedOpcode))
        schedulePing();
    if (m_checkConnectionEvent)
        m_checkConnectionEvent->cancel();
    m_checkConnectionEvent = g_dispatcher.cycleEvent([this] { checkConnection(); }, 1000);
    return gameevents::raiseIn(m_protocolGame, "onGameStart");
}

void Game::processConnectionError(const std::error_code& error)
{
    if (!m_protocolGame)
        return;
    if (error != asio::error::eof) {
        gameevents::raise("onConnectionError", error.message(), error.value());
    } else if (!m_online && !m_loginAnswered && !m_protocolGame->isPlayingRecord()) {
        // A server that ends a login it does not like without a word (at once, or after
        // reading the login packet) left the login screen waiting for ever.
        gameevents::raise("onLoginError", std::string(kClosedBeforeGameMessage));
    }
    processDisconnect();
}

void Game::processUnreadableLogin(const std::string& reason)
{
    if (!m_protocolGame || m_online)
        return;
    // Whatever followed the message in its network message (the enter-game message, say) is
    // lost, and the server waits for an answer the client will not send: the login would wait
    // for ever, logging, with nothing told.
    m_loginAnswered = true;
    processDisconnect();
    gameevents::raise("onLoginError", reason);
}

void Game::processDisconnect()
{
    // Once: a handler of the game end that disconnects again finds it running.
    if (m_disconnecting)
        return;
    m_disconnecting = true;
    if (m_online)
        processGameEnd();
    if (m_protocolGame) {
        const GameLinkPtr protocol = std::move(m_protocolGame);
        m_protocolGame.reset();
        protocol->disconnect();
    }
    m_disconnecting = false;
}

void Game::processGameEnd()
{
    if (g_appView.getTargetFps() != 60)
        g_appView.setTargetFps(60);
    g_sounds.stopAllExceptChannel(1);

    m_online = false;
    gameevents::raise("onGameEnd");
    if (m_connectionFailing) {
        gameevents::raise("onConnectionFailing", false);
        m_connectionFailing = false;
    }
    resetGameState();
    m_worldName.clear();
    m_characterName.clear();
    g_map.resetWorld();
}

void Game::processDeath(int deathType, int penalty)
{
    m_dead = true;
    if (m_localPlayer)
        m_localPlayer->stopWalk();
    gameevents::raise("onDeath", deathType, penalty);
}

void Game::processPing()
{
    if (gameevents::raiseIn(m_protocolGame, "onPing"))
        m_protocolGame->sendPingBack();
}

void Game::processPingBack()
{
    // A replay sends no pings: the recorded answers were to the recording client's own.
    if (m_protocolGame && m_protocolGame->isPlayingRecord())
        return;
    if (m_pingsReceived >= m_pingsSent) {
        // No ping outstanding: counting it would leave the counts apart and stop pinging.
        g_logger.error("Got an invalid ping from server");
    } else if (++m_pingsReceived == m_pingsSent) {
        const int64_t ping = (g_clock.micros() - m_pingSentAt) / 1000;
        if (ping != m_ping) {
            m_ping = ping;
            gameevents::raise("onPingBack", double(ping));
        }
    }
    schedulePing();
}

void Game::processGMActions(const std::vector<uint8_t>& actions)
{
    m_gmActions = actions;
    gameevents::raise("onGMActions", actions);
}

void Game::processPlayerModes(Lmr::FightModes fightMode, Lmr::ChaseModes chaseMode, bool safeFight,
                              Lmr::PVPModes pvpMode)
{
    m_fightMode = fightMode;
    m_chaseMode = chaseMode;
    m_safeFight = safeFight;
    m_pvpMode = pvpMode;
    gameevents::raise("onFightModeChange", int(fightMode));
    gameevents::raise("onChaseModeChange", int(chaseMode));
    gameevents::raise("onSafeFightChange", safeFight);
    gameevents::raise("onPVPModeChange", int(pvpMode));
}

void Game::processAttackCancel(uint32_t seq)
{
    if (isAttacking() && (seq == 0 || seq == m_seq))
        cancelAttack();
}

void Game::setOpenPvpSituations(uint8_t count)
{
    if (!canPerformGameAction() || count == m_openPvpSituations)
        return;
    m_openPvpSituations = count;
    gameevents::raise("onOpenPvpSituationsChange", int(count));
}

void Game::setUnjustifiedPoints(const UnjustifiedPoints& points)
{
    if (!canPerformGameAction() || !getFeature(Lmr::FeatureUnjustifiedPointsReport) || points == m_unjustifiedPoints)
        return;
    m_unjustifiedPoints = points;
    gameevents::raise("onUnjustifiedPointsChange", points);
}

void Game::processInventoryChange(uint8_t slot, const ItemPtr& item)
{
    if (item)
        item->setPosition(Position(65535, slot, 0));
    if (m_localPlayer)
        m_localPlayer->setInventoryItem(slot, item);
}

void Game::processWalkCancel(Lmr::Direction direction)
{
    if (m_localPlayer)
        m_localPlayer->cancelWalk(direction);
}

std::string Game::capitalizeWords(std::string_view name) const
{
    std::string result(name);
    if (!getFeature(Lmr::FeatureCapitalisedNames) || result.empty())
        return result;
    bool wordStart = true;
    for (char& c : result) {
        if (wordStart)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        wordStart = c == ' ';
    }
    return result;
}

// ---- walking commands ----

void Game::autoWalk(const std::vector<Lmr::Direction>& directions, const Position& startPos)
{
    m_lastAutoWalkPath = directions;
    m_lastAutoWalkStart = startPos;
    ++m_autoWalkCount;

    if (!canPerformGameAction() || directions.empty())
        return;
    if (directions.size() > MaxAutoWalkSteps) {
        g_logger.error("Auto walk path too great");
        return;
    }
    // The message would carry some other step in place of a byte it cannot encode.
    for (const Lmr::Direction direction : directions) {
        if (!isWalkDirection(direction)) {
            g_logger.error("Auto walk path has an invalid direction");
            return;
        }
    }
    if (m_followingCreature && !changeFollow(nullptr))
        return;

    // The first step is shown at once when the player stands where the path starts and may
    // step onto it now.
    const Lmr::Direction first = directions.front();
    const TilePtr& tile = g_map.getTile(walkStepFrom(startPos, first));
    const LocalPlayerPtr player = m_localPlayer;
    if (tile && player->getPosition() == startPos && tile->isWalkable() && !player->isWalking() && player->canWalk())
        player->preWalk(first);

    if (gameevents::raiseIn(m_protocolGame, "onAutoWalk", player, directions))
        m_protocolGame->sendAutoWalk(directions);
}

void Game::stop()
{
    ++m_stopCount;
    if (!canPerformGameAction())
        return;
    if (isFollowing() && !changeFollow(nullptr))
        return;
    m_protocolGame->sendStop();
}

void Game::sendTyping(bool typing)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendTyping(typing);
}

void Game::clearWalkCommands()
{
    m_lastAutoWalkPath.clear();
    m_lastAutoWalkStart = Position();
    m_autoWalkCount = 0;
    m_stopCount = 0;
}

// ---- targets and modes ----

bool Game::isAttacking() const { return m_attackingCreature && !m_attackingCreature->isRemoved(); }
bool Game::isFollowing() const { return m_followingCreature && !m_followingCreature->isRemoved(); }

bool Game::setAttackingCreature(const CreaturePtr& creature)
{
    if (creature == m_attackingCreature)
        return true;
    const CreaturePtr previous = std::move(m_attackingCreature);
    m_attackingCreature = creature;
    return gameevents::raiseIn(m_protocolGame, "onAttackingCreatureChange", creature, previous);
}

bool Game::setFollowingCreature(const CreaturePtr& creature)
{
    if (creature == m_followingCreature)
        return true;
    const CreaturePtr previous = std::move(m_followingCreature);
    m_followingCreature = creature;
    return gameevents::raiseIn(m_protocolGame, "onFollowingCreatureChange", creature, previous);
}

void Game::attack(CreaturePtr creature)
{
    if (!canPerformGameAction() || (creature && creature == m_localPlayer))
        return;
    if (creature) {
        if (creature == m_attackingCreature)
            creature = nullptr;
        if (creature && m_followingCreature)
            follow(nullptr);
    }
    // The handlers may have ended the game.
    if (setAttackingCreature(creature))
        m_protocolGame->sendAttack(creature ? creature->getId() : 0, nextTargetSequence(creature));
}

void Game::follow(CreaturePtr creature) { changeFollow(std::move(creature)); }

bool Game::changeFollow(CreaturePtr creature)
{
    if (!canPerformGameAction() || (creature && creature == m_localPlayer))
        return false;
    if (creature) {
        if (creature == m_followingCreature)
            creature = nullptr;
        if (creature && m_attackingCreature)
            attack(nullptr);
    }
    if (!setFollowingCreature(creature))
        return false;
    m_protocolGame->sendFollow(creature ? creature->getId() : 0, nextTargetSequence(creature));
    return true;
}

uint32_t Game::nextTargetSequence(const CreaturePtr& creature)
{
    // A new target stops the walk; older servers count the requests, newer ones take the id.
    m_localPlayer->stopAutoWalk();
    if (getProtocolVersion() < CreatureIdSequenceVersion)
        ++m_seq;
    else if (creature)
        m_seq = creature->getId();
    return m_seq;
}

void Game::cancelAttackAndFollow()
{
    if (!canPerformGameAction())
        return;
    if (isFollowing() && !setFollowingCreature(nullptr))
        return;
    if (isAttacking() && !setAttackingCreature(nullptr))
        return;
    m_localPlayer->stopAutoWalk();
    m_protocolGame->sendCancelAttackAndFollow();
    gameevents::raise("onCancelAttackAndFollow");
}

void Game::sendFightModes()
{
    if (!m_protocolGame)
        return;
    m_protocolGame->sendChangeFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode);
}

void Game::setFightMode(Lmr::FightModes mode)
{
    if (!canPerformGameAction() || mode == m_fightMode)
        return;
    m_fightMode = mode;
    sendFightModes();
    gameevents::raise("onFightModeChange", int(mode));
}

void Game::setChaseMode(Lmr::ChaseModes mode)
{
    if (!canPerformGameAction() || mode == m_chaseMode)
        return;
    m_chaseMode = mode;
    sendFightModes();
    gameevents::raise("onChaseModeChange", int(mode));
}

void Game::setSafeFight(bool on)
{
    if (!canPerformGameAction() || on == m_safeFight)
        return;
    m_safeFight = on;
    sendFightModes();
    gameevents::raise("onSafeFightChange", on);
}

void Game::setPVPMode(Lmr::PVPModes mode)
{
    if (!canPerformGameAction() || !getFeature(Lmr::FeatureFightPvpMode) || mode == m_pvpMode)
        return;
    m_pvpMode = mode;
    sendFightModes();
    gameevents::raise("onPVPModeChange", int(mode));
}

// ---- containers ----

bool Game::removeVipEntry(uint32_t playerId) { return m_vips.erase(playerId) != 0; }

bool Game::editVipEntry(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                        const std::vector<uint8_t>& groups)
{
    const auto it = m_vips.find(playerId);
    if (it == m_vips.end())
        return false;
    Vip& vip = it->second;
    std::get<2>(vip) = description;
    std::get<3>(vip) = iconId;
    std::get<4>(vip) = notifyLogin;
    std::get<5>(vip) = groups;
    return true;
}

ContainerPtr Game::getContainer(int id) const
{
    const auto it = m_containers.find(id);
    return it == m_containers.end() ? nullptr : it->second;
}

int Game::findEmptyContainerId() const
{
    int id = 0;
    while (m_containers.contains(id))
        ++id;
    return id;
}

ItemPtr Game::findItemInContainers(uint32_t itemId, int subType, uint8_t tier) const
{
    for (const auto& [id, container] : m_containers)
        if (ItemPtr item = container->findItemById(itemId, subType, tier))
            return item;
    return nullptr;
}

void Game::processOpenContainer(uint8_t containerId, const ItemPtr& containerItem, std::string_view name,
                                uint8_t capacity, bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked,
                                bool hasPages, uint16_t containerSize, uint16_t firstIndex)
{
    const auto container = std::make_shared<Container>(containerId, capacity, name, containerItem, hasParent,
                                                       isUnlocked, hasPages, containerSize, firstIndex);
    ContainerPtr previous = getContainer(containerId);
    m_containers[containerId] = container;
    container->onAddItems(items);
    container->onOpen(previous);
    if (previous)
        previous->onClose();
}

void Game::processCloseContainer(uint8_t containerId)
{
    const auto it = m_containers.find(containerId);
    if (it == m_containers.end())
        return;
    const ContainerPtr container = std::move(it->second);
    m_containers.erase(it);
    container->onClose();
}

void Game::processContainerAddItem(uint8_t containerId, const ItemPtr& item, uint16_t slot)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onAddItem(item, slot);
}

void Game::processContainerUpdateItem(uint8_t containerId, uint16_t slot, const ItemPtr& item)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onUpdateItem(slot, item);
}

void Game::processContainerRemoveItem(uint8_t containerId, uint16_t slot, const ItemPtr& lastItem)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onRemoveItem(slot, lastItem);
}

// ---- VIP list ----

namespace {

// What the VIP list keeps of what the server tells it: a server could name ever new ids, with
// names of a whole message each (a thousand adds and state changes for 200,000 ids once held
// 88 MB). Real lists hold a few hundred players whose names and notes are a few dozen bytes.
constexpr size_t MaxVipEntries = 1000;
constexpr size_t MaxVipTextBytes = 255;

// `text` cut to MaxVipTextBytes, not inside a UTF-8 sequence.
std::string vipText(const std::string& text)
{
    if (text.size() <= MaxVipTextBytes)
        return text;
    size_t end = MaxVipTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Whether the list has room for one more id; when not, says so at a bounded rate.
bool vipRoomFor(const std::map<uint32_t, Game::Vip>& vips, uint32_t id)
{
    if (vips.size() < MaxVipEntries || vips.contains(id))
        return true;
    std::string suffix;
    if (g_logger.isLogged(Fw::LogWarning) && GameLink::admitLine("vip list full", suffix))
        g_logger.warning("The VIP list holds {} players; player {} is not kept{}", MaxVipEntries, id, suffix);
    return false;
}

} // namespace

// A name or description longer than MaxVipTextBytes is kept, and handed to Lua, cut there. An add
// past MaxVipEntries ids is dropped without its event.
void Game::processVipAdd(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                         uint32_t iconId, bool notifyLogin, const std::vector<uint8_t>& groups)
{
    if (!vipRoomFor(m_vips, id))
        return;
    const Vip& vip = m_vips[id] = Vip(vipText(name), status, vipText(description), iconId, notifyLogin, groups);
    gameevents::raise("onAddVip", double(id), std::get<0>(vip), double(status), std::get<2>(vip), double(iconId),
                      notifyLogin, groups);
}

// The state of an id the list does not hold makes an empty entry for it while there is room;
// past MaxVipEntries ids the event is still raised, with no groups, and nothing is kept.
void Game::processVipStateChange(uint32_t id, uint32_t status)
{
    std::vector<uint8_t> groups;
    if (vipRoomFor(m_vips, id)) {
        Vip& vip = m_vips[id];
        std::get<1>(vip) = status;
        groups = std::get<5>(vip);
    }
    gameevents::raise("onVipStateChange", double(id), double(status), groups);
}

void Game::processVipGroupChange(const std::vector<std::tuple<uint8_t, std::string, bool>>& groups, uint8_t count)
{
    gameevents::raise("onVipGroupChange", groups, int(count));
}

// ---- talk, channels, rule violations ----

void Game::processTalk(const std::string& name, uint16_t level, uint8_t mode, const std::string& text,
                       uint16_t channelId, const Position& pos)
{
    gameevents::raise("onTalk", name, int(level), int(mode), text, int(channelId), pos);
}

void Game::processTextMessage(uint8_t mode, const std::string& text)
{
    gameevents::raise("onTextMessage", int(mode), text);
}
void Game::processChannelList(const std::vector<IdName>& channels) { gameevents::raise("onChannelList", channels); }
void Game::processOpenChannel(int channelId, const std::string& name)
{
    gameevents::raise("onOpenChannel", channelId, name);
}
void Game::processOpenPrivateChannel(const std::string& name) { gameevents::raise("onOpenPrivateChannel", name); }
void Game::processOpenOwnPrivateChannel(int channelId, const std::string& name)
{
    gameevents::raise("onOpenOwnPrivateChannel", channelId, name);
}
void Game::processCloseChannel(int channelId) { gameevents::raise("onCloseChannel", channelId); }
void Game::processRuleViolationChannel(int channelId) { gameevents::raise("onRuleViolationChannel", channelId); }
void Game::processRuleViolationRemove(const std::string& name) { gameevents::raise("onRuleViolationRemove", name); }
void Game::processRuleViolationCancel(const std::string& name) { gameevents::raise("onRuleViolationCancel", name); }
void Game::processRuleViolationLock() { gameevents::raise("onRuleViolationLock"); }

// ---- trade ----

void Game::processOpenNpcTrade(const std::vector<std::tuple<ItemPtr, std::string, uint32_t, uint32_t, uint32_t>>& goods)
{
    gameevents::raise("onOpenNpcTrade", goods);
}

void Game::processPlayerGoods(uint64_t money, const std::vector<std::tuple<ItemPtr, uint16_t>>& goods)
{
    gameevents::raise("onPlayerGoods", double(money), goods);
}

void Game::processCloseNpcTrade() { gameevents::raise("onCloseNpcTrade"); }
void Game::processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    gameevents::raise("onOwnTrade", name, items);
}
void Game::processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    gameevents::raise("onCounterTrade", name, items);
}
void Game::processCloseTrade() { gameevents::raise("onCloseTrade"); }

// ---- dialogs, marks, quests ----

void Game::processEditText(uint32_t id, uint32_t itemId, uint16_t maxLength, const std::string& text,
                           const std::string& writer, const std::string& date)
{
    gameevents::raise("onEditText", double(id), double(itemId), int(maxLength), text, writer, date);
}

void Game::processEditList(uint32_t id, uint8_t doorId, const std::string& text)
{
    gameevents::raise("onEditList", double(id), int(doorId), text);
}

void Game::processModalDialog(uint32_t id, const std::string& title, const std::string& message,
                              const std::vector<IdName>& buttons, uint8_t enterButton, uint8_t escapeButton,
                              const std::vector<IdName>& choices, bool priority)
{
    gameevents::raise("onModalDialog", double(id), title, message, buttons, int(enterButton), int(escapeButton),
                      choices, priority);
}

void Game::processTutorialHint(uint8_t hintId) { gameevents::raise("onTutorialHint", int(hintId)); }

void Game::processAddAutomapFlag(const Position& pos, uint8_t icon, const std::string& description)
{
    gameevents::raise("onAddAutomapFlag", pos, int(icon), description);
}

void Game::processRemoveAutomapFlag(const Position& pos, uint8_t icon, const std::string& description)
{
    gameevents::raise("onRemoveAutomapFlag", pos, int(icon), description);
}

void Game::processQuestLog(const std::vector<std::tuple<uint16_t, std::string, bool>>& quests)
{
    gameevents::raise("onQuestLog", quests);
}

void Game::processQuestLine(uint16_t questId,
                            const std::vector<std::tuple<std::string, std::string, uint16_t>>& missions)
{
    gameevents::raise("onQuestLine", int(questId), missions);
}

void Game::processPlayerHelpersUpdate(uint16_t helpers) { gameevents::raise("onPlayerHelpersUpdate", int(helpers)); }

void Game::processOpenOutfitWindow(const Outfit& currentOutfit,
                                   const std::vector<std::tuple<int, std::string, int, int>>& outfits,
                                   const std::vector<std::tuple<int, std::string, int>>& mounts,
                                   const std::vector<IdName>& familiars, const std::vector<IdName>& wings,
                                   const std::vector<IdName>& auras, const std::vector<IdName>& effects,
                                   const std::vector<IdName>& shaders)
{
    // The previews are players of their own, facing the viewer.
    const auto preview = std::make_shared<LocalPlayer>();
    preview->setDirection(Lmr::South);
    preview->setOutfit(currentOutfit);
    // The preview wears what the player wears: a copy of each effect attached to it.
    if (m_localPlayer)
        for (const AttachedEffectPtr& effect : m_localPlayer->getAttachedEffects())
            preview->attachEffect(effect->clone());

    LocalPlayerPtr mount;
    if (getFeature(Lmr::FeatureOutfitMount)) {
        mount = std::make_shared<LocalPlayer>();
        mount->setDirection(Lmr::South);
        Outfit mountOutfit;
        mountOutfit.setCategory(ThingCategoryCreature);
        mountOutfit.setId(currentOutfit.getMount());
        mount->setOutfit(mountOutfit);
    }
    gameevents::raise("onOpenOutfitWindow", preview, outfits, mount, mounts, familiars, wings, auras, effects, shaders);
}
