#pragma once

// The frames of the relay-proxy protocol: building the client's frames and reading the relay's.
// Every frame is one 2-byte little-endian length (the body size, at least 12), then the body:
// session id, packet id and ack as little-endian u32, then the payload. Free functions, any
// thread.

#include <cstddef>
#include <cstdint>

#include "net/transport.h"

namespace relay {

constexpr size_t LENGTH_SIZE = 2;
constexpr size_t MIN_BODY = 12;                         // session id, packet id, ack
constexpr size_t FRAME_HEADER = LENGTH_SIZE + MIN_BODY; // before the payload
constexpr size_t MAX_FRAME = 65535;                     // the most the client ever writes
constexpr size_t MAX_PAYLOAD = MAX_FRAME - FRAME_HEADER;
constexpr size_t MAX_BODY = 65535; // the most a length field announces
constexpr uint32_t CLOSE_PACKET_ID = 0xFFFFFFFF;

// The 32-bit value every ping carries: fixed when the program starts.
uint32_t clientInstanceId();

PacketBuffer dataFrame(uint32_t sessionId, uint32_t packetId, uint32_t ack, const uint8_t* payload, size_t size);
PacketBuffer openFrame(uint32_t sessionId, uint16_t port);
PacketBuffer closeFrame(uint32_t sessionId);
PacketBuffer pingFrame(uint32_t instanceId, uint32_t roundTripMs);

// One frame body as the relay sent it (without its length field).
struct FrameBody
{
    enum Kind
    {
        Pong,
        Close,
        Data,
        Malformed
    };
    Kind kind = Malformed;
    uint32_t sessionId = 0;
    uint32_t packetId = 0;
    uint32_t ack = 0;
    // Data: the relayed message, its own 2-byte size first, inside the body.
    const uint8_t* message = nullptr;
    size_t messageSize = 0;
};

// Malformed: a body under 12 bytes, a data body under 14 bytes, or a message whose size field
// runs past the body (reading it would pass the frame).
FrameBody readFrameBody(const uint8_t* body, size_t size);

inline uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace relay
