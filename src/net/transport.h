#pragma once

// The transports a Protocol can use besides a direct Connection, as interfaces: the relay-proxy
// manager carries frames over relay servers, a packet player replays a recording, a packet
// recorder keeps the message stream. Their implementations live with those features; the
// relay manager registers itself with Protocol::setRelayTransport.
//
// Callbacks handed to these objects may be called on any thread: Protocol only checks its
// disconnected flag there and posts the work to the network poll.

#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "net/declarations.h"

using PacketBuffer = std::shared_ptr<std::vector<uint8_t>>;
// One whole packet: a framed game message (size field first) from a relay, a recorded plain
// message from a player.
using PacketCallback = std::function<void(const PacketBuffer& packet)>;
using PacketCloseCallback = std::function<void(const std::error_code& error)>;

class RelayTransport
{
public:
    virtual ~RelayTransport() = default;

    // True while at least one relay server is configured.
    virtual bool isActive() const = 0;
    // Starts a relayed session to the game port; returns its id (never 0).
    virtual uint32_t addSession(uint16_t port, PacketCallback onPacket, PacketCloseCallback onClose) = 0;
    // Relays one framed message; nothing happens when the session is gone.
    virtual void send(uint32_t sessionId, const PacketBuffer& frame) = 0;
    virtual void removeSession(uint32_t sessionId) = 0;
};

class PacketRecorderBase
{
public:
    virtual ~PacketRecorderBase() = default;

    // The message as the game built it, before framing.
    virtual void addOutputPacket(const OutputMessagePtr& message) = 0;
    // The message after decryption and decompression, from its read position to its end.
    virtual void addInputPacket(const InputMessagePtr& message) = 0;
};

class PacketPlayerBase
{
public:
    virtual ~PacketPlayerBase() = default;

    // Replays the recorded server messages through onPacket; onClose ends the playback.
    virtual void start(PacketCallback onPacket, PacketCloseCallback onClose) = 0;
    // A message the protocol would have sent instead.
    virtual void onOutputPacket(const OutputMessagePtr& message) = 0;
};
