#include "game/state/game.h"

#include <stdexcept>

#include <fmt/format.h>

#include "game/things/creature.h"
#include "game/state/gameconfig.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "util/exception.h"

Game g_game;

namespace {

// Refuses a version change while online or to a version outside 0 and 740..lastSupported.
void checkVersionChange(bool online, uint16_t version, bool client)
{
    if (online)
        throw stdext::exception(fmt::format("Unable to change {} version while online", client ? "client" : "protocol"));
    if (version != 0 && (version < 740 || version > g_gameConfig.getLastSupportedVersion()))
        throw stdext::exception(fmt::format("{} version {} not supported", client ? "Client" : "Protocol", version));
}

} // namespace

void Game::init()
{
    m_online = false;
}

void Game::terminate()
{
    m_online = false;
    m_localPlayer.reset();
    m_attackingCreature.reset();
    m_followingCreature.reset();
}

void Game::setClientVersion(uint16_t version)
{
    if (version == m_clientVersion)
        return;
    checkVersionChange(m_online, version, true);
    m_features.reset();
    m_clientVersion = version;
    g_lua.callGlobalField("g_game", "onClientVersionChange", int(version));
}

void Game::setProtocolVersion(uint16_t version)
{
    if (version == m_protocolVersion)
        return;
    checkVersionChange(m_online, version, false);
    m_protocolVersion = version;
    g_lua.callGlobalField("g_game", "onProtocolVersionChange", int(version));
}

void Game::setFeature(Lmr::GameFeature feature, bool enabled)
{
    if (feature >= Lmr::LastGameFeature)
        throw std::out_of_range("invalid bitset position");
    m_features.set(feature, enabled);
}
