#include "net/protocol.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include <fmt/format.h>
#include <zlib.h>

#include "core/logging/logger.h"
#include "net/connection.h"
#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"
#include "net/xtea.h"
#include "util/exception.h"

namespace {

RelayTransport* g_relay = nullptr;

// Inflated bytes of any protocol land here before they are copied back into the message.
// Every protocol runs on the logic-and-draw thread, so one area serves them all.
std::array<uint8_t, InputMessage::BUFFER_MAXSIZE> g_inflateArea;

constexpr uint8_t SYNC_FLUSH_MARKER[4] = {0x00, 0x00, 0xFF, 0xFF};

std::string hexBytes(const uint8_t* data, size_t size)
{
    std::string text;
    text.reserve(size * 3);
    for (size_t i = 0; i < size; ++i)
        fmt::format_to(std::back_inserter(text), "{:02X} ", data[i]);
    return text;
}

} // namespace

Protocol::Protocol() : m_inputMessage(InputMessage::create()), m_inflateStream(std::make_unique<z_stream>())
{
    std::memset(m_inflateStream.get(), 0, sizeof(z_stream));
    if (inflateInit2(m_inflateStream.get(), -15) != Z_OK)
        throw stdext::exception("failed to initialize the inflate stream");
}

Protocol::~Protocol()
{
    m_disconnected = true;
    if (m_relaySessionId != 0 && g_relay)
        g_relay->removeSession(m_relaySessionId);
    if (m_connection)
        m_connection->close();
    inflateEnd(m_inflateStream.get());
}

void Protocol::setRelayTransport(RelayTransport* relay) { g_relay = relay; }

RelayTransport* Protocol::getRelayTransport() { return g_relay; }

void Protocol::connect(const std::string& host, uint16_t port)
{
    const bool relayHost = host == "proxy" || host == "0.0.0.0";
    if (relayHost || (host == "127.0.0.1" && g_relay && g_relay->isActive())) {
        if (!g_relay) {
            g_logger.error("no relay proxy available for host {}", host);
            onError(std::make_error_code(std::errc::not_supported));
            return;
        }
        // A connection or relay session of an earlier session is ended, as a replaced one is
        // below.
        releaseConnection();
        releaseRelaySession();
        m_disconnected = false;
        m_relaySessionId = g_relay->addSession(port, packetHandOver(&Protocol::handleRelayPacket), closeHandOver());
        onConnect();
        return;
    }

    // A replaced connection is closed, so its socket and callbacks do not outlive it. An
    // earlier relay session is ended too: its id left stored would keep this session relayed.
    releaseConnection();
    releaseRelaySession();
    // A new session: an earlier disconnect must not swallow this connect's onConnect.
    m_disconnected = false;
    m_connection = std::make_shared<Connection>();
    routeErrors(m_connection);
    std::weak_ptr<Protocol> weak = asProtocol();
    m_connection->connect(host, port, [weak] {
        const auto self = weak.lock();
        if (self && !self->m_disconnected)
            self->onConnect();
    });
}

void Protocol::setConnection(const ConnectionPtr& connection)
{
    // The released connection stays open for whoever takes it, but the callback of a read it
    // still waits on must not keep this protocol alive until its peer closes.
    if (m_connection && m_connection != connection)
        m_connection->forgetReader(this);
    m_connection = connection;
    if (connection)
        routeErrors(connection);
}

void Protocol::routeErrors(const ConnectionPtr& connection)
{
    // The check keeps a released connection (replaced by setConnection) from raising this
    // protocol's errors and disconnecting its current connection.
    std::weak_ptr<Protocol> weak = asProtocol();
    std::weak_ptr<Connection> weakConnection = connection;
    connection->setErrorCallback([weak, weakConnection](const std::error_code& error) {
        const auto self = weak.lock();
        if (self && self->m_connection && self->m_connection == weakConnection.lock())
            self->onError(error);
    });
}

void Protocol::disconnect()
{
    m_disconnected = true;
    if (m_relaySessionId != 0 && g_relay)
        g_relay->removeSession(m_relaySessionId);
    releaseConnection();
}

void Protocol::releaseRelaySession()
{
    // The session's id stays stored past a disconnect (scripts may still ask for it); a new
    // session forgets it. Whatever the ended session still delivers, or handed over before
    // and the poll has not run yet, carries the old hand-over count and is dropped: a relay
    // frame of the earlier session handled as one of this session would reach the game twice.
    ++m_handOverCount;
    if (m_relaySessionId != 0 && !m_disconnected && g_relay)
        g_relay->removeSession(m_relaySessionId);
    m_relaySessionId = 0;
}

