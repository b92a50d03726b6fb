#pragma once

// A relay that stands in for the server's connection in the fuzz targets: a protocol connected
// through it counts as connected, and `packet` delivers the input's frames to it as if the relay
// had received them (no socket needed). One thread: the target's own.

#include <cstdint>
#include <utility>

#include "net/protocol.h"
#include "net/transport.h"

struct FuzzRelay : RelayTransport
{
    bool isActive() const override { return true; }
    uint32_t addSession(uint16_t, PacketCallback onPacket, PacketCloseCallback) override
    {
        packet = std::move(onPacket);
        return 1;
    }
    void send(uint32_t, const PacketBuffer&) override {}
    void removeSession(uint32_t) override {}
    PacketCallback packet;
};

// Sets the input's framing switches on `protocol` (bit 1 checksum, bit 2 sequence numbers, bit 3
// XTEA, with a fixed key) and connects it through the relay.
inline void connectFramed(Protocol& protocol, uint8_t flags)
{
    protocol.setXteaKey(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    if (flags & 2)
        protocol.enableChecksum();
    if (flags & 4)
        protocol.enabledSequencedPackets();
    if (flags & 8)
        protocol.enableXteaEncryption();
    protocol.connect("proxy", 7171);
}
