#pragma once

// One framed message session with a game server. Thread: logic-and-draw thread; frames from
// relays and players arriving on other threads are posted to the network poll first.
//
// Outgoing: an OutputMessage is padded, XTEA-encrypted, given a sequence number or an Adler-32
// checksum and its size header, in place, and handed to the transport. Incoming: the frame is
// read into the protocol's one InputMessage, its header fields are checked and consumed, the
// body is decrypted and inflated in place, and the message goes to onRecv.
//
// Wire layout, client version below 1405:
//   u16 size | [u32 checksum or sequence] | XTEA{ u16 inner length | body | zero padding }
// From 1405 on (the 4-byte field is always there):
//   u16 blocks = (bytes after it - 4) / 8 | u32 checksum or sequence | XTEA{ u8 p | body | p zeros }
// A received sequence number with bit 31 set marks a raw-deflate body.
//
// Script-visible object: events reach Lua as "onConnect", "onRecv" and "onError".

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "lua/luaobject.h"
#include "net/declarations.h"
#include "net/transport.h"

struct z_stream_s;

class Protocol : public LuaObject
{
public:
    Protocol();
    ~Protocol() override;
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    static ProtocolPtr create() { return std::make_shared<Protocol>(); }

    // The relay-proxy manager, once it exists; null means no relay is available.
    static void setRelayTransport(RelayTransport* relay);
    static RelayTransport* getRelayTransport();

    void connect(const std::string& host, uint16_t port);
    // Virtual: a session may forget more than the connection.
    virtual void disconnect();
    // Set by disconnect (and a failed frame) until the next connect.
    bool isDisconnected() const { return m_disconnected; }

    bool isConnected();
    bool isConnecting();
    uint32_t getRelaySessionId() const { return m_relaySessionId; }

    ConnectionPtr getConnection() { return m_connection; }
    // Takes over a connection made elsewhere (one a Server accepted): its errors now reach
    // onError. The previous connection is released, not closed; a read this protocol started
    // on it no longer reaches (nor keeps alive) the protocol.
    void setConnection(const ConnectionPtr& connection);

    void setXteaKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { m_xteaKey = {a, b, c, d}; }
    std::vector<uint32_t> getXteaKey() const { return {m_xteaKey.begin(), m_xteaKey.end()}; }
    void generateXteaKey();
    void enableXteaEncryption() { m_xteaEncryptionEnabled = true; }
    bool isXteaEncryptionEnabled() const { return m_xteaEncryptionEnabled; }
    void enabledSequencedPackets() { m_sequencedPacketsEnabled = true; }
    void enableChecksum() { m_checksumEnabled = true; }

    void playRecord(const PacketPlayerPtr& player);
    // True while a recording plays in place of a connection (nothing goes to any host).
    bool isPlayingRecord() const { return m_packetPlayer != nullptr; }
    void setRecorder(const PacketRecorderPtr& recorder) { m_packetRecorder = recorder; }

    // -1 without a connected connection.
    int64_t getMillisSinceLastRead();

    // Frames the message (unless raw) and hands it to the transport; the message is reset.
    virtual void send(const OutputMessagePtr& outputMessage, bool rawPacket = false);
    // Starts reading the next frame; ignored (with an error in the log) while one is read.
    virtual void recv();

    // ---- framing steps, used by send and the receive path ----
    void xteaEncrypt(const OutputMessagePtr& outputMessage);
    bool xteaDecrypt(const InputMessagePtr& inputMessage);
    // Replaces the unread part of the message by its inflated bytes.
    bool decompressMessage(const InputMessagePtr& inputMessage);

    // Read callbacks of the receive path.
    void internalRecvHeader(uint8_t* buffer, uint16_t size);
    void internalRecvData(uint8_t* buffer, uint16_t size);

    const InputMessagePtr& getInputMessage() const { return m_inputMessage; }
    uint32_t getSendSequence() const { return m_sendSequence; }

protected:
    virtual void onConnect();
    virtual void onRecv(const InputMessagePtr& inputMessage);
    virtual void onError(const std::error_code& error);
    virtual void onSend() {}
    // Reads off what a derived protocol puts in front of the body of a received message, after
    // the framing is taken off (the game's size word of its first message, the padding of
    // unencrypted block frames), so that the recorder and onRecv both see the body alone.
    // False refuses the frame: it ends the session as a bad message, unless the protocol has
    // already ended it (disconnected) with a reason of its own. A replayed message has none: a
    // record holds bodies.
    virtual bool readMessageHead(const InputMessagePtr&) { return true; }

    ProtocolPtr asProtocol() { return std::static_pointer_cast<Protocol>(shared_from_this()); }

private:
    // Header bytes in front of the body that the receive path consumes for the current options.
    uint16_t receiveHeaderSize() const;
    // A frame that cannot be decoded: raises the error event and ends the session, so the
    // owner learns of it instead of waiting on a session that never reads again.
    void failFrame();
    void handleRelayPacket(const PacketBuffer& packet);
    void handlePlayerPacket(const PacketBuffer& packet);
    void handleTransportClose(const std::error_code& error);
    PacketCallback packetHandOver(void (Protocol::*handler)(const PacketBuffer&));
    PacketCloseCallback closeHandOver();
    // Sends the connection's errors to onError while it is this protocol's connection.
    void routeErrors(const ConnectionPtr& connection);
    // Closes and forgets the TCP connection, if any.
    void releaseConnection();
    // Ends the relay session if it still runs, forgets its id and disowns its hand-overs.
    void releaseRelaySession();

    // Read by relay and player callbacks on other threads.
    std::atomic<bool> m_disconnected{false};
    uint32_t m_relaySessionId = 0;
    // Logic thread: counts the sessions begun; the relay and player hand-overs carry the value
    // of their session and do nothing once it has changed.
    uint32_t m_handOverCount = 0;
    std::array<uint32_t, 4> m_xteaKey{};
    uint32_t m_sendSequence = 0;
    PacketPlayerPtr m_packetPlayer;
    PacketRecorderPtr m_packetRecorder;
    bool m_checksumEnabled = false;
    bool m_sequencedPacketsEnabled = false;
    bool m_xteaEncryptionEnabled = false;
    ConnectionPtr m_connection;
    InputMessagePtr m_inputMessage;
    // 0 not yet known, 1 each compressed message is a whole deflate stream, 2 one stream runs
    // across all messages, each ending on a sync-flush boundary.
    uint8_t m_compressionMode = 0;
    std::unique_ptr<z_stream_s> m_inflateStream;
};