void Protocol::releaseConnection()
{
    // Closing drops the connection's callbacks: a read it waited on no longer holds this
    // protocol.
    if (m_connection) {
        const ConnectionPtr connection = std::move(m_connection);
        m_connection = nullptr;
        connection->close();
    }
}

bool Protocol::isConnected()
{
    if (m_relaySessionId != 0)
        return !m_disconnected;
    return m_connection && m_connection->isConnected();
}

bool Protocol::isConnecting()
{
    if (m_relaySessionId != 0)
        return false;
    return m_connection && m_connection->isConnecting();
}

void Protocol::generateXteaKey()
{
    std::random_device device;
    for (auto& word : m_xteaKey)
        word = device();
}

// Relay sessions and the packet player deliver on their own threads; these hand each packet
// and the close over to the network poll on the logic thread, holding the protocol weakly.
// Each pair of hand-overs belongs to one session: the count they carry must still be the
// protocol's when the posted work runs, or the session they came from has been replaced.
PacketCallback Protocol::packetHandOver(void (Protocol::*handler)(const PacketBuffer&))
{
    std::weak_ptr<Protocol> weak = asProtocol();
    return [weak, handler, count = m_handOverCount](const PacketBuffer& packet) {
        const auto self = weak.lock();
        if (!self || self->m_disconnected)
            return;
        Connection::post([weak, handler, packet, count] {
            if (const auto protocol = weak.lock(); protocol && protocol->m_handOverCount == count)
                ((*protocol).*handler)(packet);
        });
    };
}

PacketCloseCallback Protocol::closeHandOver()
{
    std::weak_ptr<Protocol> weak = asProtocol();
    return [weak, count = m_handOverCount](const std::error_code& error) {
        Connection::post([weak, error, count] {
            if (const auto protocol = weak.lock(); protocol && protocol->m_handOverCount == count)
                protocol->handleTransportClose(error);
        });
    };
}

void Protocol::playRecord(const PacketPlayerPtr& player)
{
    ++m_handOverCount;
    m_disconnected = false;
    m_packetPlayer = player;
    player->start(packetHandOver(&Protocol::handlePlayerPacket), closeHandOver());
    onConnect();
}

int64_t Protocol::getMillisSinceLastRead()
{
    if (m_connection && m_connection->isConnected())
        return m_connection->getMillisSinceLastRead();
    return -1;
}

void Protocol::send(const OutputMessagePtr& outputMessage, bool rawPacket)
{
    // Scripts can pass nil.
    if (!outputMessage)
        throw stdext::exception("Protocol::send called without a message");
    if (m_packetPlayer) {
        m_packetPlayer->onOutputPacket(outputMessage);
        return;
    }
    if (m_packetRecorder)
        m_packetRecorder->addOutputPacket(outputMessage);

    if (!rawPacket) {
        const bool blockFraming = g_netSettings.usesBlockFraming();
        if (blockFraming)
            outputMessage->writePaddingAmount();
        if (m_xteaEncryptionEnabled)
            xteaEncrypt(outputMessage);
        if (m_sequencedPacketsEnabled)
            outputMessage->writeSequence(m_sendSequence++);
        else if (m_checksumEnabled)
            outputMessage->writeChecksum();
        if (blockFraming)
            outputMessage->writeBlockCount();
        else
            outputMessage->writeMessageSize();
    }

    onSend();

    const std::string_view frame = outputMessage->getBuffer();
    if (m_relaySessionId != 0) {
        if (g_relay)
            g_relay->send(m_relaySessionId, std::make_shared<std::vector<uint8_t>>(frame.begin(), frame.end()));
    } else if (m_connection) {
        m_connection->write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    }
    outputMessage->reset();
}

uint16_t Protocol::receiveHeaderSize() const
{
    // Every header field that the receive path consumes is counted, the 4-byte field with
    // sequence numbers as with checksums, so the body always starts at the end of the header
    // reserve and the largest frame still fits the buffer.
    if (g_netSettings.usesBlockFraming())
        return 7;
    const bool field = m_checksumEnabled || m_sequencedPacketsEnabled;
    return 2 + (field ? 4 : 0) + (m_xteaEncryptionEnabled ? 2 : 0);
}

