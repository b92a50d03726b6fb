// The session's protocol: g_game's logins and replays create it here, on the protocol floor,
// and hand it to the session as its GameLink; the protocol's own code reaches it back through
// getProtocolGame. Logic-and-draw thread only.

#include "game/state/game.h"

#include <fmt/format.h>

#include "game/protocol/packetplayer.h"
#include "game/protocol/packetrecorder.h"
#include "game/protocol/protocolgame.h"
#include "game/state/localplayer.h"
#include "net/netsettings.h"
#include "util/exception.h"

// Only this floor sets the link, always to a ProtocolGame.
ProtocolGamePtr Game::getProtocolGame() const { return std::static_pointer_cast<ProtocolGame>(m_protocolGame); }

void Game::loginWorld(std::string_view account, std::string_view password, std::string_view worldName,
                      std::string_view worldHost, int worldPort, std::string_view characterName,
                      std::string_view authenticatorToken, std::string_view sessionKey, std::string_view recordTo)
{
    if (m_protocolGame || m_online)
        throw stdext::exception("Unable to login into a world while already online or logging.");
    if (getProtocolVersion() == 0)
        throw stdext::exception("Must set a valid game protocol version before logging.");
    // A port the 16-bit field cannot hold would connect somewhere else (70000 to 4464).
    if (worldPort < 1 || worldPort > 65535)
        throw stdext::exception(fmt::format("Invalid world port {}", worldPort));

    resetGameState();
    m_firstMapTime.reset();
    m_mapUpdateDelay = 0;

    m_localPlayer = std::make_shared<LocalPlayer>();
    m_localPlayer->onCreate();
    m_localPlayer->setName(std::string(characterName));

    const ProtocolGamePtr protocol = ProtocolGame::create();
    m_protocolGame = protocol;
    // A name that cannot be recorded to logs its error; the login goes on unrecorded.
    if (!recordTo.empty()) {
        if (const auto recorder = PacketRecorder::open(recordTo))
            protocol->setPacketRecorder(recorder);
    }

    g_netSettings.setWorldName(worldName);
    protocol->login(account, password, worldHost, uint16_t(worldPort), characterName, authenticatorToken, sessionKey);
    m_characterName = characterName;
    m_worldName = worldName;
}

void Game::playRecord(std::string_view file)
{
    if (m_protocolGame || m_online)
        throw stdext::exception("Unable to login into a world while already online or logging.");
    if (getProtocolVersion() == 0)
        throw stdext::exception("Must set a valid game protocol version before logging.");

    // A record that cannot be read logs its error and replays nothing: the session starts and
    // ends in the player's first pass.
    const auto player = std::make_shared<PacketPlayer>();
    player->load(file);

    resetGameState();
    m_firstMapTime.reset();
    m_mapUpdateDelay = 0;

    // A replayed session's player raises no "onCreate": the modules did not log in.
    m_localPlayer = std::make_shared<LocalPlayer>();
    m_localPlayer->setName("Player");

    const ProtocolGamePtr protocol = ProtocolGame::create();
    m_protocolGame = protocol;
    protocol->playRecord(player);
    m_characterName = "Player";
    m_worldName = "Record";
}
