#include "game/protocol/protocolgame.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "game/protocol/packetrecorder.h"
#include "game/protocol/protocolerrorlog.h"
#include "game/state/game.h"
#include "game/state/localplayer.h"
#include "game/things/thingtypemanager.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"
#include "util/crypt.h"
#include "util/exception.h"

namespace {

// From it every received message starts with a padding count (see onRecv).
constexpr uint16_t BlockPaddingVersion = 1405;
// From it the login packet names the client version as text.
constexpr uint16_t LoginVersionTextVersion = 1281;
// From it the login packet names the appearances' hash instead of the content revision.
constexpr uint16_t LoginAppearancesHashVersion = 1334;

// The extended opcode a ping travels in when the server asks for extended pings.
constexpr uint8_t ExtendedPingOpcode = 2;

// The account as a number: decimal digits only, and a value that fits 32 bits; otherwise 0.
uint32_t accountAsNumber(std::string_view text)
{
    uint32_t value = 0;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

// Overwrites the text before it is released, so the credential does not linger in freed memory.
void wipeCredential(std::string& text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

} // namespace

void ProtocolGame::login(std::string_view accountName, std::string_view accountPassword, std::string_view host,
                         uint16_t port, std::string_view characterName, std::string_view authenticatorToken,
                         std::string_view sessionKey)
{
    m_accountName = accountName;
    m_accountPassword = accountPassword;
    m_authenticatorToken = authenticatorToken;
    m_sessionKey = sessionKey;
    m_characterName = characterName;
    m_host = host;
    m_loginMillis = g_clock.millis();
    connect(std::string(host), port);
}

void ProtocolGame::setPacketRecorder(const std::shared_ptr<PacketRecorder>& recorder)
{
    m_packetRecorder = recorder;
    setRecorder(recorder);
}

void ProtocolGame::disconnect()
{
    clearCredentials();
    Protocol::disconnect();
}

void ProtocolGame::clearCredentials()
{
    wipeCredential(m_accountName);
    wipeCredential(m_accountPassword);
    wipeCredential(m_authenticatorToken);
    wipeCredential(m_sessionKey);
}

void ProtocolGame::onConnect()
{
    // Handlers of the events below may end the session and release the game's pointer.
    const auto self = asProtocol();
    m_firstRecv = true;
    m_loginSent = false;
    Protocol::onConnect();
    if (isDisconnected())
        return;
    m_localPlayer = g_game.getLocalPlayer();
    if (g_game.getFeature(Lmr::FeatureFrameChecksum))
        enableChecksum();
    if (!g_game.getFeature(Lmr::FeatureLoginChallenge))
        sendLoginPacket(0, 0);
    if (isDisconnected())
        return;
    recv();
}

void ProtocolGame::onRecv(const InputMessagePtr& inputMessage)
{
    // The protocol lives until the message is parsed, whoever its handlers release.
    const auto self = asProtocol();
    ++m_packetsReceived;
    m_bytesReceived += inputMessage->getMessageSize();
    parseMessage(inputMessage);
    if (!isDisconnected())
        recv();
}

bool ProtocolGame::readMessageHead(const InputMessagePtr& inputMessage)
{
    const bool first = std::exchange(m_firstRecv, false);
    const bool sizeWord = first && g_game.getClientVersion() < BlockPaddingVersion &&
                          g_game.getFeature(Lmr::FeatureFirstMessageSize);
    // A first message without the size word the features expect (or with one they do not, which
    // the dispatcher finds) is the sign of a feature set that does not match the server's: the
    // login ends with that reason. Otherwise the refused frame ends the session as a bad message.
    const auto failHead = [&] {
        if (sizeWord && endsLoginWhenUnreadable()) {
            const std::string start = inputMessage->getUnreadSize() > 0
                                          ? fmt::format("which starts with 0x{:02X}", inputMessage->peekU8())
                                          : std::string("which is empty");
            endUnreadableLogin(fmt::format("the size of the server's first message ({})", start));
        }
        return false;
    };
    try {
        if (g_game.getClientVersion() >= BlockPaddingVersion) {
            // Block frames carry a padding count and its padding, which only the decryption
            // takes off. Unencrypted they arrive here, in every message: the byte the first
            // message drops is that count (a server's unencrypted challenge fills one block).
            if (!isXteaEncryptionEnabled())
                return stripBlockPadding(inputMessage);
            if (first)
                inputMessage->getU8();
        } else if (sizeWord) {
            const uint16_t size = inputMessage->peekU16();
            if (size != inputMessage->getUnreadSize() - 2) {
                g_logger.traceError("invalid message size");
                return failHead();
            }
            inputMessage->getU16();
        }
    } catch (const stdext::exception& e) {
        g_logger.traceError("invalid message head: {}", e.what());
        return failHead();
    }
    return true;
}

bool ProtocolGame::stripBlockPadding(const InputMessagePtr& msg)
{
    const uint8_t padding = msg->getU8();
    const int unread = msg->getUnreadSize();
    if (padding > 7 || padding > unread) {
        g_logger.traceError("invalid block padding {} with {} bytes after it", padding, unread);
        return false;
    }
    msg->setUnreadSize(uint32_t(unread - padding));
    return true;
}

void ProtocolGame::onError(const std::error_code& error)
{
    // Keeps this session alive through the game's teardown, which releases its own pointer.
    const auto self = asProtocol();
    // A session a script made is not the game's: its errors must not end the game's session.
    if (isGameSession())
        g_game.processConnectionError(error);
    else
        callLuaField("onError", error.message(), error.value());
    disconnect();
}

void ProtocolGame::failSession()
{
    const auto self = asProtocol();
    onError(std::make_error_code(std::errc::bad_message));
}

bool ProtocolGame::endsLoginWhenUnreadable() const
{
    return !m_gameInitialized && isGameSession() && !isPlayingRecord();
}

void ProtocolGame::endUnreadableLogin(std::string_view what)
{
    const auto self = asProtocol();
    g_game.processUnreadableLogin(fmt::format(
        "Could not read {} before the game began: the game features set for this protocol may not match the server's.",
        what));
}

bool ProtocolGame::isGameSession() const { return g_game.getLink().get() == static_cast<const GameLink*>(this); }

const LocalPlayerPtr& ProtocolGame::localPlayer() const
{
    if (!m_localPlayer)
        throw stdext::exception("no local player");
    return m_localPlayer;
}

// ---- client messages ----

void ProtocolGame::sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    // A server asking again would make the client resend its credentials under a new key. The
    // line is rate-limited: each challenge of six bytes would otherwise write one.
    if (m_loginSent) {
        g_protocolErrorLog.warning("second login packet",
                                   "The login packet was already sent on this connection; a second one is refused");
        return;
    }

    const uint16_t client = g_game.getClientVersion();
    const bool encrypt = g_game.getFeature(Lmr::FeatureLoginEncryption);
    const auto msg = beginMessage(ClientOpcode::Login);
    try {
        msg->addU16(g_game.getOs());
        msg->addU16(g_game.getProtocolVersion());
        if (g_game.getFeature(Lmr::FeatureClientVersionField))
            msg->addU32(client);
        if (client >= LoginVersionTextVersion)
            msg->addString(fmt::format("{}", client));
        if (client >= LoginAppearancesHashVersion)
            msg->addString(g_things.getAppearancesHash());
        else if (g_game.getFeature(Lmr::FeatureContentRevision))
            msg->addU16(g_things.getContentRevision());
        if (g_game.getFeature(Lmr::FeatureLoginPadding))
            msg->addU8(0);

        // The RSA block runs from here to the end.
        const uint32_t blockStart = msg->getWritePos();
        if (encrypt) {
            msg->addU8(0);
            generateXteaKey();
            for (const uint32_t word : getXteaKey())
                msg->addU32(word);
        }
        msg->addU8(0);
        if (g_game.getFeature(Lmr::FeatureSessionKey)) {
            msg->addString(m_sessionKey);
            msg->addString(m_characterName);
        } else {
            if (g_game.getFeature(Lmr::FeatureAccountNames))
                msg->addString(m_accountName);
            else
                msg->addU32(accountAsNumber(m_accountName));
            msg->addString(m_characterName);
            msg->addString(m_accountPassword);
            if (g_game.getFeature(Lmr::FeatureAuthenticator))
                msg->addString(m_authenticatorToken);
        }
        if (g_game.getFeature(Lmr::FeatureLoginChallenge)) {
            msg->addU32(challengeTimestamp);
            msg->addU8(challengeRandom);
        }
        const std::string extended = callLuaField<std::string>("getLoginExtendedData");
        if (!extended.empty())
            msg->addString(extended);

        const int keySize = g_crypt.rsaGetSize();
        const uint32_t blockSize = msg->getWritePos() - blockStart;
        // Encrypting only the last key-size bytes of a longer block would send its head (the
        // new XTEA key, the account) in clear.
        if (encrypt && (keySize <= 0 || blockSize > uint32_t(keySize))) {
            g_logger.error("The login block does not fit the RSA key ({} bytes, key {} bytes); nothing is sent",
                           blockSize, keySize);
            clearCredentials();
            failSession();
            return;
        }
        if (keySize > 0 && blockSize < uint32_t(keySize))
            msg->addPaddingBytes(int(uint32_t(keySize) - blockSize));
        if (encrypt)
            msg->encryptRsa();
    } catch (const stdext::exception& e) {
        g_logger.error("Unable to build the login packet: {}", e.what());
        clearCredentials();
        failSession();
        return;
    }

    // A replay has no host and sends nothing: there is nobody to warn about.
    if (!encrypt && !isPlayingRecord())
        g_logger.warning("The login credentials go unencrypted to {}", m_host);
    if (g_game.getFeature(Lmr::FeatureFrameChecksum))
        enableChecksum();
    m_loginSent = true;
    send(msg);
    // The messages up to and including the login (the world-name line, the credentials) are
    // not recorded; the ones after it are.
    if (m_packetRecorder)
        m_packetRecorder->loginSent();
    clearCredentials();
    if (encrypt)
        enableXteaEncryption();
    if (g_game.getFeature(Lmr::FeatureSequencedPackets))
        enabledSequencedPackets();
}

OutputMessagePtr ProtocolGame::beginMessage(ClientOpcode opcode)
{
    auto message = OutputMessage::create();
    message->addU8(uint8_t(opcode));
    return message;
}

void ProtocolGame::sendOpcode(ClientOpcode opcode) { send(beginMessage(opcode)); }

void ProtocolGame::sendExtendedOpcode(uint8_t opcode, std::string_view buffer)
{
    if (!m_extendedOpcodesEnabled) {
        g_logger.error("Unable to send extended opcode {}, extended opcodes are not enabled", opcode);
        return;
    }
    const auto message = beginMessage(ClientOpcode::ExtendedOpcode);
    message->addU8(opcode);
    message->addString(buffer);
    send(message);
}

void ProtocolGame::sendEnterGame() { sendOpcode(ClientOpcode::EnterGame); }

void ProtocolGame::sendLogout() { sendOpcode(ClientOpcode::LeaveGame); }

void ProtocolGame::sendPing()
{
    if (g_game.getFeature(Lmr::FeaturePingThroughExtendedOpcode))
        sendExtendedOpcode(ExtendedPingOpcode, {});
    else
        sendOpcode(ClientOpcode::Ping);
}

void ProtocolGame::sendPingBack()
{
    // One answer for the pings of one received message: a server packing thousands into a
    // message, while it read nothing, had the client queue an answer for each. A server that
    // pings once a message still has each ping answered.
    if (m_pingAnsweredMessage == m_packetsReceived)
        return;
    m_pingAnsweredMessage = m_packetsReceived;
    sendOpcode(ClientOpcode::PingBack);
}

void ProtocolGame::sendChangeFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode)
{
    const auto message = beginMessage(ClientOpcode::ChangeFightModes);
    if (g_game.getFeature(Lmr::FeatureModesWithoutFightMode)) {
        message->addU8(chaseMode);
        message->addU8(safeFight ? 1 : 0);
        message->addU8(pvpMode);
    } else {
        message->addU8(fightMode);
        message->addU8(chaseMode);
        message->addU8(safeFight ? 1 : 0);
        if (g_game.getFeature(Lmr::FeatureFightPvpMode))
            message->addU8(pvpMode);
    }
    send(message);
}

void ProtocolGame::sendAttack(uint32_t creatureId, uint32_t seq)
{
    const auto message = beginMessage(ClientOpcode::Attack);
    message->addU32(creatureId);
    if (g_game.getFeature(Lmr::FeatureAttackSequence))
        message->addU32(seq);
    send(message);
}

void ProtocolGame::sendFollow(uint32_t creatureId, uint32_t seq)
{
    const auto message = beginMessage(ClientOpcode::Follow);
    message->addU32(creatureId);
    if (g_game.getFeature(Lmr::FeatureAttackSequence))
        message->addU32(seq);
    send(message);
}

void ProtocolGame::sendCancelAttackAndFollow() { sendOpcode(ClientOpcode::CancelAttackAndFollow); }