void Protocol::recv()
{
    if (m_relaySessionId != 0)
        return;
    // A read under way (of a header or of a body) fills the message: resetting it here would
    // cut the frame being read, and a second read would take its bytes.
    if (m_connection && m_connection->isReading()) {
        g_logger.traceError("the next message is being read already; this recv is ignored");
        return;
    }
    m_inputMessage->reset();
    m_inputMessage->setHeaderSize(receiveHeaderSize());
    if (m_connection) {
        // The callback holds the protocol: a connected protocol that scripts dropped lives on
        // while it reads. Closing or releasing the connection drops the callback.
        m_connection->read(
            2, [self = asProtocol()](uint8_t* buffer, uint16_t size) { self->internalRecvHeader(buffer, size); }, this);
    }
}

void Protocol::internalRecvHeader(uint8_t* buffer, uint16_t size)
{
    uint32_t frameSize = 0;
    try {
        m_inputMessage->fillBuffer(buffer, size);
        frameSize = m_inputMessage->getU16();
    } catch (const stdext::exception& e) {
        g_logger.error("invalid packet header: {}", e.what());
        failFrame();
        return;
    }
    if (g_netSettings.usesBlockFraming())
        frameSize = frameSize * 8 + 4;
    if (frameSize == 0 || frameSize > 65535) {
        g_logger.error("invalid packet size = {}", frameSize);
        failFrame();
        return;
    }
    if (m_connection) {
        m_connection->read(
            uint16_t(frameSize),
            [self = asProtocol()](uint8_t* data, uint16_t count) { self->internalRecvData(data, count); }, this);
    }
}

void Protocol::internalRecvData(uint8_t* buffer, uint16_t size)
{
    if (!isConnected()) {
        g_logger.traceError("received data while disconnected");
        return;
    }

    const InputMessagePtr& message = m_inputMessage;
    try {
        message->fillBuffer(buffer, size);

        bool compressed = false;
        if (m_sequencedPacketsEnabled) {
            // Only bit 31 matters: it marks a raw-deflate body. The number itself is not checked.
            compressed = (message->getU32() & 0x80000000u) != 0;
        } else if (m_checksumEnabled) {
            if (!message->readChecksum()) {
                g_logger.traceError("got a network message with invalid checksum, header: {}, size: {}",
                                    hexBytes(message->getHeaderBuffer(), std::max(0, message->getHeaderSize())),
                                    message->getMessageSize());
                failFrame();
                return;
            }
        } else if (g_netSettings.usesBlockFraming()) {
            // The block layout always carries the 4-byte field, checked or not.
            message->getU32();
        }

        if (m_xteaEncryptionEnabled && !xteaDecrypt(message)) {
            g_logger.traceError("failed to decrypt message");
            failFrame();
            return;
        }

        if (compressed && !decompressMessage(message)) {
            failFrame();
            return;
        }
    } catch (const stdext::exception& e) {
        // A frame too short for its header fields, or a body that does not fit the buffer.
        g_logger.traceError("malformed network message: {}", e.what());
        failFrame();
        return;
    }

    if (!readMessageHead(message)) {
        // The derived protocol may have ended the session itself, with a reason of its own.
        if (!isDisconnected())
            failFrame();
        return;
    }
    if (m_packetRecorder)
        m_packetRecorder->addInputPacket(message);

    try {
        onRecv(message);
    } catch (const std::exception& e) {
        // The handler owns its errors; this only keeps them out of the network poll.
        g_logger.error("unhandled error in network message handler: {}", e.what());
    }
}

void Protocol::failFrame()
{
    const ProtocolPtr self = asProtocol(); // the error handlers may drop the last reference
    onError(std::make_error_code(std::errc::bad_message));
    disconnect();
}

void Protocol::handleRelayPacket(const PacketBuffer& packet)
{
    if (m_disconnected)
        return;
    try {
        m_inputMessage->reset();
        m_inputMessage->setHeaderSize(receiveHeaderSize());
        if (packet->size() < 2)
            throw stdext::exception("InputMessage eof reached");
        m_inputMessage->fillBuffer(packet->data(), 2);
        m_inputMessage->getU16(); // the frame is the rest of the packet, whatever the field says
    } catch (const stdext::exception& e) {
        g_logger.traceError("malformed network message: {}", e.what());
        failFrame();
        return;
    }
    internalRecvData(packet->data() + 2, uint16_t(std::min<size_t>(packet->size() - 2, 65535)));
}

void Protocol::handlePlayerPacket(const PacketBuffer& packet)
{
    if (m_disconnected)
        return;
    try {
        m_inputMessage->reset();
        m_inputMessage->setHeaderSize(0);
        m_inputMessage->fillBuffer(packet->data(), packet->size());
        m_inputMessage->setMessageSize(uint32_t(packet->size()));
    } catch (const stdext::exception& e) {
        g_logger.traceError("malformed recorded message: {}", e.what());
        failFrame();
        return;
    }
    try {
        onRecv(m_inputMessage);
    } catch (const std::exception& e) {
        g_logger.error("unhandled error in network message handler: {}", e.what());
    }
}

