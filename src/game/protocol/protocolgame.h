#pragma once

// The session with one game world: it keeps the login credentials, connects, counts what it
// receives and writes the client messages of the game session. Logic-and-draw thread, which
// polls the network.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/declarations.h"
#include "net/protocol.h"

class ProtocolGame;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;

class ProtocolGame : public Protocol
{
public:
    static ProtocolGamePtr create() { return std::make_shared<ProtocolGame>(); }

    // Rebuilds the table that maps message modes to their wire numbers for a protocol version.
    static void buildMessageModesMap(int version);

    // Stores the five strings and connects; the login packet goes out once connected.
    void login(std::string_view accountName, std::string_view accountPassword, std::string_view host, uint16_t port,
               std::string_view characterName, std::string_view authenticatorToken, std::string_view sessionKey);

    // ---- client messages of the session ----
    void sendExtendedOpcode(uint8_t opcode, std::string_view buffer);
    void sendEnterGame();
    void sendLogout();
    void sendPing();
    void sendPingBack();
    void sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode);
    void sendAttack(uint32_t creatureId, uint32_t seq);
    void sendFollow(uint32_t creatureId, uint32_t seq);
    void sendCancelAttackAndFollow();

    // Set when the server announces extended opcodes; only then may the client send them.
    void enableExtendedOpcodes(bool enabled) { m_extendedOpcodesEnabled = enabled; }
    bool isExtendedOpcodesEnabled() const { return m_extendedOpcodesEnabled; }

    uint32_t getRecivedPacketsCount() const { return m_packetsReceived; }
    uint32_t getRecivedPacketsSize() const { return m_bytesReceived; }

    const std::string& getAccountName() const { return m_accountName; }
    const std::string& getAccountPassword() const { return m_accountPassword; }
    const std::string& getAuthenticatorToken() const { return m_authenticatorToken; }
    const std::string& getSessionKey() const { return m_sessionKey; }
    const std::string& getCharacterName() const { return m_characterName; }
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const std::error_code& error) override;
    void onSend() override {}

private:
    // A message of the one opcode byte.
    void sendOpcode(uint8_t opcode);

    bool m_extendedOpcodesEnabled = false;
    bool m_gameInitialized = false;
    bool m_mapKnown = false;
    bool m_firstRecv = true;
    int64_t m_partyAnalyzerTime = 0;
    uint32_t m_packetsReceived = 0;
    uint32_t m_bytesReceived = 0;
    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_authenticatorToken;
    std::string m_sessionKey;
    std::string m_characterName;
    LocalPlayerPtr m_localPlayer;
};
