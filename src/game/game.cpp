/*
 * Holds the client and protocol versions and the feature bits. Both version setters return at once
 * for an unchanged number, even online, then make the online and range checks, and tell Lua only
 * after storing, so a handler reads the new value.
 */
#include "game/game.h"

#include <stdexcept>

#include <fmt/format.h>

#include "game/gameconfig.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "util/exception.h"

Game g_game;
GameConfig g_gameConfig;

namespace {

// 0 passes because it is the value both versions start with, so a version can be set back to it.
bool versionAccepted(uint16_t version)
{
    return version == 0 || (version >= 740 && version <= g_gameConfig.getLastSupportedVersion());
}

} // namespace

void Game::init()
{
    m_online = false;
}

void Game::terminate()
{
    m_online = false;
}

void Game::setClientVersion(uint16_t version)
{
    if (version == m_clientVersion)
        return;
    if (m_online)
        throw stdext::exception("Unable to change client version while online");
    if (!versionAccepted(version))
        throw stdext::exception(fmt::format("Client version {} not supported", version));
    // Cleared before the callback, so features a Lua handler enables for the new version are kept.
    m_features.reset();
    m_clientVersion = version;
    g_lua.callGlobalField("g_game", "onClientVersionChange", int(version));
}

void Game::setProtocolVersion(uint16_t version)
{
    if (version == m_protocolVersion)
        return;
    if (m_online)
        throw stdext::exception("Unable to change protocol version while online");
    if (!versionAccepted(version))
        throw stdext::exception(fmt::format("Protocol version {} not supported", version));
    m_protocolVersion = version;
    g_lua.callGlobalField("g_game", "onProtocolVersionChange", int(version));
}

void Game::setFeature(Lmr::GameFeature feature, bool enabled)
{
    // 137 is the last number accepted; getFeature answers false beyond it instead of throwing.
    if (feature >= Lmr::LastGameFeature)
        throw std::out_of_range("invalid bitset position");
    m_features.set(feature, enabled);
}