void Protocol::handleTransportClose(const std::error_code& error)
{
    if (m_disconnected)
        return;
    m_disconnected = true;
    onError(error);
}

void Protocol::onConnect()
{
    if (g_netSettings.getClientVersion() >= NetSettings::WORLD_NAME_VERSION) {
        const auto message = OutputMessage::create();
        message->addBytes(g_netSettings.getWorldName());
        message->addU8('\n');
        send(message, true);
        enabledSequencedPackets();
    }
    callLuaField("onConnect");
}

void Protocol::onRecv(const InputMessagePtr& inputMessage) { callLuaField("onRecv", inputMessage); }

void Protocol::onError(const std::error_code& error)
{
    callLuaField("onError", error.message(), error.value());
    disconnect();
}

// ---- XTEA and decompression ----

void Protocol::xteaEncrypt(const OutputMessagePtr& outputMessage)
{
    if (!g_netSettings.usesBlockFraming())
        outputMessage->writeMessageSize();
    const uint32_t size = outputMessage->getMessageSize();
    if (size % 8 != 0)
        outputMessage->addPaddingBytes(int(8 - size % 8));
    stdext::xtea_encrypt(outputMessage->getHeaderBuffer(), outputMessage->getMessageSize(), m_xteaKey);
}

bool Protocol::xteaDecrypt(const InputMessagePtr& inputMessage)
{
    const int length = inputMessage->getUnreadSize();
    if (length <= 0 || length % 8 != 0) {
        g_logger.traceError("invalid encrypted network message");
        return false;
    }
    stdext::xtea_decrypt(inputMessage->getReadBuffer(), size_t(length), m_xteaKey);

    if (g_netSettings.usesBlockFraming()) {
        const uint8_t padding = inputMessage->getU8();
        // The pad count comes from the peer: more than 7, or more than the block holds,
        // would cut the body in front of its own start.
        if (padding > 7 || padding + 1 > length) {
            g_logger.traceError("invalid decrypted network message");
            return false;
        }
        inputMessage->setUnreadSize(uint32_t(length - 1 - padding));
    } else {
        const uint16_t innerLength = inputMessage->getU16();
        if (innerLength + 2 > length) {
            g_logger.traceError("invalid decrypted network message");
            return false;
        }
        inputMessage->setUnreadSize(innerLength);
    }
    return true;
}

bool Protocol::decompressMessage(const InputMessagePtr& inputMessage)
{
    z_stream& stream = *m_inflateStream;
    size_t produced = 0;

    if (m_compressionMode <= 1) {
        stream.next_in = inputMessage->getReadBuffer();
        stream.avail_in = uInt(inputMessage->getUnreadSize());
        stream.next_out = g_inflateArea.data();
        stream.avail_out = uInt(g_inflateArea.size());
        const int result = inflate(&stream, Z_FINISH);
        produced = g_inflateArea.size() - stream.avail_out;
        if (result == Z_STREAM_END && produced > 0) {
            m_compressionMode = 1;
            inflateReset(&stream);
        } else if (m_compressionMode == 1) {
            g_logger.traceError("failed to decompress message - {}", stream.msg ? stream.msg : "");
            return false;
        } else {
            // Not a whole stream: the server runs one stream across its messages.
            inflateReset(&stream);
            m_compressionMode = 2;
            produced = 0;
        }
    }

    if (m_compressionMode == 2) {
        const int unread = inputMessage->getUnreadSize();
        const uint8_t* data = inputMessage->getReadBuffer();
        if (unread < 4 || std::memcmp(data + unread - 4, SYNC_FLUSH_MARKER, 4) != 0)
            inputMessage->appendBytes(SYNC_FLUSH_MARKER, 4);
        stream.next_in = inputMessage->getReadBuffer();
        stream.avail_in = uInt(inputMessage->getUnreadSize());
        stream.next_out = g_inflateArea.data();
        stream.avail_out = uInt(g_inflateArea.size());
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            g_logger.traceError("failed to decompress message - {}", stream.msg ? stream.msg : "");
            return false;
        }
        produced = g_inflateArea.size() - stream.avail_out;
    }

    if (produced == 0) {
        g_logger.traceError("decompressed message has an invalid size: {}", produced);
        return false;
    }
    inputMessage->fillBuffer(g_inflateArea.data(), produced);
    inputMessage->setUnreadSize(uint32_t(produced));
    return true;
}
