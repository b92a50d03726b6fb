// The session's protocol: g_game's logins and replays create it here, on the protocol floor,
// and hand it to the session as its GameLink; the protocol's own code reaches it back through
// getProtocolGame. Logic-and-draw thread only.

#include "game/protocol/gamelogin.h"

#include <fmt/format.h>

#include "game/protocol/packetplayer.h"
#include "game/protocol/packetrecorder.h"
#include "game/protocol/protocolgame.h"
#include "game/state/game.h"
#include "net/netsettings.h"
#include "util/exception.h"

GameLogin g_gameLogin;

// Only this floor sets the session's link, always to a ProtocolGame.
ProtocolGamePtr GameLogin::getProtocolGame() const { return std::static_pointer_cast<ProtocolGame>(g_game.getLink()); }

void GameLogin::loginWorld(std::string_view account, std::string_view password, std::string_view worldName,
                           std::string_view worldHost, int worldPort, std::string_view characterName,
                           std::string_view authenticatorToken, std::string_view sessionKey, std::string_view recordTo)
{
    g_game.checkCanBeginSession();
    // A port the 16-bit field cannot hold would connect somewhere else (70000 to 4464).
    if (worldPort < 1 || worldPort > 65535)
        throw stdext::exception(fmt::format("Invalid world port {}", worldPort));

    const ProtocolGamePtr protocol = ProtocolGame::create();
    g_game.beginSession(protocol, characterName, true);
    // A name that cannot be recorded to logs its error; the login goes on unrecorded.
    if (!recordTo.empty()) {
        if (const auto recorder = PacketRecorder::open(recordTo))
            protocol->setPacketRecorder(recorder);
    }

    g_netSettings.setWorldName(worldName);
    protocol->login(account, password, worldHost, uint16_t(worldPort), characterName, authenticatorToken, sessionKey);
    g_game.setSessionNames(characterName, worldName);
}

void GameLogin::playRecord(std::string_view file)
{
    g_game.checkCanBeginSession();

    // A record that cannot be read logs its error and replays nothing: the session starts and
    // ends in the player's first pass.
    const auto player = std::make_shared<PacketPlayer>();
    player->load(file);

    // A replayed session's player raises no "onCreate": the modules did not log in.
    const ProtocolGamePtr protocol = ProtocolGame::create();
    g_game.beginSession(protocol, "Player", false);
    protocol->playRecord(player);
    g_game.setSessionNames("Player", "Record");
}
