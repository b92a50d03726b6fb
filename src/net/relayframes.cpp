/*
 * Builds outgoing relay frames and parses incoming bodies. The builders share one helper that
 * allocates the whole buffer and writes the header, leaving them only the payload to fill in. The
 * reader copies nothing: the message it returns points into the caller's body and lives no longer
 * than that.
 */
#include "net/relayframes.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "net/relayclock.h"

namespace relay {

namespace {

const uint32_t g_instanceId = uint32_t(relayclock::steadyNanos());

void putU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

PacketBuffer frame(uint32_t sessionId, uint32_t packetId, uint32_t ack, size_t payloadSize)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(FRAME_HEADER + payloadSize);
    uint8_t* p = bytes->data();
    // The length leaves out its own two bytes: a 4-byte payload gives 16 in an 18-byte buffer. A
    // payload above 65523 would wrap it.
    putU16(p, uint16_t(MIN_BODY + payloadSize));
    putU32(p + 2, sessionId);
    putU32(p + 6, packetId);
    putU32(p + 10, ack);
    return bytes;
}

} // namespace

uint32_t clientInstanceId() { return g_instanceId; }

PacketBuffer dataFrame(uint32_t sessionId, uint32_t packetId, uint32_t ack, const uint8_t* payload, size_t size)
{
    PacketBuffer bytes = frame(sessionId, packetId, ack, size);
    if (size > 0)
        std::memcpy(bytes->data() + FRAME_HEADER, payload, size);
    return bytes;
}

// The port travels in the ack field.
PacketBuffer openFrame(uint32_t sessionId, uint16_t port) { return frame(sessionId, 0, port, 0); }

PacketBuffer closeFrame(uint32_t sessionId) { return frame(sessionId, CLOSE_PACKET_ID, 0, 0); }

PacketBuffer pingFrame(uint32_t instanceId, uint32_t roundTripMs)
{
    PacketBuffer bytes = frame(0, 0, instanceId, 4);
    putU32(bytes->data() + FRAME_HEADER, roundTripMs);
    return bytes;
}

FrameBody readFrameBody(const uint8_t* body, size_t size)
{
    FrameBody result;
    if (size < MIN_BODY)
        return result;
    result.sessionId = readU32(body);
    result.packetId = readU32(body + 4);
    result.ack = readU32(body + 8);
    // Pongs and closes are settled before the size field is read, since they may carry no payload.
    if (result.sessionId == 0) {
        result.kind = FrameBody::Pong;
        return result;
    }
    if (result.packetId == CLOSE_PACKET_ID) {
        result.kind = FrameBody::Close;
        return result;
    }
    if (size < MIN_BODY + 2)
        return result;
    // A size field of 5 makes a 7-byte message and needs a body of at least 19; bytes beyond it
    // are ignored.
    const size_t messageSize = 2 + size_t(readU16(body + MIN_BODY));
    if (MIN_BODY + messageSize > size)
        return result;
    result.kind = FrameBody::Data;
    result.message = body + MIN_BODY;
    result.messageSize = messageSize;
    return result;
}

} // namespace relay
