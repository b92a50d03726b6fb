#include "game/protocol/protocolgame.h"

#include "core/logging/logger.h"
#include "game/state/game.h"
#include "game/state/localplayer.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"

namespace {

// Client opcodes of the session's own messages.
enum : uint8_t
{
    ClientEnterGame = 0x0F,
    ClientLeaveGame = 0x14,
    ClientPing = 0x1D,
    ClientPingBack = 0x1E,
    ClientExtendedOpcode = 0x32,
    ClientChangeFightModes = 0xA0,
    ClientAttack = 0xA1,
    ClientFollow = 0xA2,
    ClientCancelAttackAndFollow = 0xBE,
};

// The extended opcode a ping travels in when the server asks for extended pings.
constexpr uint8_t ExtendedPingOpcode = 2;

} // namespace

void ProtocolGame::buildMessageModesMap(int /*version*/) {}

void ProtocolGame::login(std::string_view accountName, std::string_view accountPassword, std::string_view host,
                         uint16_t port, std::string_view characterName, std::string_view authenticatorToken,
                         std::string_view sessionKey)
{
    m_accountName = accountName;
    m_accountPassword = accountPassword;
    m_authenticatorToken = authenticatorToken;
    m_sessionKey = sessionKey;
    m_characterName = characterName;
    connect(std::string(host), port);
}

void ProtocolGame::onConnect()
{
    m_firstRecv = true;
    Protocol::onConnect();
    m_localPlayer = g_game.getLocalPlayer();
    if (g_game.getFeature(Lmr::GameProtocolChecksum))
        enableChecksum();
    recv();
}

void ProtocolGame::onRecv(const InputMessagePtr& inputMessage)
{
    ++m_packetsReceived;
    m_bytesReceived += inputMessage->getMessageSize();
    recv();
}

void ProtocolGame::onError(const std::error_code& error)
{
    // Keeps this session alive through the game's teardown, which releases its own pointer.
    const auto self = asProtocol();
    g_game.processConnectionError(error);
    disconnect();
}

void ProtocolGame::sendOpcode(uint8_t opcode)
{
    const auto message = OutputMessage::create();
    message->addU8(opcode);
    send(message);
}

void ProtocolGame::sendExtendedOpcode(uint8_t opcode, std::string_view buffer)
{
    if (!m_extendedOpcodesEnabled) {
        g_logger.error("Unable to send extended opcode {}, extended opcodes are not enabled", opcode);
        return;
    }
    const auto message = OutputMessage::create();
    message->addU8(ClientExtendedOpcode);
    message->addU8(opcode);
    message->addString(buffer);
    send(message);
}

void ProtocolGame::sendEnterGame() { sendOpcode(ClientEnterGame); }

void ProtocolGame::sendLogout() { sendOpcode(ClientLeaveGame); }

void ProtocolGame::sendPing()
{
    if (g_game.getFeature(Lmr::GameExtendedClientPing))
        sendExtendedOpcode(ExtendedPingOpcode, {});
    else
        sendOpcode(ClientPing);
}

void ProtocolGame::sendPingBack() { sendOpcode(ClientPingBack); }

void ProtocolGame::sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode)
{
    const auto message = OutputMessage::create();
    message->addU8(ClientChangeFightModes);
    if (g_game.getFeature(Lmr::GameModesWithoutFight)) {
        message->addU8(chaseMode);
        message->addU8(safeFight ? 1 : 0);
        message->addU8(pvpMode);
    } else {
        message->addU8(fightMode);
        message->addU8(chaseMode);
        message->addU8(safeFight ? 1 : 0);
        if (g_game.getFeature(Lmr::GamePVPMode))
            message->addU8(pvpMode);
    }
    send(message);
}

void ProtocolGame::sendAttack(uint32_t creatureId, uint32_t seq)
{
    const auto message = OutputMessage::create();
    message->addU8(ClientAttack);
    message->addU32(creatureId);
    if (g_game.getFeature(Lmr::GameAttackSeq))
        message->addU32(seq);
    send(message);
}

void ProtocolGame::sendFollow(uint32_t creatureId, uint32_t seq)
{
    const auto message = OutputMessage::create();
    message->addU8(ClientFollow);
    message->addU32(creatureId);
    if (g_game.getFeature(Lmr::GameAttackSeq))
        message->addU32(seq);
    send(message);
}

void ProtocolGame::sendCancelAttackAndFollow() { sendOpcode(ClientCancelAttackAndFollow); }
